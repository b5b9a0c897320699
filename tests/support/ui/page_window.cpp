/*
 * Builds a light window around a modal host, shows a page in it as a route and takes its
 * screenshots in both themes.
 */
#include "tests/support/ui/page_window.h"

#include "app/ui/kit/layout.h"
#include "tests/support/ui/ui_test.h"

namespace talvero::uitest {

PageWindow::PageWindow(int width, int height) : window_(std::make_unique<Gtk::Window>()) {
  window_->set_default_size(width, height);
  setDark(*window_, false);
  // Managed, so the window that contains the host also destroys it; host_ only points to it.
  host_ = Gtk::make_managed<ModalHost>();
  window_->add(*host_);
}

PageWindow::~PageWindow() = default;

Gtk::Widget& PageWindow::show(Gtk::Widget& page, bool embedded) {
  Gtk::Widget* route = &page;
  if (embedded) route = Gtk::make_managed<EmbeddedPageScope>(page);
  host_->pushRoute(*route);
  window_->show_all();
  // The route must be mapped with a real size before waiting for a frame makes sense.
  waitForMapped(*route);
  waitForFrame(*window_);
  return *route;
}

void PageWindow::shots(const std::string& name) {
  for (const bool dark : {false, true}) {
    setDark(*window_, dark);
    screenshot(*window_, name + (dark ? "_dark" : "_light"));
  }
  setDark(*window_, false);
}

}  // namespace talvero::uitest
