/*
 * Builds the frame around the login pages and the helpers their input fields use. LoginHero stacks
 * a gradient band, with its texts and three step bars, over a body widget supplied by the caller.
 * A new step starts a timer that fades the bars from their present opacity to their targets.
 * Separately, acceptDigits hooks an entry's insert signal to normalise incoming text, and
 * FieldWithEndButton lays a button over an entry and sets the Tab order of the two.
 */
#include "app/account/login/login_hero_card.h"

#include <algorithm>
#include <cmath>

#include "app/core/format/digits_only_formatter.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/kit_base.h"
#include "app/ui/kit/style_classes.h"
#include "app/account/login/login_texts.h"
#include "app/ui/nav/dialogs.h"
#include "app/ui/theme/palette.h"

namespace talvero {

// An empty factory, or one that returns null, leaves the product name alone in the row.
Gtk::Widget* makeLoginHeaderRow(const LogoFactory& makeLogo) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  if (makeLogo) {
    if (Gtk::Widget* logo = makeLogo(34)) row->pack_start(*logo, false, false);
  }
  row->pack_start(*makeText(login_texts::kProductName, textStyle(TextRole::headline).in(ColorRole::text).oneLine()),
                  false, false);
  row->set_margin_bottom(18);
  row->show_all();
  return row;
}

// ---------------------------------------------------------------- band

LoginHeroBand::LoginHeroBand(int radius) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), radius_(radius) {
  set_app_paintable(true);
}

bool LoginHeroBand::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  // The radius is cut to half the shorter side so the arcs fit: with radius 28, a band 40 high
  // gets 20.
  const double r = std::min<double>(radius_, std::min(w, h) / 2);
  cr->save();
  // Top corners rounded, bottom corners square.
  cr->begin_new_sub_path();
  cr->arc(w - r, r, r, -M_PI / 2, 0);
  cr->line_to(w, h);
  cr->line_to(0, h);
  cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
  cr->clip();
  // The gradient runs from the top-right corner to the bottom-left one, its
  // middle line through the other two corners.
  const double n = std::hypot(w, h);
  // (ux, uy) is the gradient's unit vector and half is half its length, chosen so that the end
  // colours fall exactly on the two corners. At 400 by 200, n is about 447 and half about 179, and
  // the line runs from (280, -60) to (120, 260).
  const double ux = -h / n, uy = w / n, half = w * h / n;
  auto gradient = Cairo::LinearGradient::create(w / 2 - ux * half, h / 2 - uy * half, w / 2 + ux * half,
                                                h / 2 + uy * half);
  for (const auto& [color, at] : brandGradient.stops) {
    gradient->add_color_stop_rgba(at, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a);
  }
  cr->set_source(gradient);
  cr->paint();
  // The brand card's decorative circle.
  cr->arc(40, 20, 90, 0, 2 * M_PI);
  cr->set_source_rgba(1, 1, 1, 0.08);
  cr->fill();
  cr->restore();
  // The children are drawn after restore, so they lie over the gradient and outside the rounded
  // clip.
  return Gtk::Box::on_draw(cr);
}

// ---------------------------------------------------------------- hero

LoginHero::LoginHero(const Glib::ustring& eyebrow, const Glib::ustring& title, const Glib::ustring& subtitle,
                     int step, Gtk::Widget& body)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), step_(step) {
  style::cardSurface(*this);
  style::rounded(*this, 28);
  style::raisedShadow(*this);
  style::loginHero(*this);

  setMargins(band_, 0, 0, 0, 0);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  setMargins(*column, 24, 22, 20, 22);
  auto* eyebrowLabel = makeText(eyebrow, textStyle(TextRole::label));
  style::heroEyebrow(*eyebrowLabel);
  auto* titleLabel = makeText(title, textStyle(TextRole::display));
  style::heroTitle(*titleLabel);
  titleLabel->set_margin_top(4);
  subtitle_ = makeText(subtitle, textStyle(TextRole::bodySmall).spaced(1.7));
  style::heroText(*subtitle_);
  subtitle_->set_margin_top(4);
  column->pack_start(*eyebrowLabel, false, false);
  column->pack_start(*titleLabel, false, false);
  column->pack_start(*subtitle_, false, false);
  auto* bars = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  bars->set_homogeneous(true);
  bars->set_margin_top(16);
  for (int i = 0; i < 3; ++i) {
    auto* bar = Gtk::make_managed<Gtk::Box>();
    style::background(*bar, Paint{ColorRole::white});
    style::rounded(*bar, 12);
    bar->set_size_request(-1, 4);
    // Set directly, without a fade; with step 1 the bars start at 1.0, 1.0 and 0.25.
    bar->set_opacity(barTarget(i));
    bars_[i] = bar;
    bars->pack_start(*bar, true, true);
  }
  column->pack_start(*bars, false, false);
  band_.pack_start(*column, true, true);
  pack_start(band_, false, false);

  setMargins(body, 22, 22, 24, 22);
  pack_start(body, true, true);
  show_all_children();
}

// The timer's lambda holds a bare this, so it must not fire once the hero is gone.
LoginHero::~LoginHero() { animation_.disconnect(); }

void LoginHero::setSubtitle(const Glib::ustring& subtitle) {
  if (subtitle_->get_text() != subtitle) subtitle_->set_text(subtitle);
}

void LoginHero::setStep(int step) {
  if (step == step_) return;
  step_ = step;
  // Starting from the opacities now on screen keeps a step change in mid-fade from jumping. The
  // old timer is dropped below before the new one starts, so a single one runs.
  for (int i = 0; i < 3; ++i) from_[i] = bars_[i]->get_opacity();
  animationStart_ = g_get_monotonic_time();
  animation_.disconnect();
  animation_ = Glib::signal_timeout().connect([this] { return onTick(); }, 16);
}

bool LoginHero::onTick() {
  const double t = std::min(1.0, (g_get_monotonic_time() - animationStart_) / (kBarAnimationMs * 1000.0));
  // Eases both ends of the fade. At 50 ms of 200, t is 0.25 and eased about 0.156, so a bar going
  // from 0.25 to 1.0 stands near 0.37. At t = 1 eased is exactly 1, and returning false ends the
  // timer.
  const double eased = t * t * (3 - 2 * t);
  for (int i = 0; i < 3; ++i) bars_[i]->set_opacity(from_[i] + (barTarget(i) - from_[i]) * eased);
  return t < 1.0;
}

// ---------------------------------------------------------------- helpers

void showLoginError(const Gtk::Widget& page, const Glib::ustring& text) {
  // The kit's snack does nothing for a page outside a modal host.
  showSnack(page, text, SnackTone::danger);
}

namespace {
// Text that is already plain ASCII digits passes through to the entry untouched. For other text
// the insertion is stopped and its digits, if there are any, go in instead, so "12-3" enters as
// "123". A negative length means the text is null-terminated.
void onDigitsInsert(GtkEditable* editable, const gchar* text, gint length, gint* position, gpointer data) {
  const std::string typed = length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
  // One character at a time: the formatter's own cap is for amounts.
  std::string digits;
  const Glib::ustring chars(typed);
  for (auto it = chars.begin(); it != chars.end(); ++it) {
    digits += DigitsOnlyFormatter::filter(Glib::ustring(1, *it).raw());
  }
  if (digits == typed) return;
  g_signal_stop_emission_by_name(editable, "insert-text");
  if (digits.empty()) return;
  // Blocked so that the insertion below does not re-enter this handler; data must be the pointer
  // acceptDigits connected with, or the match finds nothing. Passing position on leaves the caret
  // after the digits really inserted.
  g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(onDigitsInsert), data);
  gtk_editable_insert_text(editable, digits.c_str(), static_cast<gint>(digits.size()), position);
  g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(onDigitsInsert), data);
}
}  // namespace

void acceptDigits(Gtk::Entry& entry) {
  g_signal_connect(entry.gobj(), "insert-text", G_CALLBACK(onDigitsInsert), nullptr);
}

FieldWithEndButton::FieldWithEndButton(Gtk::Entry& entry, IconCode icon, const Glib::ustring& tooltip,
                                       std::function<void()> onPressed)
    : entry_(entry) {
  constexpr int kButtonPx = 44, kInset = 4;
  icon_ = Gtk::make_managed<Icon>(icon, 20, ColorRole::subtleText);
  button_ = Gtk::make_managed<PanelIconButton>(icon, tooltip, std::move(onPressed), icon_);
  button_->set_halign(Gtk::ALIGN_END);
  button_->set_margin_end(kInset);
  set_direction(entry_.get_direction());
  button_->set_direction(entry_.get_direction());
  add(entry_);
  add_overlay(*button_);
  // The text stops short of the button.
  auto css = Gtk::CssProvider::create();
  // The padding side is chosen once, here, so the entry's direction must be final by now. The
  // width is 44 + 2 * 4 = 52 px, on the right for a left-to-right entry.
  const bool ltr = entry_.get_direction() == Gtk::TEXT_DIR_LTR;
  css->load_from_data(std::string("entry { padding-") + (ltr ? "right" : "left") + ": " +
                      std::to_string(kButtonPx + 2 * kInset) + "px; }");
  // One step above application priority, so this padding wins over a stylesheet at that level.
  entry_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// The tooltip doubles as the accessible name, so both change together with the icon.
void FieldWithEndButton::setButton(IconCode icon, const Glib::ustring& tooltip) {
  icon_->setIcon(icon);
  button_->set_tooltip_text(tooltip);
  button_->get_accessible()->set_name(tooltip);
}

// The field first, then its button, whatever their places on the line.
bool FieldWithEndButton::on_focus(Gtk::DirectionType direction) {
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) return Gtk::Overlay::on_focus(direction);
  std::array<Gtk::Widget*, 2> order{&entry_, button_};
  if (direction == Gtk::DIR_TAB_BACKWARD) std::swap(order[0], order[1]);
  Gtk::Widget* current = get_focus_child();
  bool reached = current == nullptr;
  // Children before the focused one are skipped, and the focused one is asked first in case it can
  // still move the focus inside itself. With the entry focused, Tab goes on to the button; with
  // the button focused, Tab ends in false, which lets the focus leave the field.
  for (Gtk::Widget* w : order) {
    if (!reached) {
      if (w != current) continue;
      reached = true;
    }
    if (w->child_focus(direction)) return true;
  }
  return false;
}

void setLeftToRight(Gtk::Widget& widget) {
  forEachDescendant(widget, [](Gtk::Widget& w) {
    w.set_direction(Gtk::TEXT_DIR_LTR);
    return WalkStep::into;
  });
}

}  // namespace talvero
