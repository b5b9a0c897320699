// The account page ("حساب کاربری" section) with its statistic tiles.
#pragma once

#include <gtkmm.h>

#include "app/core/session/auth_controller.h"
#include "app/ui/kit/components.h"
#include "app/account/profile/account_view_model.h"

namespace talvero {

// A normal card with the label (small, muted) over the value (large, one
// line, scaled down to fit) and an icon badge of 38 at the end.
class StatTile : public PanelCard {
 public:
  StatTile(IconCode icon, const Glib::ustring& label, const Glib::ustring& value);

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 12};
};

// The "حساب کاربری" section: renders its model (the controller's profile,
// read-only); rebuilt whenever the model notifies with a different view.
class AccountPage : public Gtk::Box {
 public:
  explicit AccountPage(AuthController& auth);
  ~AccountPage() override;

  AccountViewModel& model() { return vm_; }

 private:
  void rebuild();
  AccountViewModel vm_;
  bool built_ = false;
  std::optional<AccountView> shown_;  // what the page shows now
  ScopedListener listening_;
};

}  // namespace talvero
