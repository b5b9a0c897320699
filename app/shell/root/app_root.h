// The top of the interface: the two root controllers, the theme on the
// window, and every page inside the right-to-left WindowFrame.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/core/session/auth_controller.h"
#include "app/ui/nav/modal_host.h"
#include "app/shell/root/auth_gate.h"
#include "app/ui/theme/theme_controller.h"
#include "app/shell/window/window_frame.h"

namespace talvero {

// A right-to-left box around a WindowFrame whose content is child, or an
// empty box without a child.
Gtk::Widget* appBuilder(Gtk::Widget* child, ThemeController* theme, OpenServiceHub& hub,
                        TitleBarHooksSlot& titleBarHooks, engine::BinaryMessenger& messenger);

class AppRoot : public Gtk::Box {
 public:
  // hub: the run's, read by the title bar; titleBarHooks: the run's, which
  // the panel shell fills; messenger: the one to the runner (the window
  // channel).
  AppRoot(std::unique_ptr<AuthController> auth, std::unique_ptr<ThemeController> theme, OpenServiceHub& hub,
          TitleBarHooksSlot& titleBarHooks, engine::BinaryMessenger& messenger, AuthGate::Pages pages = {});
  ~AppRoot() override;

  // The root that encloses a widget, or null.
  static AppRoot* of(const Gtk::Widget& widget);

  AuthController& authController() { return *auth_; }
  ThemeController& themeController() { return *theme_; }
  ModalHost& navigator() { return *navigator_; }
  AuthGate& gate() { return *gate_; }
  WindowFrame& frame() { return *frame_; }

 private:
  void applyTheme();
  // Declared first: destroyed after the widgets that read them.
  std::unique_ptr<AuthController> auth_;
  std::unique_ptr<ThemeController> theme_;
  ModalHost* navigator_ = nullptr;
  AuthGate* gate_ = nullptr;
  WindowFrame* frame_ = nullptr;
  ScopedListener themeListening_;
};

// Controllers for pages deeper in the tree (null outside an AppRoot).
AuthController* authControllerOf(const Gtk::Widget& widget);
ThemeController* themeControllerOf(const Gtk::Widget& widget);

}  // namespace talvero
