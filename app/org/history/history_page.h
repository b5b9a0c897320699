// The organisation's chat history: member chips, search in titles, paging
// and opening a chat in the in-app browser.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/org/history/history_view_model.h"

namespace talvero {

class OpenServiceHub;

class OrgChatHistoryPage : public Gtk::Box {
 public:
  // openInApp: empty means openServiceInApp through this page's modal host
  // and hub.
  OrgChatHistoryPage(ApiClient& api, OpenServiceHub& hub, std::function<Task<void>(OrgChatTarget)> openInApp = {});
  ~OrgChatHistoryPage() override;

  OrgChatHistoryViewModel& model() { return *vm_; }
  PageFrame& frame() { return *frame_; }
  Gtk::Entry& searchField() { return search_; }
  std::vector<Gtk::ToggleButton*> chips();

 private:
  void scheduleUpdate();
  void update();
  bool updatePending_ = false;

  std::unique_ptr<OrgChatHistoryViewModel> vm_;
  ScopedListener listening_;
  PageFrame* frame_ = nullptr;
  Gtk::Entry search_;
  Gtk::Box chipSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box listSlot_{Gtk::ORIENTATION_VERTICAL, 12};
  bool updating_ = false;
};

}  // namespace talvero
