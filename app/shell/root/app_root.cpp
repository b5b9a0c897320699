/*
 * Assembles the top of the interface: the AuthGate is pushed as a route of a ModalHost, the host
 * becomes the content of a WindowFrame, and the frame's right-to-left box is packed into AppRoot.
 * A theme notification and a changed widget hierarchy both lead to applyTheme, which hands the
 * controller's brightness to the toplevels. Deeper pages reach the controllers by walking up their
 * parents to the enclosing AppRoot.
 */
#include "app/shell/root/app_root.h"

#include "app/shell/root/root_texts.h"
#include "app/ui/theme/theme_install.h"

namespace talvero {

Gtk::Widget* appBuilder(Gtk::Widget* child, ThemeController* theme, OpenServiceHub& hub,
                        TitleBarHooksSlot& titleBarHooks, engine::BinaryMessenger& messenger) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->set_direction(Gtk::TEXT_DIR_RTL);
  if (child) {
    auto* frame = Gtk::make_managed<WindowFrame>(*child, theme, hub, titleBarHooks, messenger);
    frame->set_hexpand(true);
    frame->set_vexpand(true);
    box->pack_start(*frame, true, true);
  }
  return box;
}

AppRoot::AppRoot(std::unique_ptr<AuthController> auth, std::unique_ptr<ThemeController> theme, OpenServiceHub& hub,
                 TitleBarHooksSlot& titleBarHooks, engine::BinaryMessenger& messenger, AuthGate::Pages pages)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), auth_(std::move(auth)), theme_(std::move(theme)) {
  navigator_ = Gtk::make_managed<ModalHost>();
  gate_ = Gtk::make_managed<AuthGate>(*auth_, std::move(pages));
  navigator_->pushRoute(*gate_);
  Gtk::Widget* built = appBuilder(navigator_, theme_.get(), hub, titleBarHooks, messenger);
  // navigator_ is not null here, so appBuilder has packed a frame and front() has an element to
  // return; without a child the box would be empty.
  frame_ = dynamic_cast<WindowFrame*>(static_cast<Gtk::Box*>(built)->get_children().front());
  pack_start(*built, true, true);
  set_hexpand(true);
  set_vexpand(true);

  themeListening_ = theme_->listen([this] { applyTheme(); });
  // While the constructor runs the box is in no window yet, so title and theme wait for this
  // signal. get_toplevel() gives the topmost widget even when it is no window, hence the cast.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      window->set_title(root_text::kAppTitle);
      applyTheme();
    }
  });
  show_all();
}

AppRoot::~AppRoot() {
  // The pages go before the controllers they listen to. When GTK destroyed
  // the box (the window closed), its children are already gone.
  if (!gobj()) return;
  // Members are destroyed before the Gtk::Box base, so children left to the base would outlive
  // auth_ and theme_.
  for (Gtk::Widget* child : get_children()) remove(*child);
}

void AppRoot::applyTheme() {
  applyThemeClassToToplevels(theme_->isDark() ? Brightness::dark : Brightness::light);
}

AppRoot* AppRoot::of(const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (auto* root = dynamic_cast<const AppRoot*>(w)) return const_cast<AppRoot*>(root);
  }
  return nullptr;
}

AuthController* authControllerOf(const Gtk::Widget& widget) {
  AppRoot* root = AppRoot::of(widget);
  return root ? &root->authController() : nullptr;
}

ThemeController* themeControllerOf(const Gtk::Widget& widget) {
  AppRoot* root = AppRoot::of(widget);
  return root ? &root->themeController() : nullptr;
}

}  // namespace talvero
