#include "app/shell/window/window_frame.h"

#include <cmath>

#include "app/ui/kit/kit_base.h"
#include "app/ui/kit/paint.h"
#include "app/ui/nav/modal_host.h"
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

void runHook(std::function<void()> TitleBarHooks::*member) {
  auto& hooks = currentTitleBarHooks();
  if (hooks && (*hooks).*member) ((*hooks).*member)();
}

}  // namespace

void setDirectionDeep(Gtk::Widget& widget, Gtk::TextDirection direction) {
  widget.set_direction(direction);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) setDirectionDeep(*child, direction);
  }
}

// ---------------------------------------------------------------- drag start

DragStartDetector::DragStartDetector(Gtk::EventBox& box, std::function<void()> onDragStart,
                                     std::function<void()> onDoubleTap) {
  box.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
  box.signal_button_press_event().connect([this, onDoubleTap](GdkEventButton* e) {
    if (e->button != 1) return false;
    if (e->type == GDK_2BUTTON_PRESS) {
      pressedAt_.reset();
      if (onDoubleTap) onDoubleTap();
      return true;
    }
    if (e->type == GDK_BUTTON_PRESS) pressedAt_ = std::make_pair(e->x_root, e->y_root);
    return true;
  });
  box.signal_motion_notify_event().connect([this, onDragStart](GdkEventMotion* e) {
    if (!pressedAt_ || !(e->state & GDK_BUTTON1_MASK)) return false;
    const double dx = e->x_root - pressedAt_->first, dy = e->y_root - pressedAt_->second;
    if (std::hypot(dx, dy) < kSlop) return true;
    pressedAt_.reset();
    onDragStart();
    return true;
  });
  box.signal_button_release_event().connect([this](GdkEventButton* e) {
    if (e->button == 1) pressedAt_.reset();
    return false;
  });
}

// ---------------------------------------------------------------- button

TitleBarButton::TitleBarButton(IconCode icon, int iconPx, const Glib::ustring& tooltip,
                               std::function<void()> action, bool danger, int width,
                               std::optional<ColorRole> iconColor, Gtk::Widget* customContent)
    : Glib::ObjectBase("TalveroTitleBarButton"),
      icon_(icon),
      tooltip_(tooltip),
      action_(std::move(action)),
      danger_(danger),
      iconColor_(iconColor) {
  set_visible_window(true);
  set_size_request(width, kTitleBarHeight);
  set_tooltip_text(tooltip);
  // Named by its tooltip; Space and Enter click it.
  makeKeyButton(*this, tooltip, [this] { activate(); });
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::ENTER_NOTIFY_MASK |
             Gdk::LEAVE_NOTIFY_MASK);
  if (customContent) {
    add(*customContent);
  } else {
    iconWidget_ = Gtk::make_managed<Icon>(icon, iconPx);
    add(*iconWidget_);
  }
  setHovered(false);
}

std::optional<Color> TitleBarButton::hoverBackground() const {
  if (!hovered_) return std::nullopt;
  if (danger_) return Color::hex(0xC42B1C);
  return AppPalette::current().strongBorder;
}

void TitleBarButton::setHovered(bool hovered) {
  hovered_ = hovered;
  if (iconWidget_) {
    setColorRole(*iconWidget_, hovered_ && danger_ ? ColorRole::white : iconColor_.value_or(ColorRole::text));
  }
  queue_draw();
}

void TitleBarButton::activate() {
  if (action_) action_();
}

bool TitleBarButton::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (auto bg = hoverBackground()) {
    setSourceColor(cr, *bg);
    cr->paint();
  }
  return Gtk::EventBox::on_draw(cr);
}

bool TitleBarButton::on_enter_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) setHovered(true);
  return false;
}

bool TitleBarButton::on_leave_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) {
    setHovered(false);
    pressed_ = false;
  }
  return false;
}

bool TitleBarButton::on_button_press_event(GdkEventButton* event) {
  if (event->button == 1 && event->type == GDK_BUTTON_PRESS) pressed_ = true;
  return true;  // a button is not part of the drag area
}

bool TitleBarButton::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1 || !pressed_) return true;
  pressed_ = false;
  const bool inside = event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() &&
                      event->y < get_allocated_height();
  if (inside) {
    // The action may rebuild the bar: run it after this event.
    auto action = action_;
    Glib::signal_idle().connect_once([action] {
      if (action) action();
    });
  }
  return true;
}

// ---------------------------------------------------------------- bell

NotificationBell::NotificationBell(int unread) : unread_(unread) {
  set_size_request(24, 24);  // the 24 x 22 box, and 2 above it for the badge
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

bool NotificationBell::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const PaletteRoles& p = AppPalette::current();
  const double boxTop = 2, boxW = 24, boxH = 22;
  auto layout = create_pango_layout(iconText(icons::bell));
  Pango::FontDescription iconFont;
  iconFont.set_family(kIconFontFamily);
  iconFont.set_absolute_size(19 * PANGO_SCALE);
  layout->set_font_description(iconFont);
  Pango::Rectangle ink, logical;
  layout->get_pixel_extents(ink, logical);
  setSourceColor(cr, p.text);
  cr->move_to(boxW - 1 - logical.get_width() - logical.get_x(), boxTop + boxH - logical.get_height() - logical.get_y());
  layout->show_in_cairo_context(cr);

  const std::string badge = bellBadgeText(unread_);
  if (!badge.empty()) {
    auto text = create_pango_layout(badge);
    Pango::FontDescription font("Vazirmatn");
    font.set_absolute_size(8.5 * PANGO_SCALE);
    font.set_weight(Pango::Weight(800));
    text->set_font_description(font);
    int tw = 0, th = 0;
    text->get_pixel_size(tw, th);
    const double w = std::max(14.0, tw + 6.0), h = 14;
    setSourceColor(cr, p.dangerColor);
    roundedRectPath(cr, 0, 0, w, h, h / 2);
    cr->fill();
    cr->set_source_rgb(1, 1, 1);
    cr->move_to((w - tw) / 2.0, (h - th) / 2.0);
    text->show_in_cairo_context(cr);
  }
  return true;
}

// ---------------------------------------------------------------- switch

TitleBarSwitchPill::TitleBarSwitchPill(const Glib::ustring& label, IconCode icon, bool selected, bool compact,
                                       std::optional<std::string> count, std::function<void()> action,
                                       bool wasSelected)
    : Glib::ObjectBase("TalveroTitleBarSwitchPill"),
      label_(label),
      selected_(selected),
      action_(std::move(action)),
      from_(wasSelected ? 1 : 0),
      fill_(from_) {
  set_visible_window(true);
  set_size_request(-1, 24);
  set_tooltip_text(label);
  // A button with its selection; the tab count is part of its name.
  makeKeyButton(*this, count ? withBadge(label, *count + titlebar_text::kCountTail) : label,
                [this] { activate(); });
  setAccessibleSelected(*this, selected);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::ENTER_NOTIFY_MASK |
             Gdk::LEAVE_NOTIFY_MASK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  const int pad = compact ? 9 : 12;
  row->set_margin_start(pad);
  row->set_margin_end(pad);
  auto* glyph = Gtk::make_managed<Icon>(icon, 15);
  row->pack_start(*glyph, false, false);
  content_.push_back(glyph);
  if (!compact) {
    auto* text = makeText(label, TextStyle{12, 800, std::nullopt, 0, false});
    text->set_margin_start(6);
    row->pack_start(*text, false, false);
    content_.push_back(text);
  }
  if (count) {
    auto* text = makeText(*count, TextStyle{11, 800, std::nullopt, 0, false});
    text->set_margin_start(5);
    row->pack_start(*text, false, false);
    content_.push_back(text);
  }
  add(*row);
  applyContentColour();
}

void TitleBarSwitchPill::on_map() {
  Gtk::EventBox::on_map();
  const double target = selected_ ? 1 : 0;
  if (fill_ == target || tick_.running()) return;
  animStart_ = g_get_monotonic_time();
  tick_.start(*this, [this, target] {
    const double x = (g_get_monotonic_time() - animStart_) / 1000.0 / kFillMs;
    fill_ = from_ + (target - from_) * easeOut(x);
    queue_draw();
    if (x < 1) return true;
    fill_ = target;
    return false;
  });
}

void TitleBarSwitchPill::on_realize() {
  Gtk::EventBox::on_realize();
  if (!selected_) get_window()->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
}

void TitleBarSwitchPill::applyContentColour() {
  const ColorRole role = selected_ ? ColorRole::white : hovered_ ? ColorRole::text : ColorRole::mutedText;
  for (Gtk::Widget* w : content_) setColorRole(*w, role);
}

void TitleBarSwitchPill::activate() {
  if (!selected_ && action_) action_();
}

bool TitleBarSwitchPill::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (fill_ > 0) {
    setSourceColor(cr, AppPalette::current().accentColor, fill_);
    roundedRectPath(cr, 0, 0, get_allocated_width(), get_allocated_height(), 999);
    cr->fill();
  }
  return Gtk::EventBox::on_draw(cr);
}

bool TitleBarSwitchPill::on_enter_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) {
    hovered_ = true;
    applyContentColour();
  }
  return false;
}

bool TitleBarSwitchPill::on_leave_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) {
    hovered_ = false;
    applyContentColour();
  }
  return false;
}

bool TitleBarSwitchPill::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1 || selected_) return true;
  auto action = action_;
  Glib::signal_idle().connect_once([action] {
    if (action) action();
  });
  return true;
}

TitleBarSwitch::TitleBarSwitch(bool servicesInFront, int tabCount, bool compact,
                               std::function<void()> panelAction, std::function<void()> servicesAction,
                               bool wasServicesInFront) {
  set_visible_window(true);
  set_size_request(-1, 28);
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  row_.set_margin_top(2);
  row_.set_margin_bottom(2);
  row_.set_margin_start(2);
  row_.set_margin_end(2);
  panel_ = Gtk::make_managed<TitleBarSwitchPill>(titlebar_text::kSwitchPanel, icons::panel, !servicesInFront,
                                                 compact, std::nullopt, std::move(panelAction), !wasServicesInFront);
  services_ = Gtk::make_managed<TitleBarSwitchPill>(titlebar_text::kSwitchServices, icons::subscriptions,
                                                    servicesInFront, compact, servicesCountText(tabCount),
                                                    std::move(servicesAction), wasServicesInFront);
  row_.pack_start(*panel_, false, false);
  row_.pack_start(*services_, false, false);
  add(row_);
}

bool TitleBarSwitch::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintSoftFrame(cr, get_allocated_width(), get_allocated_height(), 999, AppPalette::current());
  return Gtk::EventBox::on_draw(cr);
}

// ---------------------------------------------------------------- title bar

TitleBar::TitleBar(ThemeController* theme, OpenServiceHub& hub)
    : themeController_(theme),
      hub_(hub),
      drag_(*this, [] { windowCommand("drag"); }, [] { windowCommand("toggle"); }) {
  set_visible_window(true);
  set_size_request(-1, kTitleBarHeight);
  set_valign(Gtk::ALIGN_START);
  set_direction(Gtk::TEXT_DIR_LTR);
  add(overlay_);
  overlay_.show();

  listening_.push_back(titleBarRevision().listen([this] { scheduleRebuild(); }));
  listening_.push_back(hub_.listen([this] { scheduleRebuild(); }));
  if (themeController_) listening_.push_back(themeController_->listen([this] { scheduleRebuild(); }));
  // GTK takes a tooltip down only when the pointer leaves: a window that
  // loses the focus under a resting pointer would keep it on screen.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    activeChanged_.disconnect();
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      activeChanged_ = window->property_is_active().signal_changed().connect([this, window] {
        if (!window->is_active()) hideTooltips();
      });
    }
  });
  rebuild();
}

void TitleBar::hideTooltips() {
  // Without a tooltip under the pointer, the query that follows takes the
  // shown one down; the controls get theirs back at once.
  std::vector<Gtk::Widget*> todo{this}, withTooltip;
  while (!todo.empty()) {
    Gtk::Widget* widget = todo.back();
    todo.pop_back();
    if (widget->get_has_tooltip()) withTooltip.push_back(widget);
    if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
      for (Gtk::Widget* child : container->get_children()) todo.push_back(child);
    }
  }
  for (Gtk::Widget* widget : withTooltip) widget->set_has_tooltip(false);
  gtk_tooltip_trigger_tooltip_query(get_display()->gobj());
  for (Gtk::Widget* widget : withTooltip) widget->set_has_tooltip(true);
}

TitleBar::~TitleBar() {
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
  const bool changed = layout.showName != layout_.showName || layout.switchCentred != layout_.switchCentred ||
                       layout.switchCompact != layout_.switchCompact;
  width_ = width;
  if (changed) scheduleRebuild();
}

void TitleBar::rebuild() {
  idle_.disconnect();
  using namespace titlebar_text;
  layout_ = titleBarLayoutFor(width_);
  // The control that has the keyboard focus gets it back once rebuilt (a
  // theme switch, a pill that brought its layer in front).
  auto controls = [this] {
    return std::vector<Gtk::Widget*>{close_, maximize_, minimize_, theme_, bell_, proxy_,
                                     switch_ ? &switch_->panelPill() : nullptr,
                                     switch_ ? &switch_->servicesPill() : nullptr};
  };
  int focused = -1;
  {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    const auto before = controls();
    for (std::size_t i = 0; focus && i < before.size(); ++i) {
      if (before[i] == focus) focused = static_cast<int>(i);
    }
  }
  clear();
  close_ = maximize_ = minimize_ = theme_ = nullptr;
  bell_ = proxy_ = nullptr;
  name_ = nullptr;
  switchCentred_ = false;

  row_ = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0);
  close_ = Gtk::make_managed<TitleBarButton>(icons::close, 17, kTipClose, [] { windowCommand("close"); }, true,
                                             kWindowButtonWidth);
  maximize_ = maximized_ ? Gtk::make_managed<TitleBarButton>(icons::restore, 13, kTipRestore,
                                                             [] { windowCommand("toggle"); }, false,
                                                             kWindowButtonWidth)
                         : Gtk::make_managed<TitleBarButton>(icons::maximise, 16, kTipMaximise,
                                                             [] { windowCommand("toggle"); }, false,
                                                             kWindowButtonWidth);
  minimize_ = Gtk::make_managed<TitleBarButton>(icons::minimise, 17, kTipMinimise,
                                                [] { windowCommand("minimize"); }, false, kWindowButtonWidth);
  row_->pack_start(*close_, false, false);
  row_->pack_start(*maximize_, false, false);
  row_->pack_start(*minimize_, false, false);

  auto* divider = Gtk::make_managed<Gtk::Box>();
  divider->set_size_request(1, 18);
  divider->set_valign(Gtk::ALIGN_CENTER);
  divider->set_margin_start(6);
  divider->set_margin_end(6);
  divider->get_style_context()->add_class("bg-border");
  row_->pack_start(*divider, false, false);

  const bool dark = themeController_ && themeController_->isDark();
  ThemeController* themeController = themeController_;
  theme_ = Gtk::make_managed<TitleBarButton>(dark ? icons::switchToLight : icons::switchToDark, 18,
                                             dark ? kTipLightMode : kTipDarkMode,
                                             [themeController] {
                                               if (themeController) spawn(themeController->toggleThemeMode());
                                             },
                                             false, kTitleBarButtonWidth);
  row_->pack_start(*theme_, false, false);

  const auto& hooks = currentTitleBarHooks();
  if (hooks) {
    auto* bell = Gtk::make_managed<NotificationBell>(hooks->unreadAnnouncements);
    bell_ = Gtk::make_managed<TitleBarButton>(icons::bell, 19, announcementsTooltip(hooks->unreadAnnouncements),
                                              [] { runHook(&TitleBarHooks::openAnnouncements); }, false,
                                              kTitleBarButtonWidth, std::nullopt, bell);
    row_->pack_start(*bell_, false, false);
    const bool on = hooks->proxyConnected;
    proxy_ = Gtk::make_managed<TitleBarButton>(on ? icons::proxyOn : icons::proxyOff, 18,
                                               on ? kTipProxyOn : kTipProxyOff,
                                               [] { runHook(&TitleBarHooks::openProxy); }, false,
                                               kTitleBarButtonWidth,
                                               on ? std::optional<ColorRole>(ColorRole::successColor) : std::nullopt);
    row_->pack_start(*proxy_, false, false);
  }

  if (hooks && hub_.pendingRequest()) {
    switch_ = new TitleBarSwitch(hub_.servicesShown(), static_cast<int>(hub_.openTabs().size()),
                                 layout_.switchCompact, [] { runHook(&TitleBarHooks::showPanel); },
                                 [] { runHook(&TitleBarHooks::showServices); }, lastServicesInFront_);
    lastServicesInFront_ = hub_.servicesShown();
    switchCentred_ = layout_.switchCentred;
    if (!switchCentred_) {
      row_->pack_start(*gap(8), false, false);
      row_->pack_start(*switch_, false, false);
    }
  }

  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_hexpand(true);
  row_->pack_start(*space, true, true);

  auto* brand = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  brand->set_margin_start(14);
  brand->set_margin_end(14);
  if (layout_.showName) {
    name_ = makeText(kProductName, TextStyle{13.5, 900, ColorRole::text, 0, false});
    brand->pack_start(*name_, false, false);
    brand->pack_start(*gap(8), false, false);
  }
  brand->pack_start(*Gtk::make_managed<AppLogo>(22), false, false);
  row_->pack_start(*brand, false, false);

  overlay_.add(*row_);
  if (switch_ && switchCentred_) overlay_.add_overlay(*switch_);
  setDirectionDeep(*row_, Gtk::TEXT_DIR_LTR);
  // The switch reads right to left: the panel pill first, at the right.
  if (switch_) setDirectionDeep(*switch_, Gtk::TEXT_DIR_RTL);
  row_->show_all();
  if (switch_) switch_->show_all();
  if (focused >= 0) {
    if (Gtk::Widget* again = controls()[static_cast<std::size_t>(focused)]) again->grab_focus();
  }
}

// ---------------------------------------------------------------- strips

ResizeStrip::ResizeStrip(int edge, const char* cursor)
    : edge_(edge), cursor_(cursor), drag_(*this, [this] {
        if (edge_ < 0) windowCommand("resizeTop"); else windowResize(edge_);
      }) {
  set_direction(Gtk::TEXT_DIR_LTR);
  set_visible_window(true);
}

void ResizeStrip::on_realize() {
  Gtk::EventBox::on_realize();
  get_window()->set_cursor(Gdk::Cursor::create(get_display(), cursor_));
}

// ---------------------------------------------------------------- frame

WindowFrame::WindowFrame(Gtk::Widget& content, ThemeController* theme, OpenServiceHub* hub)
    : content_(content), titleBar_(theme, hub ? *hub : OpenServiceHub::instance()) {
  get_style_context()->add_class("page-background");
  // The content fills the window; a navigator keeps its routes below the
  // title bar while their backgrounds and its barriers reach under it.
  if (auto* navigator = dynamic_cast<ModalHost*>(&content_)) {
    navigator->setTopPadding(kTitleBarHeight);
  } else {
    content_.set_margin_top(kTitleBarHeight);
  }
  add(content_);
  content_.show();
  add_overlay(titleBar_);
  titleBar_.show();

  struct ResizeStripPlacement {
    int edge;
    const char* cursor;
    Gtk::Align halign, valign;
    int width, height, left, right, top, bottom;
  };
  const int side = 4, corner = 10;
  const ResizeStripPlacement placements[] = {
      {-1, "n-resize", Gtk::ALIGN_FILL, Gtk::ALIGN_START, -1, 3, 3 * kWindowButtonWidth, 0, 0, 0},
      {windowEdge::left, "w-resize", Gtk::ALIGN_START, Gtk::ALIGN_FILL, side, -1, 0, 0, kTitleBarHeight, corner},
      {windowEdge::right, "e-resize", Gtk::ALIGN_END, Gtk::ALIGN_FILL, side, -1, 0, 0, kTitleBarHeight, corner},
      {windowEdge::bottom, "s-resize", Gtk::ALIGN_FILL, Gtk::ALIGN_END, -1, side, corner, corner, 0, 0},
      {windowEdge::bottomLeft, "sw-resize", Gtk::ALIGN_START, Gtk::ALIGN_END, corner, corner, 0, 0, 0, 0},
      {windowEdge::bottomRight, "se-resize", Gtk::ALIGN_END, Gtk::ALIGN_END, corner, corner, 0, 0, 0, 0},
  };
  for (const ResizeStripPlacement& s : placements) {
    auto* strip = Gtk::make_managed<ResizeStrip>(s.edge, s.cursor);
    strip->set_halign(s.halign);
    strip->set_valign(s.valign);
    strip->set_size_request(s.width, s.height);
    strip->set_margin_start(s.left);
    strip->set_margin_end(s.right);
    strip->set_margin_top(s.top);
    strip->set_margin_bottom(s.bottom);
    add_overlay(*strip);
    strip->show();
    strips_.push_back(strip);
  }

  // Every press in the window, seen on the way down from the toplevel and
  // never taken.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    Gtk::Widget* top = get_toplevel();
    if (!top || !top->get_is_toplevel()) {
      focusGesture_.reset();
      return;
    }
    if (focusGesture_ && focusGesture_->get_widget() == top) return;
    focusGesture_ = Gtk::GestureMultiPress::create(*top);
    focusGesture_->set_button(0);
    focusGesture_->set_propagation_phase(Gtk::PHASE_CAPTURE);
    focusGesture_->signal_pressed().connect([](int, double, double) { windowCommand("focus"); });
  });

  registerWindowHandler(lifetime_.token(), [this](bool maximized) { setMaximized(maximized); });
}

WindowFrame::~WindowFrame() { lifetime_.end(); }

bool WindowFrame::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
  return Gtk::Overlay::on_draw(cr);
}

void WindowFrame::setMaximized(bool maximized) {
  maximized_ = maximized;
  for (ResizeStrip* strip : strips_) strip->set_visible(!maximized);
  titleBar_.setMaximized(maximized);
}

}  // namespace talvero
