// The chrome the application draws around every page of the undecorated
// window: the 38-pixel title bar over the top of the content, invisible
// resize strips along the edges while the window is not maximised, and the
// window channel to the runner.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/async/task.h"
#include "app/shell/window/resize_edges.h"
#include "app/shell/window/title_bar.h"

namespace talvero {

class ThemeController;
class OpenServiceHub;

class WindowFrame : public Gtk::Overlay {
 public:
  // theme may be null (no theme button action); titleBarHooks: the shell's
  // (it outlives the frame); messenger: the one to the runner, which carries
  // the window channel.
  WindowFrame(Gtk::Widget& content, ThemeController* theme, OpenServiceHub& hub, TitleBarHooksSlot& titleBarHooks,
              engine::BinaryMessenger& messenger);
  ~WindowFrame() override;

  bool maximized() const { return maximized_; }
  TitleBar& titleBar() { return titleBar_; }
  const std::vector<ResizeStrip*>& strips() const { return strips_; }
  Gtk::Widget& content() { return content_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void setMaximized(bool maximized);
  Gtk::Widget& content_;
  WindowChannel window_;  // before the controls that use it
  TitleBar titleBar_;
  std::vector<ResizeStrip*> strips_;
  bool maximized_ = false;
  Glib::RefPtr<Gtk::GestureMultiPress> focusGesture_;
  Lifetime lifetime_;
};

}  // namespace talvero
