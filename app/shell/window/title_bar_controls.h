// The title bar's controls: its square buttons, the bell, and the panel /
// services switch with its two pills.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/kit/kit_base.h"
#include "app/ui/theme/icons.h"
#include "app/ui/theme/palette.h"

namespace talvero {

class Icon;

// One of the title bar's square buttons: icon centred, hover background,
// click on release inside.
class TitleBarButton : public Gtk::EventBox {
 public:
  TitleBarButton(IconCode icon, int iconPx, const Glib::ustring& tooltip, std::function<void()> action,
                 bool danger, int width, std::optional<ColorRole> iconColor = std::nullopt,
                 Gtk::Widget* customContent = nullptr);
  bool hovered() const { return hovered_; }
  bool danger() const { return danger_; }
  IconCode icon() const { return icon_; }
  const Glib::ustring& tooltip() const { return tooltip_; }
  // What a click does (tests call it too).
  void activate();
  // The hover background, or none when transparent.
  std::optional<Color> hoverBackground() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  void setHovered(bool hovered);
  IconCode icon_;
  Glib::ustring tooltip_;
  std::function<void()> action_;
  bool danger_;
  std::optional<ColorRole> iconColor_;
  Icon* iconWidget_ = nullptr;
  bool hovered_ = false;
  bool pressed_ = false;
};

// The unread announcements: a bell with a badge of at most "۹".
class NotificationBell : public Gtk::DrawingArea {
 public:
  explicit NotificationBell(int unread);
  int unread() const { return unread_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int unread_;
};

class TitleBarSwitchPill : public Gtk::EventBox {
 public:
  // The fill animates over kFillMs from wasSelected's state to selected's.
  static constexpr int kFillMs = 160;
  TitleBarSwitchPill(const Glib::ustring& label, IconCode icon, bool selected, bool compact,
                     std::optional<std::string> count, std::function<void()> action,
                     bool wasSelected);
  double fill() const { return fill_; }
  bool selected() const { return selected_; }
  const Glib::ustring& label() const { return label_; }
  void activate();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  void on_realize() override;
  void on_map() override;

 private:
  void applyContentColour();
  Glib::ustring label_;
  bool selected_;
  std::function<void()> action_;
  bool hovered_ = false;
  double from_ = 0;
  double fill_ = 0;  // 0 transparent .. 1 accent, animated
  gint64 animStart_ = 0;
  FrameTick tick_;
  std::vector<Gtk::Widget*> content_;
};

// Panel / services: two pills on a soft rounded track, right to left.
class TitleBarSwitch : public Gtk::EventBox {
 public:
  TitleBarSwitch(bool servicesInFront, int tabCount, bool compact, std::function<void()> panelAction,
                 std::function<void()> servicesAction, bool wasServicesInFront);
  TitleBarSwitchPill& panelPill() { return *panel_; }
  TitleBarSwitchPill& servicesPill() { return *services_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 0};
  TitleBarSwitchPill* panel_ = nullptr;
  TitleBarSwitchPill* services_ = nullptr;
};

}  // namespace talvero
