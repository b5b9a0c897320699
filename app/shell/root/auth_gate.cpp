#include "app/shell/root/auth_gate.h"

#include "app/shell/root/offline_screen.h"
#include "app/shell/root/root_texts.h"
#include "app/shell/root/splash_screen.h"

namespace talvero {

AuthGate::AuthGate(AuthController& controller, Pages pages)
    : controller_(controller), pages_(std::move(pages)) {
  set_orientation(Gtk::ORIENTATION_VERTICAL);
  // Screens change from the main loop, never inside the action that
  // changed the state (a press on the screen being replaced).
  listening_ = controller_.listen([this] {
    if (idle_.connected()) return;
    idle_ = Glib::signal_idle().connect([this] {
      update();
      return false;
    });
  });
  update();
}

AuthGate::~AuthGate() {
  idle_.disconnect();
}

void AuthGate::update() {
  idle_.disconnect();
  const GateScreen screen = gateScreenFor(controller_.status(), controller_.profile());
  const bool busy = controller_.retrying();
  if (built_ && screen == screen_ && (screen != GateScreen::offline || busy == busy_)) return;
  show(screen, busy);
}

void AuthGate::show(GateScreen screen, bool busy) {
  built_ = true;
  screen_ = screen;
  busy_ = busy;
  if (current_) {
    // Destroyed now, whoever else holds a reference: a screen left behind
    // would keep listening (the shell to the process's notifiers).
    GtkWidget* old = GTK_WIDGET(g_object_ref(current_->gobj()));
    current_ = nullptr;
    gtk_container_remove(GTK_CONTAINER(gobj()), old);
    gtk_widget_destroy(old);
    g_object_unref(old);
  }
  Gtk::Widget* page = nullptr;
  switch (screen) {
    case GateScreen::splash: page = Gtk::make_managed<SplashScreen>(); break;
    case GateScreen::splashPreparing:
      page = Gtk::make_managed<SplashScreen>(Glib::ustring(root_text::kPreparing));
      break;
    case GateScreen::profileCompletion:
      page = pages_.profileCompletion ? pages_.profileCompletion(controller_) : Gtk::make_managed<SplashScreen>();
      break;
    case GateScreen::panelShell:
      page = pages_.panelShell ? pages_.panelShell(controller_) : Gtk::make_managed<SplashScreen>();
      break;
    case GateScreen::login:
      page = pages_.login ? pages_.login(controller_) : Gtk::make_managed<SplashScreen>();
      break;
    case GateScreen::offline: {
      AuthController* controller = &controller_;
      // The controller is read when the button is pressed.
      page = Gtk::make_managed<OfflineScreen>([controller] { return controller->retryBootstrap(); }, busy);
      break;
    }
  }
  current_ = page;
  page->set_hexpand(true);
  page->set_vexpand(true);
  pack_start(*page, true, true);
  page->show_all();
}

}  // namespace talvero
