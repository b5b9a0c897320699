// The browser page's keys on its window: every press goes to the page's
// handler, told whether its key is held down. A release forgets the key, and
// so does the window losing the focus (another window gets the release).
#pragma once

#include <gtkmm.h>

#include <functional>
#include <set>

#include "app/services/browser/browser_tabs.h"

namespace talvero {

class BrowserShortcuts {
 public:
  // handler: true when the key was a shortcut (the window does not see it).
  explicit BrowserShortcuts(std::function<bool(const KeyPress&)> handler);
  ~BrowserShortcuts();
  BrowserShortcuts(const BrowserShortcuts&) = delete;
  BrowserShortcuts& operator=(const BrowserShortcuts&) = delete;

  // Listens to the window (none: to nothing).
  void attach(Gtk::Window* window);
  void detach();

 private:
  bool onKey(GdkEventKey* event, bool press);

  std::function<bool(const KeyPress&)> handler_;
  std::set<unsigned> heldKeys_;
  sigc::connection keyPress_, keyRelease_, focusOut_;
};

}  // namespace talvero
