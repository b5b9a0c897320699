// The organisation actions: their bodies, confirmations and texts, and the
// runner that posts them, with its wallet check and error rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/notifiers/notifiers.h"
#include "app/org/panel/org_records.h"
#include "app/org/panel/org_repository.h"

namespace talvero {

struct OrgConfirmation {
  std::string title;
  std::string message;
  std::string confirmLabel;
  bool destructive = false;
  bool operator==(const OrgConfirmation&) const = default;
};

// One row of the action table, filled in: the body ("action" first), the
// confirmation (none for a direct action), the wallet amount it needs and
// the success text (none: the invite summary, or nothing).
struct OrgAction {
  JsonBody body;
  std::optional<OrgConfirmation> confirmation;
  std::int64_t required = 0;
  std::optional<std::string> successText;
};

// An invitation entry: "phone", and "name" only when given.
struct OrgInviteEntry {
  std::string phone;
  std::optional<std::string> name;
  bool operator==(const OrgInviteEntry&) const = default;
};

// The application form's texts, in form order (the ten rows, then "usage").
using OrgFormTexts = std::vector<std::pair<std::string, std::string>>;

OrgAction applyAction(const OrgFormTexts& form);
OrgAction respondAction(const OrgInvite& invite, bool accept);
OrgAction leaveAction(const OrgMembership& membership);
OrgAction inviteAction(const std::vector<OrgInviteEntry>& people);
OrgAction removeMemberAction(const OrgMember& member);
OrgAction renameMemberAction(const OrgMember& member, const std::string& name);
OrgAction setFeaturesAction(const OrgMember& member, const std::vector<std::string>& denied, bool all);
OrgAction requestAccountAction(const OrgPlan& plan, const std::string& label);
OrgAction renameAccountAction(const OrgAccount& account, const std::string& label);
OrgAction autoRenewAccountAction(const OrgAccount& account);
OrgAction cancelRequestAction(const OrgAccount& account);
// None when the account has no renewPrice (it cannot be renewed from here).
std::optional<OrgAction> renewAccountAction(const OrgAccount& account);
OrgAction addSeatAction(const OrgAccount& account, const OrgMember& member);
OrgAction extendSeatAction(const OrgAccount& account, const OrgSeat& seat);
OrgAction autoRenewSeatAction(const OrgSeat& seat);
OrgAction revokeSeatAction(const OrgSeat& seat);
OrgAction restoreSeatAction(const OrgSeat& seat);

// The wallet-shortfall dialog's texts.
std::string walletShortfallText(std::int64_t required, std::int64_t wallet);
std::string walletShortfallButton(std::int64_t required, std::int64_t wallet);

// What the action runner needs of the screen that runs it (the organisation
// page's view model implements it over its own busy flag and lifetime).
class OrgActionScreen {
 public:
  virtual ~OrgActionScreen() = default;
  virtual bool orgMounted() const = 0;
  virtual bool orgBusy() const = 0;
  virtual void setOrgBusy(bool busy) = 0;
  // The current view (none before the first load).
  virtual const std::optional<OrgView>& orgView() const = 0;
  virtual void setOrgView(OrgView view) = 0;
  // A silent load: true when the view was fetched. Must not fail on a panel error.
  virtual Task<bool> reloadOrgSilently() = 0;
  virtual void showOrgSnack(const std::string& text) = 0;
  virtual Task<bool> confirmOrg(const OrgConfirmation& confirmation) = 0;
  // The shortfall dialog and any top-up it opens; completes when both are closed.
  virtual Task<void> showWalletShortfallDialog(std::int64_t required, std::int64_t wallet) = 0;
  // The run's inbox refresh after an action; none by default.
  virtual Task<void> refreshOrgInbox() { co_return; }
  // The run's notifiers (the change counter bumped after an action).
  virtual AppNotifiers& orgNotifiers() = 0;
};

// Posts the body. Returns false at once while busy; true when the panel
// answered with a view that reads. A failure reloads silently, then shows the
// panel's refusal when the reload worked; a lost answer (none at all, a
// server failure, or one that does not read: the action may have gone
// through) and a failed reload show the no-answer text. changeCounter is
// bumped after success and after a lost answer, once busy is cleared; the
// inbox counts are refreshed either way.
Task<bool> runOrgAction(OrgRepository& repository, OrgActionScreen& screen, JsonBody body,
                        std::optional<std::string> successText = std::nullopt);

// The wallet check (view.wallet, 0 without a view), then the confirmation,
// then runOrgAction. A shortfall shows the dialog, sends nothing and
// reloads silently afterwards.
Task<void> confirmOrgAction(OrgRepository& repository, OrgActionScreen& screen, OrgAction request);

// A row as the table says: confirmOrgAction when it has a confirmation,
// else runOrgAction straight away.
Task<void> performOrgAction(OrgRepository& repository, OrgActionScreen& screen, OrgAction request);

}  // namespace talvero
