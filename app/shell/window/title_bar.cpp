/*
 * Builds the bar's row of controls from the current state and replaces the whole row when that
 * state changes, rather than updating controls in place. Changes of hooks, hub, theme, maximised
 * state or layout go through scheduleRebuild, which folds a burst of them into one idle callback;
 * rebuild then clears the old row, packs a new one from the left and restores the keyboard focus.
 * Clicks go the other way, to the window channel, the theme controller or the shell's hooks. The
 * width and the layer last in front stay in the bar across rebuilds.
 */
#include "app/shell/window/title_bar.h"

#include "app/ui/kit/style_classes.h"
#include "app/ui/kit/kit_base.h"
#include "app/ui/kit/paint.h"
#include "app/ui/theme/easing.h"
#include "app/shell/root/app_logo.h"
#include "app/ui/theme/theme_controller.h"
#include "app/shell/window/key_button.h"
#include "app/shell/window/title_bar_texts.h"
#include "app/shell/window/window_channel.h"
#include "app/services/hub/open_service_hub.h"

namespace talvero {

namespace {

// Runs fn from the main loop, once; the connection is kept in slot.
void deferOnce(sigc::connection& slot, std::function<void()> fn) {
  // While a call is pending, a further fn is dropped, not queued. Returning false below ends the
  // source, so the slot reads as disconnected again and the next call is accepted.
  if (slot.connected()) return;
  slot = Glib::signal_idle().connect([fn = std::move(fn)] {
    fn();
    return false;
  });
}

// A fixed gap; margins would follow the direction the widget had when set.
Gtk::Widget* gap(int width) {
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->set_size_request(width, -1);
  return box;
}

// Looks the hook up at click time, so a button built earlier still reaches the hooks set now. With
// no hooks, or an empty member, the click does nothing.
void runHook(TitleBarHooksSlot& slot, std::function<void()> TitleBarHooks::*member) {
  auto& hooks = slot.current();
  if (hooks && (*hooks).*member) ((*hooks).*member)();
}

}  // namespace

void setDirectionDeep(Gtk::Widget& widget, Gtk::TextDirection direction) {
  forEachDescendant(widget, [direction](Gtk::Widget& w) {
    w.set_direction(direction);
    return WalkStep::into;
  });
}

// ---------------------------------------------------------------- title bar

TitleBar::TitleBar(ThemeController* theme, OpenServiceHub& hub, TitleBarHooksSlot& hooks, WindowChannel& window)
    : themeController_(theme),
      hub_(hub),
      hooks_(hooks),
      window_(window),
      drag_(*this, [this] { window_.command("drag"); }, [this] { window_.command("toggle"); }) {
  set_visible_window(true);
  set_size_request(-1, kTitleBarHeight);
  set_valign(Gtk::ALIGN_START);
  set_direction(Gtk::TEXT_DIR_LTR);
  add(overlay_);
  overlay_.show();

  // Each listener defers to an idle, because a notification can come from inside a control's own
  // handler and a rebuild deletes that control.
  listening_.push_back(hooks_.revision().listen([this] { scheduleRebuild(); }));
  listening_.push_back(hub_.listen([this] { scheduleRebuild(); }));
  if (themeController_) listening_.push_back(themeController_->listen([this] { scheduleRebuild(); }));
  // GTK takes a tooltip down only when the pointer leaves: a window that
  // loses the focus under a resting pointer would keep it on screen.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    // The bar may have moved to another toplevel: drop the old window's signal before connecting
    // to the new one. Outside a window the cast gives null and nothing is connected.
    activeChanged_.disconnect();
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      activeChanged_ = window->property_is_active().signal_changed().connect([this, window] {
        if (!window->is_active()) hideTooltips();
      });
    }
  });
  // No width is known yet, so this first build uses the layout for width 0; the first allocation
  // schedules another if its layout differs.
  rebuild();
}

void TitleBar::hideTooltips() {
  // Without a tooltip under the pointer, the query that follows takes the
  // shown one down; the controls get theirs back at once.
  std::vector<Gtk::Widget*> withTooltip;
  forEachDescendant(*this, [&](Gtk::Widget& widget) {
    if (widget.get_has_tooltip()) withTooltip.push_back(&widget);
    return WalkStep::into;
  });
  // Only the flag is switched, the tooltip text stays on the widget. The list was taken beforehand
  // so that widgets without a tooltip do not gain the flag on the way back.
  for (Gtk::Widget* widget : withTooltip) widget->set_has_tooltip(false);
  gtk_tooltip_trigger_tooltip_query(get_display()->gobj());
  for (Gtk::Widget* widget : withTooltip) widget->set_has_tooltip(true);
}

TitleBar::~TitleBar() {
  // The callbacks capture this, so they are cut before the controls go; a pending idle would
  // otherwise rebuild a destroyed bar.
  activeChanged_.disconnect();
  idle_.disconnect();
  listening_.clear();
  clear();
}

void TitleBar::clear() {
  // The switch is not owned by the row: take it out before the row goes.
  if (switch_) {
    if (auto* parent = switch_->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*switch_);
    delete switch_;
    switch_ = nullptr;
  }
  if (row_) {
    // Without an argument this takes out the overlay's main child, the row. Deleting the row
    // destroys the managed controls in it, so rebuild nulls the pointers to them right after
    // clear.
    overlay_.remove();
    delete row_;
    row_ = nullptr;
  }
}

void TitleBar::scheduleRebuild() {
  deferOnce(idle_, [this] { rebuild(); });
}

void TitleBar::setMaximized(bool maximized) {
  if (maximized_ == maximized) return;
  maximized_ = maximized;
  scheduleRebuild();
}

void TitleBar::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  const int width = allocation.get_width();
  const TitleBarLayout layout = titleBarLayoutFor(width);
  // Only a change in one of these flags needs new controls, so resizing within one layout rebuilds
  // nothing. layout_ itself is left to rebuild, which computes it from the newest width_.
  const bool changed = layout.showName != layout_.showName || layout.switchCentred != layout_.switchCentred ||
                       layout.switchCompact != layout_.switchCompact;
  width_ = width;
  if (changed) scheduleRebuild();
}

// The position in this list identifies a control across a rebuild, so the order must not depend on
// state: theme is 3 and the services pill 7 even while bell, proxy or switch are null.
std::vector<Gtk::Widget*> TitleBar::controls() {
  return std::vector<Gtk::Widget*>{close_, maximize_, minimize_, theme_, bell_, proxy_,
                                   switch_ ? &switch_->panelPill() : nullptr,
                                   switch_ ? &switch_->servicesPill() : nullptr};
}

int TitleBar::focusedControl() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  const auto before = controls();
  int focused = -1;
  for (std::size_t i = 0; focus && i < before.size(); ++i) {
    if (before[i] == focus) focused = static_cast<int>(i);
  }
  return focused;
}

void TitleBar::rebuild() {
  // A direct call does the work of a pending idle, which is dropped. The focus has to be read
  // before clear, while the old controls still exist.
  idle_.disconnect();
  layout_ = titleBarLayoutFor(width_);
  // The control that has the keyboard focus gets it back once rebuilt (a
  // theme switch, a pill that brought its layer in front).
  const int focused = focusedControl();
  clear();
  close_ = maximize_ = minimize_ = theme_ = nullptr;
  bell_ = proxy_ = nullptr;
  name_ = nullptr;
  switchCentred_ = false;

  row_ = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0);
  packWindowButtons();
  packThemeButton();
  const auto& hooks = hooks_.current();
  if (hooks) packHookButtons(*hooks);
  // The switch needs both the shell's hooks, which its pills call, and a pending request in the
  // hub.
  if (hooks && hub_.pendingRequest()) packSwitch();
  auto* space = Gtk::make_managed<Gtk::Box>();
  // The expanding box takes up the free width and pushes the brand to the right end.
  space->set_hexpand(true);
  row_->pack_start(*space, true, true);
  packBrand();

  overlay_.add(*row_);
  // A centred switch lies over the row as an overlay child, centred on the whole bar whatever the
  // widths on either side; otherwise packSwitch has already put it in the row.
  if (switch_ && switchCentred_) overlay_.add_overlay(*switch_);
  // The order matters: a switch packed in the row is set left to right by this call too, and the
  // next one turns it back.
  setDirectionDeep(*row_, Gtk::TEXT_DIR_LTR);
  // The switch reads right to left: the panel pill first, at the right.
  if (switch_) setDirectionDeep(*switch_, Gtk::TEXT_DIR_RTL);
  row_->show_all();
  if (switch_) switch_->show_all();
  if (focused >= 0) {
    // The control may be gone after the rebuild, such as a pill whose switch is no longer shown;
    // its entry is then null and the focus is not restored.
    if (Gtk::Widget* again = controls()[static_cast<std::size_t>(focused)]) again->grab_focus();
  }
}

void TitleBar::packWindowButtons() {
  using namespace titlebar_text;
  close_ = Gtk::make_managed<TitleBarButton>(icons::close, 17, kTipClose, [this] { window_.command("close"); }, true,
                                             kWindowButtonWidth);
  // Both forms send the same "toggle"; only icon and tooltip follow maximized_, which setMaximized
  // keeps in step with the window.
  maximize_ = maximized_ ? Gtk::make_managed<TitleBarButton>(icons::restore, 13, kTipRestore,
                                                             [this] { window_.command("toggle"); }, false,
                                                             kWindowButtonWidth)
                         : Gtk::make_managed<TitleBarButton>(icons::maximise, 16, kTipMaximise,
                                                             [this] { window_.command("toggle"); }, false,
                                                             kWindowButtonWidth);
  minimize_ = Gtk::make_managed<TitleBarButton>(icons::minimise, 17, kTipMinimise,
                                                [this] { window_.command("minimize"); }, false, kWindowButtonWidth);
  row_->pack_start(*close_, false, false);
  row_->pack_start(*maximize_, false, false);
  row_->pack_start(*minimize_, false, false);

  auto* divider = Gtk::make_managed<Gtk::Box>();
  divider->set_size_request(1, 18);
  divider->set_valign(Gtk::ALIGN_CENTER);
  divider->set_margin_start(6);
  divider->set_margin_end(6);
  style::background(*divider, Paint{ColorRole::border});
  row_->pack_start(*divider, false, false);
}

void TitleBar::packThemeButton() {
  using namespace titlebar_text;
  const bool dark = themeController_ && themeController_->isDark();
  // The action captures the controller rather than the bar. Without a controller the button shows
  // the switch to dark and a click does nothing.
  ThemeController* themeController = themeController_;
  theme_ = Gtk::make_managed<TitleBarButton>(dark ? icons::switchToLight : icons::switchToDark, 18,
                                             dark ? kTipLightMode : kTipDarkMode,
                                             [themeController] {
                                               if (themeController) spawn(themeController->toggleThemeMode());
                                             },
                                             false, kTitleBarButtonWidth);
  row_->pack_start(*theme_, false, false);
}

void TitleBar::packHookButtons(const TitleBarHooks& hooks) {
  using namespace titlebar_text;
  auto* bell = Gtk::make_managed<NotificationBell>(hooks.unreadAnnouncements);
  // The bell draws its own glyph and badge, so it goes in as custom content and no icon colour is
  // given.
  bell_ = Gtk::make_managed<TitleBarButton>(icons::bell, 19, announcementsTooltip(hooks.unreadAnnouncements),
                                            [this] { runHook(hooks_, &TitleBarHooks::openAnnouncements); }, false,
                                            kTitleBarButtonWidth, std::nullopt, bell);
  row_->pack_start(*bell_, false, false);
  const bool on = hooks.proxyConnected;
  proxy_ = Gtk::make_managed<TitleBarButton>(on ? icons::proxyOn : icons::proxyOff, 18,
                                             on ? kTipProxyOn : kTipProxyOff,
                                             [this] { runHook(hooks_, &TitleBarHooks::openProxy); }, false,
                                             kTitleBarButtonWidth,
                                             on ? std::optional<ColorRole>(ColorRole::successColor) : std::nullopt);
  row_->pack_start(*proxy_, false, false);
}

void TitleBar::packSwitch() {
  // Allocated without make_managed because clear deletes it by hand. The last argument is the
  // layer in front at the previous build, so it must be read before the next line updates it:
  // going from panel to services passes false with servicesShown() true and the pills animate; a
  // further rebuild passes true and they stay still.
  switch_ = new TitleBarSwitch(hub_.servicesShown(), static_cast<int>(hub_.openTabs().size()),
                               layout_.switchCompact, [this] { runHook(hooks_, &TitleBarHooks::showPanel); },
                               [this] { runHook(hooks_, &TitleBarHooks::showServices); }, lastServicesInFront_);
  lastServicesInFront_ = hub_.servicesShown();
  switchCentred_ = layout_.switchCentred;
  if (!switchCentred_) {
    row_->pack_start(*gap(8), false, false);
    row_->pack_start(*switch_, false, false);
  }
}

void TitleBar::packBrand() {
  auto* brand = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  brand->set_margin_start(14);
  brand->set_margin_end(14);
  // The layout can drop the name; the logo stays in either case, at the far right.
  if (layout_.showName) {
    name_ = makeText(titlebar_text::kProductName, textStyle(TextRole::windowTitle).in(ColorRole::text).oneLine());
    brand->pack_start(*name_, false, false);
    brand->pack_start(*gap(8), false, false);
  }
  brand->pack_start(*Gtk::make_managed<AppLogo>(22), false, false);
  row_->pack_start(*brand, false, false);
}

}  // namespace talvero
