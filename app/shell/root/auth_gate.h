// The root's home: the one screen the session state calls for.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/core/session/auth_controller.h"
#include "app/shell/root/root_rules.h"

namespace talvero {

class AuthGate : public Gtk::Box {
 public:
  // Builders of the pages the gate hosts (the application's composition
  // gives them). One that is not set shows the splash.
  struct Pages {
    std::function<Gtk::Widget*(AuthController&)> login;
    std::function<Gtk::Widget*(AuthController&)> profileCompletion;
    std::function<Gtk::Widget*(AuthController&)> panelShell;
  };

  explicit AuthGate(AuthController& controller, Pages pages = {});
  ~AuthGate() override;

  GateScreen screen() const { return screen_; }
  Gtk::Widget* current() const { return current_; }
  // Shows what the controller's state calls for now (normally after a
  // notification, from the main loop).
  void update();

 private:
  void show(GateScreen screen, bool busy);
  AuthController& controller_;
  Pages pages_;
  GateScreen screen_ = GateScreen::splash;
  bool busy_ = false;
  bool built_ = false;
  Gtk::Widget* current_ = nullptr;
  ScopedListener listening_;
  sigc::connection idle_;
};

}  // namespace talvero
