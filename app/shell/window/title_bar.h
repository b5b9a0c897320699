// The 38-pixel title bar the application draws over the top of the content
// of its undecorated window: the window buttons, the theme, bell and proxy
// buttons, the panel / services switch, and the name and logo.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/core/notifiers/value_notifier.h"
#include "app/ui/kit/kit_base.h"
#include "app/ui/theme/icons.h"
#include "app/ui/theme/palette.h"
#include "app/shell/window/title_bar_controls.h"
#include "app/shell/window/title_bar_hooks.h"
#include "app/shell/window/window_channel.h"
#include "app/shell/window/window_drag.h"

namespace talvero {

class ThemeController;
class OpenServiceHub;
class Icon;

// Sets the direction on the widget and every descendant.
void setDirectionDeep(Gtk::Widget& widget, Gtk::TextDirection direction);

// The whole bar; itself the drag area behind every control.
class TitleBar : public Gtk::EventBox {
 public:
  // hooks: the shell's, for the bell, proxy and switch; window: the frame's
  // channel to the runner. Both outlive the bar.
  TitleBar(ThemeController* theme, OpenServiceHub& hub, TitleBarHooksSlot& hooks, WindowChannel& window);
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
  // The controls a rebuild replaces, in a fixed order (null: not built).
  std::vector<Gtk::Widget*> controls();
  // The place of the focused control among controls(), or -1.
  int focusedControl();
  // The parts of a rebuild, packed into row_ from the left.
  void packWindowButtons();
  void packThemeButton();
  void packHookButtons(const TitleBarHooks& hooks);
  void packSwitch();
  void packBrand();
  ThemeController* themeController_;
  OpenServiceHub& hub_;
  TitleBarHooksSlot& hooks_;
  WindowChannel& window_;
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

}  // namespace talvero
