#include "app/services/browser/services_host.h"

#include "app/core/api/process_config.h"
#include "talvero/build_config.h"

namespace talvero {

KeepAliveOffstage::KeepAliveOffstage(Gtk::Widget& child) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), child_(child) {
  pack_start(child_, true, true);
}

void KeepAliveOffstage::setOffstage(bool offstage) {
  if (offstage == offstage_) return;
  offstage_ = offstage;
  // Unmapped, never unparented: the web views keep their pages.
  child_.set_child_visible(!offstage);
  queue_resize();
}

ServicesHost::ServicesHost(BrowserDeps deps)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), deps_(std::move(deps)) {
  if constexpr (build::kDemoFlavour) {
    // The demo panel's own CA, for its service pages; never in a release build.
    static const bool trusted = [this] {
      auto demo = readDemoPanelOverride(bundleDataDir());
      auto* environment = deps_.session.environment ? deps_.session.environment() : nullptr;
      if (demo && environment) environment->trustAuthority(demo->rootsPem);
      return true;
    }();
    (void)trusted;
  }
  hub_ = deps_.hub;
  deps_.hub = hub_;
  hubListener_ = hub_->listen([this] { update(); });
  // While the panel is in front, the last control outside the layer that had
  // the focus: the one that opened the browser when the layer shows.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    setFocus_.disconnect();
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      setFocus_ = window->signal_set_focus().connect([this](Gtk::Widget* focus) {
        // Not while the focus is given back (the title bar, built again as
        // the layer hides, takes it back on its switch meanwhile).
        if (focus && !shown_ && !focusIdle_.connected() && !focus->is_ancestor(*this)) setOpener(focus->gobj());
      });
    }
  });
  update();
}

ServicesHost::~ServicesHost() {
  hubListener_.reset();
  setFocus_.disconnect();
  focusIdle_.disconnect();
  setOpener(nullptr);
}

void ServicesHost::setOpener(GtkWidget* widget) {
  if (opener_ == widget) return;
  if (opener_) g_object_remove_weak_pointer(G_OBJECT(opener_), reinterpret_cast<gpointer*>(&opener_));
  opener_ = widget;
  if (opener_) g_object_add_weak_pointer(G_OBJECT(opener_), reinterpret_cast<gpointer*>(&opener_));
}

// Once the shell has switched its layers: the browser's current tab takes
// the focus when it shows; the control that opened it gets it back when the
// panel returns, while that control is still on the screen.
void ServicesHost::placeFocus() {
  focusIdle_.disconnect();
  focusIdle_ = Glib::signal_idle().connect(
      [this] {
        if (shown_) {
          if (page_) page_->focusCurrentTab();
        } else if (opener_ && gtk_widget_is_drawable(opener_) && gtk_widget_get_toplevel(opener_) == GTK_WIDGET(get_toplevel()->gobj())) {
          gtk_widget_grab_focus(opener_);
        }
        return false;
      },
      Glib::PRIORITY_DEFAULT_IDLE);
}

void ServicesHost::update() {
  const auto& request = hub_->pendingRequest();
  if (keeper_ && (!request || hub_->requestId() != pageRequestId_)) {
    remove(*keeper_);
    delete keeper_;
    keeper_ = nullptr;
    page_ = nullptr;
  }
  if (request && !keeper_) {
    pageRequestId_ = hub_->requestId();
    page_ = Gtk::manage(new BrowserPage(request->subscription, request->workspace, deps_));
    keeper_ = Gtk::manage(new KeepAliveOffstage(*page_));
    pack_start(*keeper_, true, true);
    keeper_->show_all();
  }
  if (keeper_) keeper_->setOffstage(!hub_->servicesShown());
  const bool shown = keeper_ && hub_->servicesShown();
  set_visible(shown);
  if (shown != shown_) {
    shown_ = shown;
    placeFocus();
  }
}

}  // namespace talvero
