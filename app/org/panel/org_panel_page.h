// Section 5 of the panel, "پنل سازمانی": the application, the review and
// suspension notices, the administration, invitations and memberships.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/api/api_client.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/states.h"
#include "app/org/panel/org_apply_form.h"
#include "app/org/panel/org_panel_view_model.h"

namespace talvero {

class OpenServiceHub;

// Opens the wallet page with an amount to prefill (0: none); completes when
// that page is closed.
using OpenWalletPage = std::function<Task<void>(std::int64_t amount)>;


class OrgPanelPage : public Gtk::Box {
 public:
  OrgPanelPage(ApiClient& api, OpenServiceHub& hub, AppNotifiers& notifiers, OpenWalletPage openWallet = {},
               std::function<DateTime()> now = nowDateTime, std::function<Task<void>()> refreshInbox = {});
  ~OrgPanelPage() override;

  // The application came back to the foreground: a quiet reload when the
  // last load is more than 20 seconds old.
  void onOrgResumed() { vm_->onOrgResumed(); }

  OrgPanelViewModel& model() { return *vm_; }
  PageFrame& frame() { return *frame_; }
  Gtk::Box& body() { return slot_; }
  OrgApplyForm* applyForm() { return form_.get(); }

 private:
  void scheduleUpdate();
  void update();
  void showLoadError();
  void showInvites(const OrgView& view, bool busy);
  void showStateNotice(const OrgView& view, OrgPanelState state);
  void showAdministration(const OrgView& view, OrgPanelState state, bool busy);
  void showMemberships(const OrgView& view, bool busy);
  void showApplication(const OrgView* view, bool busy);
  void dropApplicationForm();
  void showSections();
  bool updatePending_ = false;
  bool uiBusy() const { return vm_->busy() || vm_->orgBusy(); }
  Task<void> showWalletShortfallDialog(std::int64_t required, std::int64_t wallet);
  void openHistory();

  ApiClient* api_;
  OpenServiceHub* hub_;
  OpenWalletPage openWallet_;
  std::unique_ptr<OrgPanelViewModel> vm_;
  ScopedListener listening_;
  ScopedListener resumed_;  // the return to the foreground
  PageFrame* frame_ = nullptr;
  PageList* list_ = nullptr;
  Loader loader_;
  Gtk::Box slot_{Gtk::ORIENTATION_VERTICAL, 20};
  // The parts of the body, top to bottom.
  Gtk::Box errorSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box headerSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box invitesSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box noticeSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box applicationSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box adminSlot_{Gtk::ORIENTATION_VERTICAL, 20};
  Gtk::Box membershipsSlot_{Gtk::ORIENTATION_VERTICAL, 20};
  Gtk::Box* applicationFirst_ = nullptr;  // the steps and prices beside the form
  std::unique_ptr<OrgApplyForm> form_;
  std::optional<std::string> formKey_;
  Lifetime lifetime_;
};

}  // namespace talvero
