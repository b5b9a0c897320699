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
#include "app/core/notifiers/value_notifier.h"
#include "app/ui/kit/kit_base.h"
#include "app/ui/theme/icons.h"
#include "app/ui/theme/palette.h"
#include "app/shell/window/title_bar_hooks.h"

namespace talvero {

class ThemeController;
class OpenServiceHub;
class Icon;

// Sets the direction on the widget and every descendant.
void setDirectionDeep(Gtk::Widget& widget, Gtk::TextDirection direction);

// Reports the start of a pointer drag (a move of a few pixels with the
// first button held) and double presses on an event box.
class DragStartDetector {
 public:
  // Movement that makes a press a drag, in pixels.
  static constexpr double kSlop = 2;
  DragStartDetector(Gtk::EventBox& box, std::function<void()> onDragStart,
                    std::function<void()> onDoubleTap = {});

 private:
  std::optional<std::pair<double, double>> pressedAt_;
};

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

// The whole bar; itself the drag area behind every control.
class TitleBar : public Gtk::EventBox {
 public:
  TitleBar(ThemeController* theme, OpenServiceHub& hub);
  ~TitleBar() override;

  void setMaximized(bool maximized);
  // Rebuilds now (normally deferred to an idle after a notification).
  void rebuild();

  // Built controls, for tests: the window buttons and the optional ones.
  TitleBarButton* closeButton() const { return close_; }
  TitleBarButton* maximizeButton() const { return maximize_; }
  TitleBarButton* minimizeButton() const { return minimize_; }
  TitleBarButton* themeButton() const { return theme_; }
  TitleBarButton* bellButton() const { return bell_; }
  TitleBarButton* proxyButton() const { return proxy_; }
  TitleBarSwitch* serviceSwitch() const { return switch_; }
  bool switchCentred() const { return switchCentred_; }
  Gtk::Label* nameLabel() const { return name_; }
  int layoutWidth() const { return width_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void scheduleRebuild();
  void clear();
  void hideTooltips();
  ThemeController* themeController_;
  OpenServiceHub& hub_;
  DragStartDetector drag_;
  bool maximized_ = false;
  int width_ = 0;
  TitleBarLayout layout_;
  Gtk::Overlay overlay_;
  Gtk::Box* row_ = nullptr;
  TitleBarButton *close_ = nullptr, *maximize_ = nullptr, *minimize_ = nullptr, *theme_ = nullptr,
                 *bell_ = nullptr, *proxy_ = nullptr;
  TitleBarSwitch* switch_ = nullptr;
  bool switchCentred_ = false;
  bool lastServicesInFront_ = false;
  Gtk::Label* name_ = nullptr;
  sigc::connection idle_;
  sigc::connection activeChanged_;  // the toplevel's focus
  std::vector<ScopedListener> listening_;
};

// An invisible strip on an edge that starts a window resize when dragged.
class ResizeStrip : public Gtk::EventBox {
 public:
  // edge < 0: the top strip ("resizeTop"); otherwise "resize" with the edge.
  ResizeStrip(int edge, const char* cursor);
  int edge() const { return edge_; }
  const char* cursorName() const { return cursor_; }

 protected:
  void on_realize() override;

 private:
  int edge_;
  const char* cursor_;
  DragStartDetector drag_;
};

class WindowFrame : public Gtk::Overlay {
 public:
  // theme may be null (no theme button action); hub default: the process's.
  WindowFrame(Gtk::Widget& content, ThemeController* theme, OpenServiceHub* hub = nullptr);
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
  TitleBar titleBar_;
  std::vector<ResizeStrip*> strips_;
  bool maximized_ = false;
  Glib::RefPtr<Gtk::GestureMultiPress> focusGesture_;
  Lifetime lifetime_;
};

}  // namespace talvero
