#include "app/services/browser/browser_shortcuts.h"

namespace talvero {

BrowserShortcuts::BrowserShortcuts(std::function<bool(const KeyPress&)> handler) : handler_(std::move(handler)) {}

BrowserShortcuts::~BrowserShortcuts() { detach(); }

void BrowserShortcuts::detach() {
  keyPress_.disconnect();
  keyRelease_.disconnect();
  focusOut_.disconnect();
}

void BrowserShortcuts::attach(Gtk::Window* window) {
  detach();
  if (!window) return;
  keyPress_ = window->signal_key_press_event().connect([this](GdkEventKey* e) { return onKey(e, true); }, false);
  keyRelease_ = window->signal_key_release_event().connect([this](GdkEventKey* e) { return onKey(e, false); }, false);
  // A key released while another window has the focus sends no release
  // here: forget every held key, or its next press would count as held.
  focusOut_ = window->signal_focus_out_event().connect([this](GdkEventFocus*) {
    heldKeys_.clear();
    return false;
  });
}

bool BrowserShortcuts::onKey(GdkEventKey* event, bool press) {
  if (!press) {
    heldKeys_.erase(event->hardware_keycode);
    return false;
  }
  const bool repeat = !heldKeys_.insert(event->hardware_keycode).second;
  KeyPress key;
  key.keyval = event->keyval;
  key.keycode = event->hardware_keycode;
  key.control = event->state & GDK_CONTROL_MASK;
  key.alt = event->state & GDK_MOD1_MASK;
  key.meta = event->state & (GDK_META_MASK | GDK_SUPER_MASK);
  key.shift = event->state & GDK_SHIFT_MASK;
  key.repeat = repeat;
  return handler_(key);
}

}  // namespace talvero
