#include "app/shell/window/window_frame.h"

#include "app/ui/kit/style_classes.h"
#include "app/ui/nav/modal_host.h"
#include "app/shell/window/title_bar_hooks.h"
#include "app/shell/window/window_channel.h"
#include "app/services/hub/open_service_hub.h"

namespace talvero {

WindowFrame::WindowFrame(Gtk::Widget& content, ThemeController* theme, OpenServiceHub& hub,
                         TitleBarHooksSlot& titleBarHooks, engine::BinaryMessenger& messenger)
    : content_(content), window_(messenger), titleBar_(theme, hub, titleBarHooks, window_) {
  style::pageBackground(*this);
  // The content fills the window; a navigator keeps its routes below the
  // title bar while their backgrounds and its barriers reach under it.
  if (auto* navigator = dynamic_cast<ModalHost*>(&content_)) {
    navigator->setTopPadding(kTitleBarHeight);
  } else {
    content_.set_margin_top(kTitleBarHeight);
  }
  add(content_);
  content_.show();
  add_overlay(titleBar_);
  titleBar_.show();

  strips_ = addResizeStrips(*this, window_);

  // Every press in the window, seen on the way down from the toplevel and
  // never taken.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    Gtk::Widget* top = get_toplevel();
    if (!top || !top->get_is_toplevel()) {
      focusGesture_.reset();
      return;
    }
    if (focusGesture_ && focusGesture_->get_widget() == top) return;
    focusGesture_ = Gtk::GestureMultiPress::create(*top);
    focusGesture_->set_button(0);
    focusGesture_->set_propagation_phase(Gtk::PHASE_CAPTURE);
    focusGesture_->signal_pressed().connect([this](int, double, double) { window_.command("focus"); });
  });

  window_.setHandler(lifetime_.token(), [this](bool maximized) { setMaximized(maximized); });
}

WindowFrame::~WindowFrame() { lifetime_.end(); }

bool WindowFrame::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
  return Gtk::Overlay::on_draw(cr);
}

void WindowFrame::setMaximized(bool maximized) {
  maximized_ = maximized;
  for (ResizeStrip* strip : strips_) strip->set_visible(!maximized);
  titleBar_.setMaximized(maximized);
}

}  // namespace talvero
