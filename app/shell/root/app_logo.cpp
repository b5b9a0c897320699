#include "app/shell/root/app_logo.h"

#include <cmath>

#include "app/ui/theme/palette.h"

namespace talvero {

namespace {

std::string& logoPathOverride() {
  static auto* path = new std::string();
  return *path;
}

// The decoded image, loaded once per path.
Glib::RefPtr<Gdk::Pixbuf> logoImage() {
  static Glib::RefPtr<Gdk::Pixbuf> image;
  static std::string loadedFrom;
  static bool tried = false;
  const std::string path = appLogoPath();
  if (!tried || loadedFrom != path) {
    tried = true;
    loadedFrom = path;
    image.reset();
    try {
      if (!path.empty()) image = Gdk::Pixbuf::create_from_file(path);
    } catch (const Glib::Error&) {
      image.reset();
    }
  }
  return image;
}

}  // namespace

void setAppLogoPathForTests(const std::string& path) { logoPathOverride() = path; }

std::string appLogoPath() {
  if (!logoPathOverride().empty()) return logoPathOverride();
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return {};
  gchar* dir = g_path_get_dirname(exe);
  gchar* path = g_build_filename(dir, "data", "logo.png", nullptr);
  std::string out = path;
  g_free(path);
  g_free(dir);
  g_free(exe);
  return out;
}

void paintAppLogo(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double size) {
  cr->save();
  if (auto image = logoImage(); image && image->get_width() > 0) {
    const double scale = size / image->get_width();
    cr->translate(x, y);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, image, 0, 0);
    auto pattern = cr->get_source();
    cairo_pattern_set_filter(pattern->cobj(), CAIRO_FILTER_GOOD);
    cr->paint();
  } else {
    const Color c = kBrandPrimary;
    cr->set_source_rgb(c.r / 255.0, c.g / 255.0, c.b / 255.0);
    cr->arc(x + size / 2, y + size / 2, size / 2, 0, 2 * M_PI);
    cr->fill();
  }
  cr->restore();
}

AppLogo::AppLogo(int size) : size_(size) {
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

bool AppLogo::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  paintAppLogo(cr, (w - size_) / 2.0, (h - size_) / 2.0, size_);
  return true;
}

}  // namespace talvero
