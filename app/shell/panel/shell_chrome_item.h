// What every part of the panel shell's chrome shares: the state it is
// built from, the item base class (keyboard, accessibility, pointer), the
// count pill, and the small parts the rail, the bars and the menu sheet reuse.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/ui/kit/components.h"
#include "app/shell/panel/shell_sections.h"

namespace talvero {

// A danger pill of n in Persian digits with grouping, without dot.
Pill* countPill(int n);

// What the chrome shows, taken from the shell's state when it is built.
struct ChromeState {
  Section section = Section::subscriptions;
  BadgeInputs badges;
  std::string userName;               // userDisplayName, or the default name
  std::optional<std::string> phone;   // the profile's number
  // Everything but the selection is the same: the items can be updated in place.
  bool sameBesidesSection(const ChromeState& other) const {
    return badges == other.badges && userName == other.userName && phone == other.phone;
  }
};

// An item of the chrome: one button for the keyboard and accessibility (its
// label, with its badge, as the name; Space and Enter tap), tracking the
// pointer over it; a press and release on it taps. The most derived class
// gives its own GObject type name (for the accessible's selected state).
class ChromeItem : public Gtk::EventBox {
 public:
  ChromeItem(const Glib::ustring& name, std::function<void()> onTap);
  // What a tap does (tests call it too).
  void tap();
  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }

 protected:
  virtual void hoverChanged() { queue_draw(); }
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  std::function<void()> onTap_;
  bool hovered_ = false;
  bool pressed_ = false;
};

// A thin line in the border colour.
Gtk::Widget* divider(int marginStart, int marginEnd, int marginVertical);
// The pill a section's item carries, or none.
Gtk::Widget* badgeWidget(const SectionBadge& badge);
// The name of a section's item: its label and its count, when it has one
// (also where the compact rail draws only a dot).
Glib::ustring badgedName(Section section, const Glib::ustring& label, const BadgeInputs& badges);

// An icon with the danger dot over its top end corner.
class DottedIcon : public Gtk::Overlay {
 public:
  DottedIcon(IconCode icon, int px, std::optional<ColorRole> color, int dot, int above, int beyond);
  Icon& icon() { return *icon_; }

 private:
  Icon* icon_;
};

}  // namespace talvero
