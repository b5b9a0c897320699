// The splash: the pulsing logo, the product name in its gradient, a progress
// ring and an optional message.
#pragma once

#include <gtkmm.h>

#include <optional>

#include "app/ui/kit/kit_base.h"

namespace talvero {

// The logo in its glowing circle, scaled by the pulse.
class PulsingLogo : public Gtk::DrawingArea {
 public:
  static constexpr int kLogoSize = 108;
  // Room around the logo for the glow.
  static constexpr int kGlowRoom = 40;
  PulsingLogo();
  double lastScale() const { return lastScale_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  gint64 start_ = 0;
  FrameTick tick_;
  double lastScale_ = 0.92;
};

// The product name painted through the brand gradient of the current palette.
class GradientName : public Gtk::DrawingArea {
 public:
  GradientName(const Glib::ustring& text, double size, int weight);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Pango::Layout> layout();
  Glib::ustring text_;
  double size_;
  int weight_;
};

class SplashScreen : public Gtk::Box {
 public:
  explicit SplashScreen(std::optional<Glib::ustring> message = std::nullopt);
  const std::optional<Glib::ustring>& message() const { return message_; }
  PulsingLogo& logo() { return logo_; }

 private:
  std::optional<Glib::ustring> message_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
  PulsingLogo logo_;
};

}  // namespace talvero
