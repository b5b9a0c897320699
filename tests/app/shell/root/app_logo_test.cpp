// The logo keeps only a reduced copy of its image: it must still draw like
// the file's full image drawn straight into the square, at every size and
// window scale, also after a larger size made it read the file again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/shell/root/app_logo.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

constexpr int kCanvas = 160;

Cairo::RefPtr<Cairo::ImageSurface> canvas(double deviceScale) {
  const int side = static_cast<int>(std::ceil(kCanvas * deviceScale));
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, side, side);
  cairo_surface_set_device_scale(surface->cobj(), deviceScale, deviceScale);
  return surface;
}

// How the square looked when the full image was drawn into it directly.
Cairo::RefPtr<Cairo::ImageSurface> fromFullImage(const Glib::RefPtr<Gdk::Pixbuf>& full, double x, double y,
                                                 double size, double deviceScale) {
  auto surface = canvas(deviceScale);
  auto cr = Cairo::Context::create(surface);
  const double scale = size / full->get_width();
  cr->translate(x, y);
  cr->scale(scale, scale);
  Gdk::Cairo::set_source_pixbuf(cr, full, 0, 0);
  cairo_pattern_set_filter(cr->get_source()->cobj(), CAIRO_FILTER_GOOD);
  cr->paint();
  return surface;
}

// The mean difference of the channels that either surface drew, 0-255.
double meanDifference(const Cairo::RefPtr<Cairo::ImageSurface>& a, const Cairo::RefPtr<Cairo::ImageSurface>& b) {
  a->flush();
  b->flush();
  double sum = 0;
  long n = 0;
  for (int row = 0; row < a->get_height(); ++row) {
    const unsigned char* pa = a->get_data() + row * a->get_stride();
    const unsigned char* pb = b->get_data() + row * b->get_stride();
    for (int i = 0; i < a->get_width() * 4; ++i) {
      if (pa[i] || pb[i]) { sum += std::abs(pa[i] - pb[i]); ++n; }
    }
  }
  return n ? sum / n : 0;
}

// The image resampled at its best (gdk-pixbuf's "hyper" filter) to the
// square's size in device pixels, then drawn into it.
Cairo::RefPtr<Cairo::ImageSurface> resampledAtBest(const Glib::RefPtr<Gdk::Pixbuf>& full, double x, double y,
                                                   double size, double deviceScale) {
  const int pixels = static_cast<int>(std::lround(size * deviceScale));
  auto surface = canvas(deviceScale);
  auto cr = Cairo::Context::create(surface);
  cr->translate(x, y);
  cr->scale(size / pixels, size / pixels);
  Gdk::Cairo::set_source_pixbuf(cr, full->scale_simple(pixels, pixels, Gdk::INTERP_HYPER), 0, 0);
  cr->paint();
  return surface;
}

class AppLogoTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { uitest::initUi(); }
};

TEST_F(AppLogoTest, AReducedCopyDrawsLikeTheFullImage) {
  const char* bundle = g_getenv("TALVERO_BUNDLE_DIR");
  ASSERT_NE(bundle, nullptr);
  const std::string path = std::string(bundle) + "/data/logo.png";
  setAppLogoPathForTests(path);
  const auto full = Gdk::Pixbuf::create_from_file(path);
  ASSERT_GT(full->get_width(), 128);
  struct Case {
    const char* name;
    double size;
    double deviceScale;
  } cases[] = {
      // The copy only grows: a small size on a dense screen first, then the
      // order of a run (the splash's pulse, then smaller ones).
      {"the login card at scale 3", 34, 3},
      {"the splash", 108, 1},
      {"the splash's pulse, a fractional size", 113.4, 1},
      {"the login card", 34, 1},
      {"the title bar", 22, 1},
      {"the login card at scale 2", 34, 2},
      {"the splash at scale 2, a larger copy", 108, 2},
      {"the title bar at scale 1.5", 22, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double x = 7.5, y = 12.25;
    auto drawn = canvas(c.deviceScale);
    paintAppLogo(Cairo::Context::create(drawn), x, y, c.size);
    const auto straight = fromFullImage(full, x, y, c.size, c.deviceScale);
    const auto best = resampledAtBest(full, x, y, c.size, c.deviceScale);
    // Mean differences of the drawn channels, 0-255.
    EXPECT_LE(meanDifference(drawn, straight), 4.0);
    EXPECT_LE(meanDifference(drawn, best), meanDifference(straight, best) + 0.25);
  }
}

TEST_F(AppLogoTest, AMissingFileDrawsTheBrandDisc) {
  setAppLogoPathForTests("/nonexistent/logo.png");
  auto drawn = canvas(1);
  paintAppLogo(Cairo::Context::create(drawn), 0, 0, 40);
  drawn->flush();
  // The disc's centre is opaque, its corner empty.
  const unsigned char* centre = drawn->get_data() + 20 * drawn->get_stride() + 20 * 4;
  const unsigned char* corner = drawn->get_data();
  EXPECT_EQ(centre[3], 255);
  EXPECT_EQ(corner[3], 0);
}

}  // namespace
}  // namespace talvero
