// An empty tab's list of services to open: the active subscriptions with a
// workspace, each card telling whether it opens, replaces a tab or has no room.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/records/subscription.h"
#include "app/services/browser/browser_tabs.h"

namespace talvero {

class BrowserPage;

// An empty tab's list of services to open.
class ServicePicker : public Gtk::ScrolledWindow {
 public:
  ServicePicker(BrowserPage& page, TabPtr tab, ApiClient& api);
  void refresh() { render(); }

 private:
  void fetch();
  Task<void> load();
  void render();
  Gtk::Widget* card(const Subscription& subscription);

  BrowserPage& page_;
  TabPtr tab_;
  ApiClient& api_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 16};
  std::optional<std::vector<Subscription>> subscriptions_;
  std::optional<std::string> error_;
  Lifetime lifetime_;
};

}  // namespace talvero
