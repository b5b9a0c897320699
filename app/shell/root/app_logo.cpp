#include "app/shell/root/app_logo.h"

#include <algorithm>
#include <cmath>

#include "app/ui/theme/palette.h"

namespace talvero {

namespace {

std::string& logoPathOverride() {
  static auto* path = new std::string();
  return *path;
}

// The image reduced once to the smallest power-of-two width of at least
// twice `pixels` (at most the file's own), kept for later draws: the file's
// full size (512 px, 1 MB decoded) is far more than any place draws, and
// from twice the size the last reduction looks like one from the full image.
// A larger request reads the file again; a file that fails is not read again.
Cairo::RefPtr<Cairo::ImageSurface> logoImage(int pixels) {
  static Cairo::RefPtr<Cairo::ImageSurface> image;
  static std::string loadedFrom;
  static int fileWidth = 0;
  static bool tried = false;
  const std::string path = appLogoPath();
  if (!tried || loadedFrom != path) {
    tried = false;
    loadedFrom = path;
    image.clear();
    fileWidth = 0;
  }
  int wanted = 1;
  while (wanted < 2 * pixels) wanted *= 2;
  if (tried && (!image || image->get_width() >= std::min(wanted, fileWidth))) return image;
  tried = true;
  Glib::RefPtr<Gdk::Pixbuf> full;
  try {
    if (!path.empty()) full = Gdk::Pixbuf::create_from_file(path);
  } catch (const Glib::Error&) {
    full.reset();
  }
  if (!full || full->get_width() <= 0) {
    image.clear();
    return image;
  }
  fileWidth = full->get_width();
  const int width = std::min(wanted, fileWidth);
  const double scale = static_cast<double>(width) / fileWidth;
  const int height = std::max(1, static_cast<int>(std::lround(full->get_height() * scale)));
  auto reduced = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(reduced);
  cr->scale(scale, scale);
  Gdk::Cairo::set_source_pixbuf(cr, full, 0, 0);
  cairo_pattern_set_filter(cr->get_source()->cobj(), CAIRO_FILTER_GOOD);
  cr->paint();
  image = reduced;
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
  // The square's size in device pixels (the window's scale, any transform).
  double dx = size, dy = 0;
  cr->user_to_device_distance(dx, dy);
  const int pixels = static_cast<int>(std::ceil(std::hypot(dx, dy)));
  if (auto image = logoImage(pixels); image && image->get_width() > 0) {
    const double scale = size / image->get_width();
    cr->translate(x, y);
    cr->scale(scale, scale);
    cr->set_source(image, 0, 0);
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
