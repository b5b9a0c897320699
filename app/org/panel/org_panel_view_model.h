// The state of the organisation page and the way its actions run, without
// widgets. The page lends its dialogs through OrgPanelEnvironment.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/core/async/task.h"
#include "app/core/records/date_time.h"
#include "app/core/screen/screen_model.h"
#include "app/org/panel/org_actions.h"
#include "app/org/panel/org_repository.h"
#include "app/org/panel/org_rules.h"

namespace talvero {

struct OrgPanelEnvironment {
  // A snack bar on the page.
  std::function<void(const std::string&)> showSnack;
  // The confirmation dialog: true only for its confirm button.
  std::function<Task<bool>(OrgConfirmation)> confirm;
  // The wallet-shortfall dialog and any top-up it opens.
  std::function<Task<void>(std::int64_t required, std::int64_t wallet)> showWalletShortfallDialog;
  // The wallet page with an amount (0: none); completes when it is closed.
  std::function<Task<void>(std::int64_t amount)> openWallet;
  std::function<DateTime()> now = nowDateTime;
  std::function<Task<void>()> refreshInbox;  // the run's inbox refresh; none: no refresh
};

class OrgPanelViewModel : public ScreenModel, public OrgActionScreen {
 public:
  OrgPanelViewModel(OrgRepository repository, AppNotifiers& notifiers, OrgPanelEnvironment environment);
  ~OrgPanelViewModel() override;
  void dispose() override;

  const std::optional<OrgView>& view() const { return view_; }
  bool loading() const { return load_.loading; }
  const std::optional<std::string>& error() const { return load_.error; }
  DateTime lastLoad() const { return lastLoad_; }
  OrgPanelState state() const { return view_ ? orgPanelStateOf(*view_) : OrgPanelState::unknown; }
  bool readOnly() const { return view_ && isReadOnly(*view_); }

  // GET /org. A visible load shows the loader and, on failure, the error; a
  // silent one changes nothing until it succeeds and swallows failures. An
  // answer older than the last applied view is dropped.
  Task<bool> loadOrg(bool silent = false);
  Task<void> startLoad(bool silent = false) { co_await loadOrg(silent); }
  // The listener of changeCounter and inboxCounts (from construction to
  // dispose): a silent load unless an action is being sent.
  void reloadOrgQuietly();
  // The application came back to the foreground.
  void onOrgResumed();
  // Pull to refresh: silent when a view is shown.
  Task<void> refresh() { co_await loadOrg(view_.has_value()); }

  // One action of the table, with its wallet check and confirmation. The
  // page's busy flag is held from the press (before any dialog) to the end,
  // so a second press does nothing.
  Task<void> perform(OrgAction request);
  // A sheet (or chain of sheets) that may end in an action, under the same
  // hold; nothing opens while another interaction runs.
  Task<void> interact(std::function<Task<std::optional<OrgAction>>()> chooser);
  // The wallet page (the wallet tile and the application's top-up), then a
  // silent reload. Works while busy; a second press while it is open does nothing.
  Task<void> openWallet(std::int64_t amount);
  bool walletOpen() const { return walletOpen_; }

  // OrgActionScreen.
  bool orgMounted() const override { return mounted(); }
  bool orgBusy() const override { return sending_; }
  void setOrgBusy(bool busy) override;
  const std::optional<OrgView>& orgView() const override { return view_; }
  void setOrgView(OrgView view) override;
  Task<bool> reloadOrgSilently() override { return loadOrg(true); }
  void showOrgSnack(const std::string& text) override;
  Task<bool> confirmOrg(const OrgConfirmation& confirmation) override;
  Task<void> showWalletShortfallDialog(std::int64_t required, std::int64_t wallet) override;
  Task<void> refreshOrgInbox() override;
  AppNotifiers& orgNotifiers() override { return notifiers_; }

 private:
  Task<void> performHeld(OrgAction request);

  OrgRepository repository_;
  AppNotifiers& notifiers_;
  OrgPanelEnvironment env_;
  std::optional<OrgView> view_;
  LoadState load_;
  DateTime lastLoad_ = orgNeverLoaded();
  bool sending_ = false;  // a POST /org is under way
  bool walletOpen_ = false;
  ScopedListener counterListener_;
  ScopedListener inboxListener_;
};

}  // namespace talvero
