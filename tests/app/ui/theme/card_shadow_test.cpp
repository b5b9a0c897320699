// Cards' shadows painted from the cache against the toolkit's own box-shadow
// of the same box, pixel by pixel, and which shadow a card gets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/card_shadow.h"
#include "app/ui/theme/palette.h"
#include "app/ui/theme/theme_install.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

// The room must exceed a shadow's offset plus its blur; otherwise both images are clipped at the
// edge and the comparison misses the outer part.
constexpr int kRoom = 80;  // around the box, for the shadow

// The surface is the box plus kRoom on all four sides, so a 640 by 180 box gets 800 by 340 pixels.
// It starts fully transparent, so alpha found later was painted. The caller must destroy it.
cairo_surface_t* canvas(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width + 2 * kRoom, height + 2 * kRoom);
  return s;
}

// The toolkit's rendering of a transparent box with that shadow and radius.
cairo_surface_t* toolkitShadow(const Shadow& shadow, int radius, int width, int height) {
  GtkCssProvider* provider = gtk_css_provider_new();
  // With background and border off, the shadow is the one thing left for the toolkit to paint.
  const std::string css = ".reference-box { background: none; border: none; border-radius: " + std::to_string(radius) +
                          "px; box-shadow: " + shadow.css() + "; }";
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  GtkStyleContext* context = gtk_style_context_new();
  // There is no real widget here, so the context gets a made-up path of one box node; its class is
  // what the rule above matches.
  GtkWidgetPath* path = gtk_widget_path_new();
  gtk_widget_path_append_type(path, GTK_TYPE_BOX);
  gtk_widget_path_iter_add_class(path, 0, "reference-box");
  gtk_style_context_set_path(context, path);
  gtk_widget_path_unref(path);
  // The highest priority keeps the theme's own rules for boxes from altering the reference.
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider), G_MAXUINT);
  cairo_surface_t* s = canvas(width, height);
  cairo_t* cr = cairo_create(s);
  gtk_render_background(context, cr, kRoom, kRoom, width, height);
  cairo_destroy(cr);
  g_object_unref(context);
  g_object_unref(provider);
  return s;
}

cairo_surface_t* cachedShadow(const Shadow& shadow, int radius, int width, int height) {
  cairo_surface_t* s = canvas(width, height);
  cairo_t* cr = cairo_create(s);
  // The painter takes a size but no position, so the origin moves to where toolkitShadow draws its
  // box. Without this the two images would be shifted by 80 pixels.
  cairo_translate(cr, kRoom, kRoom);
  paintCachedBoxShadow(cr, shadow, radius, width, height);
  cairo_destroy(cr);
  return s;
}

// The largest difference of one channel over the two images.
int largestDifference(cairo_surface_t* a, cairo_surface_t* b) {
  // Cairo may hold back drawing, so both surfaces are flushed before their bytes are read
  // directly.
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  // Size and stride come from the first image alone, so both must have been made for the same box
  // size.
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  const int stride = cairo_image_surface_get_stride(a);
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  int worst = 0;
  for (int y = 0; y < h; ++y) {
    // Each pixel is four bytes, one per channel, so an 800 pixel row is 3200 bytes. The bytes
    // widen to int before the subtraction, which lets the difference go negative.
    for (int x = 0; x < 4 * w; ++x) worst = std::max(worst, std::abs(pa[y * stride + x] - pb[y * stride + x]));
  }
  return worst;
}

int alphaSum(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* p = cairo_image_surface_get_data(s);
  int sum = 0;
  for (int y = 0; y < h; ++y) {
    // ARGB32 is stored in native byte order, so on a little-endian machine alpha is the fourth
    // byte, offset 3. The largest case sums at most 800 * 340 * 255, about 69 million, which fits
    // an int.
    for (int x = 0; x < w; ++x) sum += p[y * stride + 4 * x + 3];
  }
  return sum;
}

TEST(CardShadow, MatchesTheToolkitsBoxShadow) {
  struct Case {
    const char* name;
    Shadow shadow;
    int radius, width, height;
  };
  // The sizes matter relative to the radius. At 60 by 40 with radius 22, two corners need 44
  // pixels of the 40 in height, so CSS shrinks the radius to 20 and the cached painting has to
  // agree.
  const Case cases[] = {
      {"card light, wide", paletteFor(Brightness::light).cardShadow, 22, 640, 180},
      {"card dark, tall", paletteFor(Brightness::dark).cardShadow, 16, 220, 400},
      {"brand glow", brandCardGlow, 28, 600, 120},
      {"primary button glow", brandGlow, 14, 240, 48},
      {"raised", paletteFor(Brightness::light).raisedShadow, 18, 300, 300},
      {"smaller than the corners", paletteFor(Brightness::light).cardShadow, 22, 60, 40},
      {"square corners", paletteFor(Brightness::dark).raisedShadow, 0, 500, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cairo_surface_t* expected = toolkitShadow(c.shadow, c.radius, c.width, c.height);
    cairo_surface_t* actual = cachedShadow(c.shadow, c.radius, c.width, c.height);
    // Two empty images would also match, so the reference must have painted something first.
    EXPECT_GT(alphaSum(expected), 0);
    // Two levels out of 255 leave room for rounding between the two renderers, but not for a
    // different shape.
    EXPECT_LE(largestDifference(expected, actual), 2);
    // Painted again from the cache: the same.
    cairo_surface_t* again = cachedShadow(c.shadow, c.radius, c.width, c.height);
    EXPECT_EQ(largestDifference(actual, again), 0);
    for (cairo_surface_t* s : {expected, actual, again}) cairo_surface_destroy(s);
  }
}

TEST(CardShadow, EachCardGetsTheShadowOfItsRules) {
  uitest::initUi();
  struct Case {
    const char* name;
    std::vector<const char*> classes;
    Brightness brightness;
    // Empty when the card must get no shadow at all.
    std::optional<Shadow> shadow;
  };
  const PaletteRoles& light = paletteFor(Brightness::light);
  const PaletteRoles& dark = paletteFor(Brightness::dark);
  // The soft class drops the default shadow, a shadow class picks another one even on a soft card,
  // and without panel-card neither counts.
  const Case cases[] = {
      {"plain", {"panel-card"}, Brightness::light, light.cardShadow},
      {"plain, dark", {"panel-card"}, Brightness::dark, dark.cardShadow},
      {"brand", {"panel-card", "brand"}, Brightness::light, brandCardGlow},
      {"soft", {"panel-card", "soft"}, Brightness::light, std::nullopt},
      {"raised", {"panel-card", "shadow-raisedShadow"}, Brightness::dark, dark.raisedShadow},
      {"raised soft", {"panel-card", "soft", "shadow-raisedShadow"}, Brightness::light, light.raisedShadow},
      {"no card", {"shadow-raisedShadow"}, Brightness::light, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gtk::Window window;
    Gtk::Box card;
    for (const char* name : c.classes) card.get_style_context()->add_class(name);
    window.add(card);
    // The brightness is a class on the window, so the card has to be inside it before its shadow
    // is looked up.
    applyThemeClass(window, c.brightness);
    EXPECT_EQ(cardShadowFor(GTK_WIDGET(card.gobj())), c.shadow);
  }
}

// A card in a window, on screen: dark pixels below it where its shadow falls.
TEST(CardShadow, ACardOnScreenCastsItsShadow) {
  uitest::initUi();
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
    Gtk::Window window;
    applyThemeClass(window, brightness);
    Gtk::Box page;
    page.get_style_context()->add_class("page-background");
    Gtk::Box card;
    card.get_style_context()->add_class("panel-card");
    card.set_size_request(200, 80);
    card.set_halign(Gtk::ALIGN_CENTER);
    card.set_valign(Gtk::ALIGN_START);
    card.set_margin_top(30);
    page.pack_start(card, true, true);
    window.add(page);
    window.set_default_size(400, 220);
    window.show_all();
    const std::string png = uitest::screenshot(window, std::string("card_shadow_") +
                                                           (brightness == Brightness::dark ? "dark" : "light"));
    const auto a = card.get_allocation();
    // Halfway across the card and 6 pixels under its bottom edge. With just the sizes asked for
    // above, the card covers y 30 to 110 and this reads (200, 116).
    const Color below = uitest::pixelAt(png, a.get_x() + a.get_width() / 2, a.get_y() + a.get_height() + 6);
    const Color away = uitest::pixelAt(png, 5, 215);
    // The sum of channels works in both brightnesses: the light page adds up to 743 and the dark
    // one only to 62, and the shadow must go below that.
    EXPECT_LT(below.r + below.g + below.b, away.r + away.g + away.b);
  }
}

}  // namespace
}  // namespace talvero
