// A page under test as the program shows it: a toplevel of a given size
// holding the navigator's modal host, light until told otherwise.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/ui/nav/modal_host.h"

namespace talvero::uitest {

class PageWindow {
 public:
  PageWindow(int width, int height);
  ~PageWindow();

  Gtk::Window& window() { return *window_; }
  ModalHost& host() { return *host_; }

  // Pushes the page as a route (inside a section's embedded scope when
  // embedded), shows the window and lets it lay out; returns the route.
  Gtk::Widget& show(Gtk::Widget& page, bool embedded = false);
  // Screenshots <name>_light and <name>_dark; the window ends light.
  void shots(const std::string& name);

 private:
  std::unique_ptr<Gtk::Window> window_;
  ModalHost* host_ = nullptr;
};

}  // namespace talvero::uitest
