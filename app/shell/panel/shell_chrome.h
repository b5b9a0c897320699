// The two layouts' chrome of the panel shell: the phone's app bar, floating
// bottom bar and menu sheet; the side rail of the tablet (compact) and
// desktop (wide) layouts; their items and the count pill.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/kit/components.h"
#include "app/ui/nav/modal_host.h"
#include "app/shell/panel/shell_sections.h"

namespace talvero {

inline constexpr int kRailCompactWidth = 92;
inline constexpr int kRailWideWidth = 264;

// A danger pill of n in Persian digits with grouping, without dot.
Pill* countPill(int n);

// What the chrome shows, taken from the shell's state when it is built.
struct ChromeState {
  int section = 0;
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

// A bottom-bar item: a pill with the icon over the label.
class NavItem : public ChromeItem {
 public:
  NavItem(const Glib::ustring& label, IconCode icon, IconCode selectedIcon, bool selected, std::function<void()> onTap);
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  Gtk::Widget& pill() { return pill_; }

 private:
  bool selected_;
  IconCode icon_, selectedIcon_;
  Gtk::Box pill_;
  Icon* glyph_ = nullptr;
  Gtk::Label* text_ = nullptr;
};

struct RailItemParams {
  IconCode icon = 0;
  Glib::ustring label;
  bool selected = false;
  bool compact = false;
  Gtk::Widget* badge = nullptr;  // a Pill, or none
  std::optional<ColorRole> color;
  std::function<void()> onTap;
  Glib::ustring name;       // for accessibility; empty: the label
  bool selectable = true;   // a section's item (the logout is not)
};

// A rail item: the gradient when selected, the soft background while the
// pointer is over it.
class RailItem : public ChromeItem {
 public:
  explicit RailItem(RailItemParams params);
  bool selected() const { return params_.selected; }
  bool hasBadge() const { return params_.badge != nullptr; }
  // Compact form: the dot that stands for the badge.
  bool showsDot() const { return params_.compact && params_.badge; }
  const Glib::ustring& label() const { return params_.label; }
  IconCode icon() const { return params_.icon; }
  // The selection changed: icon, weight and colours follow.
  void setSelected(bool selected, IconCode icon);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void hoverChanged() override;

 private:
  void applyColours();
  TextStyle labelStyle() const;
  RailItemParams params_;
  Icon* iconWidget_ = nullptr;
  Gtk::Label* labelWidget_ = nullptr;
};

// A row of the phone menu.
class MenuSheetItem : public ChromeItem {
 public:
  MenuSheetItem(IconCode icon, const Glib::ustring& label, Gtk::Widget* trailing, std::optional<ColorRole> color,
                std::function<void()> onTap, const Glib::ustring& name = {});
  Gtk::Widget* trailing() const { return trailing_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gtk::Widget* trailing_;
  std::optional<ColorRole> color_;
};

struct RailActions {
  std::function<void(int index)> select;
  std::function<void()> logout;
};

// The rail: the main sections, a divider, the secondary sections with their
// badges, and a footer with the name (wide only) and the logout. items (when
// given) receives the twelve section items in index order.
Gtk::Widget* buildSideRail(bool compact, const ChromeState& state, const RailActions& actions,
                           std::vector<RailItem*>* items = nullptr);

// The floating bar of the four main sections (phone); items as above.
Gtk::Widget* buildBottomBar(const ChromeState& state, const std::function<void(int index)>& select,
                            std::vector<NavItem*>* items = nullptr);

struct AppBarActions {
  std::function<void()> back;  // a secondary section is selected: back to section 0
  std::function<void()> menu;
};

// The phone app bar: the back button and the section's label above 3, else
// the menu button (with a dot when something is pending) and the label.
Gtk::Widget* buildPhoneAppBar(const ChromeState& state, const AppBarActions& actions);

struct MenuActions {
  // A secondary section's row (index 4 to 11).
  std::function<void(int index)> open;
  std::function<void()> logout;
};

// The phone menu as a bottom sheet; every row closes the sheet, then acts.
ModalHost::ModalId showMenuSheet(const Gtk::Widget& context, const ChromeState& state, MenuActions actions);
// The same, built again from state whenever rebuildOn notifies while it is open.
ModalHost::ModalId showMenuSheet(const Gtk::Widget& context, std::function<ChromeState()> state, MenuActions actions,
                                 ChangeNotifier* rebuildOn);


}  // namespace talvero
