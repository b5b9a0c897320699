/*
 * Paints the logo and the product name by hand and stacks them with a progress ring in a centred
 * column. While PulsingLogo is mapped, its tick only asks for redraws; the draw works out the
 * pulse from the monotonic clock, so late or skipped frames do not slow the animation.
 * GradientName measures its text once for the size request, then lays it out again at each draw
 * and picks its colours by the palette of that moment.
 */
#include "app/shell/root/splash_screen.h"

#include <cmath>

#include "app/ui/kit/style_classes.h"
#include "app/ui/kit/kit_base.h"
#include "app/shell/root/app_logo.h"
#include "app/shell/root/root_rules.h"
#include "app/shell/root/root_texts.h"
#include "app/ui/theme/palette.h"

namespace talvero {

PulsingLogo::PulsingLogo() {
  set_size_request(kLogoSize + 2 * kGlowRoom, kLogoSize + 2 * kGlowRoom);
  set_halign(Gtk::ALIGN_CENTER);
}

void PulsingLogo::on_map() {
  Gtk::DrawingArea::on_map();
  // Set once, so a later mapping goes on with the same clock instead of restarting the pulse; time
  // spent hidden counts as elapsed.
  if (!start_) start_ = g_get_monotonic_time();
  if (!tick_.running()) {
    tick_.start(*this, [this] {
      queue_draw();
      return true;
    });
  }
}

void PulsingLogo::on_unmap() {
  // An unmapped logo needs no frames; on_map starts the tick again.
  tick_.stop();
  Gtk::DrawingArea::on_unmap();
}

bool PulsingLogo::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The clock counts microseconds and the pulse takes milliseconds.
  const double elapsed = start_ ? (g_get_monotonic_time() - start_) / 1000.0 : 0;
  const SplashPulse pulse = splashPulseAt(elapsed);
  lastScale_ = pulse.scale;
  const double w = get_allocated_width(), h = get_allocated_height();
  const double cx = w / 2, cy = h / 2;
  const double size = kLogoSize * pulse.scale;
  const double radius = size / 2;

  // The circle's glow: #6C35F2, spread 2, fading over the blur.
  const double inner = radius + 2 - pulse.shadowBlur / 2;
  // With t at 1 the size is 108 * 1.04 = 112.32, so outer is 56.16 + 2 + 25 = 83.16. That fits the
  // 94 from the centre to the edge of the requested 188; a wider blur or scale may need more
  // kGlowRoom.
  const double outer = radius + 2 + pulse.shadowBlur / 2;
  auto glow = Cairo::RadialGradient::create(cx, cy, std::max(0.0, inner), cx, cy, outer);
  const Color c = kBrandPrimary;
  glow->add_color_stop_rgba(0, c.r / 255.0, c.g / 255.0, c.b / 255.0, pulse.shadowOpacity);
  glow->add_color_stop_rgba(1, c.r / 255.0, c.g / 255.0, c.b / 255.0, 0);
  cr->set_source(glow);
  cr->arc(cx, cy, outer, 0, 2 * M_PI);
  cr->fill();

  cr->save();
  // Cuts the square image to the circle; the restore below lifts the clip again.
  cr->arc(cx, cy, radius, 0, 2 * M_PI);
  cr->clip();
  paintAppLogo(cr, cx - radius, cy - radius, size);
  cr->restore();
  return true;
}

GradientName::GradientName(const Glib::ustring& text, double size, int weight)
    : text_(text), size_(size), weight_(weight) {
  int w = 0, h = 0;
  layout()->get_pixel_size(w, h);
  // The 4 spare pixels leave 2 on each side, as on_draw centres the text.
  set_size_request(w + 4, h);
  set_halign(Gtk::ALIGN_CENTER);
}

Glib::RefPtr<Pango::Layout> GradientName::layout() {
  auto layout = create_pango_layout(text_);
  Pango::FontDescription font("Vazirmatn");
  // An absolute size is in pixels rather than points, so the font resolution does not change it.
  font.set_absolute_size(size_ * PANGO_SCALE);
  font.set_weight(Pango::Weight(weight_));
  layout->set_font_description(font);
  return layout;
}

bool GradientName::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto text = layout();
  int tw = 0, th = 0;
  text->get_pixel_size(tw, th);
  const double w = get_allocated_width(), h = get_allocated_height();
  const double x = (w - tw) / 2.0, y = (h - th) / 2.0;
  // Top right to bottom left over the text's box.
  auto gradient = Cairo::LinearGradient::create(x + tw, y, x, y + th);
  // Splits 0xRRGGBB into channels: 0x6C35F2 gives 108, 53 and 242, each divided by 255.
  auto stop = [&](double at, std::uint32_t rgb) {
    gradient->add_color_stop_rgb(at, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
  };
  if (AppPalette::current().isDark) {
    stop(0, 0x9D7BFF);
    stop(1, 0xD8CBFF);
  } else {
    stop(0, 0x3C168F);
    stop(0.55, 0x6C35F2);
    stop(1, 0x865CFF);
  }
  // The layout is added as a path starting at this point, so the fill shows the gradient only
  // inside the letters.
  cr->move_to(x, y);
  text->add_to_cairo_context(cr);
  cr->set_source(gradient);
  cr->fill();
  return true;
}

SplashScreen::SplashScreen(std::optional<Glib::ustring> message) : message_(std::move(message)) {
  style::pageBackground(*this);
  set_orientation(Gtk::ORIENTATION_VERTICAL);
  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.set_halign(Gtk::ALIGN_CENTER);
  column_.set_vexpand(true);

  column_.pack_start(logo_, false, false);
  auto* name = Gtk::make_managed<GradientName>(root_text::kProductName, 26, 900);
  // 26 below the logo, less the glow's room.
  name->set_margin_top(std::max(0, 26 - PulsingLogo::kGlowRoom));
  column_.pack_start(*name, false, false);
  auto* ring = Gtk::make_managed<ProgressRing>(26, 2.4, true);
  ring->set_margin_top(18);
  column_.pack_start(*ring, false, false);
  if (message_) {
    auto* text = makeText(*message_, textStyle(TextRole::caption).in(ColorRole::mutedText).centered());
    text->set_margin_top(14);
    column_.pack_start(*text, false, false);
  }
  pack_start(column_, true, true);
  show_all();
}

}  // namespace talvero
