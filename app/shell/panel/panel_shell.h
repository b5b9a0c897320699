// The signed-in main frame: the twelve sections (built on first visit and
// kept alive in one stack that never moves), the chrome of the window's
// layout around it (phone app bar and bottom bar, or the side rail), and the
// services layer over both.
#pragma once

#include <gtkmm.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/update/update_check.h"
#include "app/ui/kit/layout.h"
#include "app/shell/panel/shell_chrome.h"
#include "app/shell/panel/shell_pages.h"
#include "app/shell/panel/shell_view_model.h"

namespace talvero {

class ThemeController;
class ServicesHost;

// The update offer as the kit's confirmation dialog over the shell.
Task<bool> showUpdateDialog(const Gtk::Widget& context, const UpdateDialogTexts& texts);

struct PanelShellParams {
  ShellEnvironment environment;
  ThemeController* theme = nullptr;
  SectionPageFactory pageFactory;  // default sectionPage
};

class PanelShell : public Gtk::Box {
 public:
  explicit PanelShell(PanelShellParams params);
  ~PanelShell() override;

  PanelShellState& state() { return *state_; }
  ScreenKind kind() const { return kind_; }
  // The built page of a section (inside its scope for 4 to 11), or null.
  Gtk::Widget* sectionWidget(Section section) const { return built_[static_cast<std::size_t>(sectionIndex(section))]; }
  Gtk::Stack& sectionStack() { return sections_; }
  // The bottom of the body the floating bottom bar covers (0 beside the rail).
  int bodyBottomInset() const { return bodyInset_.inset(); }
  // The services layer's slot, in front while the hub's request is.
  Gtk::Box& servicesLayer() { return services_; }
  bool servicesLayerInFront() const { return layers_.get_visible_child() == &services_; }
  Gtk::Widget* rail() const { return rail_; }
  Gtk::Widget* appBar() const { return appBar_; }
  Gtk::Widget* bottomBar() const { return bottomBar_; }
  // Builds what is pending now (normally from the main loop).
  void flush();
  // Opens the phone menu (the app bar's menu button).
  void showMenu();
  // Where the keyboard focus goes when a section is shown (after login and
  // after a section change): its header, focusable for the moment; while
  // the page loads, the section itself until its header shows.
  Gtk::Widget* focusTarget(Section section);
  // Escape or Alt+Left that nothing in the window took: while the services
  // layer is in front, the browser goes back (a page, or to the panel).
  bool handleBack();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  // The rail never holds the window wide: a narrower width switches to the
  // phone layout, which needs only the page's own minimum.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  ShellView makeView();
  SectionContext sectionContext(std::function<void()> onAnnouncementsRead = {});
  ScreenKind currentKind() const;
  void scheduleRender();
  // Renders for a width being allocated, or the current one.
  void render(std::optional<int> width = std::nullopt);
  // The rail (tablet, desktop) or the app bar and bottom bar (phone) for
  // chrome; inPlace: only the selection changed.
  void renderRail(const ChromeState& chrome, bool inPlace);
  void renderPhoneChrome(const ChromeState& chrome, bool inPlace, bool appBarFocused);
  // Selects a section while the shell lives.
  std::function<void(Section)> selectAction();
  // The place of the focused rail or bottom-bar item, or -1; and giving the
  // focus back to the item at that place once the chrome is rebuilt.
  int focusedChromeItem() const;
  void refocusChromeItem(int focusedItem);
  Gtk::Widget* ensureSection(Section section);
  ChromeState chromeState() const;
  void pushSection(Section section, std::function<void()> onPopped = {}, std::function<void()> onRead = {});
  std::function<void()> observeLifecycle(std::function<void()> onResumed);
  void attachToWindow();
  // Moved into a window: its lifecycle, its keys and the modal host's unplaced focus.
  void onHierarchyChanged();
  void updateBodyInset();
  bool onKey(GdkEventKey* event);
  void placeFocus(Section section);

  PanelShellParams params_;
  std::unique_ptr<PanelShellState> state_;
  ScreenKind kind_ = ScreenKind::phone;
  bool rendered_ = false;
  Gtk::Stack layers_;
  Gtk::Box panel_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box railSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box appBarSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Overlay body_;
  Gtk::Stack sections_;
  BottomInsetScope bodyInset_{sections_};
  Gtk::Box bottomBarSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box services_{Gtk::ORIENTATION_VERTICAL, 0};
  ServicesHost* servicesHost_ = nullptr;
  std::array<Gtk::Widget*, kSectionCount> built_{};
  void clearChrome();
  // The chrome on show and what it was built from.
  std::optional<ChromeState> chrome_;
  ScreenKind chromeKind_ = ScreenKind::phone;
  std::vector<RailItem*> railItems_;
  std::vector<NavItem*> navItems_;
  Gtk::Widget* rail_ = nullptr;
  Gtk::Widget* appBar_ = nullptr;
  Gtk::Widget* bottomBar_ = nullptr;
  // The section last shown (none before the first render) and the headers
  // watched for a section still loading.
  std::optional<Section> shownSection_;
  std::vector<sigc::connection> headerWatch_;
  sigc::connection renderIdle_, insetIdle_;
  ScopedListener themeListening_;
  // The window's foreground state.
  std::function<void()> onResumed_;
  Gtk::Window* window_ = nullptr;
  sigc::connection activeChanged_, stateChanged_, keyPress_, focusUnplaced_;
  bool background_ = false;
  bool iconified_ = false;
  Lifetime lifetime_;
};

}  // namespace talvero
