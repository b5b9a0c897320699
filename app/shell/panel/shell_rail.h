// The side rail of the tablet (compact) and desktop (wide) layouts and its
// items.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/shell/panel/shell_chrome_item.h"

namespace talvero {

inline constexpr int kRailCompactWidth = 92;
inline constexpr int kRailWideWidth = 264;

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

struct RailActions {
  std::function<void(Section section)> select;
  std::function<void()> logout;
};

// The rail: the main sections, a divider, the secondary sections with their
// badges, and a footer with the name (wide only) and the logout. items (when
// given) receives the twelve section items in the sections' order.
Gtk::Widget* buildSideRail(bool compact, const ChromeState& state, const RailActions& actions,
                           std::vector<RailItem*>* items = nullptr);

}  // namespace talvero
