#include "app/ui/theme/card_shadow.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>

#include "app/ui/theme/app_theme.h"

namespace talvero {

namespace {

bool hasClass(GtkWidget* widget, const char* name) {
  return widget && gtk_style_context_has_class(gtk_widget_get_style_context(widget), name);
}

// How far a shadow can reach beyond its box (the toolkit's blur spans about
// 1.4 times the blur length each way).
int reachOf(const Shadow& shadow) { return 2 * shadow.blur + std::max(std::abs(shadow.dx), std::abs(shadow.dy)) + 2; }

// The toolkit's own rendering of the shadow around a transparent box of
// that size at (reach, reach) of a surface `reach` wider on every side.
cairo_surface_t* renderShadow(const Shadow& shadow, int radius, int width, int height, int scale) {
  static GtkCssProvider* provider = nullptr;
  static std::string loaded;
  const std::string css = ".talvero-shadow-probe { background: none; border: none; border-radius: " +
                          std::to_string(radius) + "px; box-shadow: " + shadow.css() + "; }";
  if (!provider) provider = gtk_css_provider_new();
  if (css != loaded) {
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    loaded = css;
  }
  GtkStyleContext* context = gtk_style_context_new();
  GtkWidgetPath* path = gtk_widget_path_new();
  gtk_widget_path_append_type(path, GTK_TYPE_BOX);
  gtk_widget_path_iter_add_class(path, 0, "talvero-shadow-probe");
  gtk_style_context_set_path(context, path);
  gtk_widget_path_unref(path);
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider), G_MAXUINT);
  const int reach = reachOf(shadow);
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, (width + 2 * reach) * scale, (height + 2 * reach) * scale);
  cairo_surface_set_device_scale(image, scale, scale);
  cairo_t* cr = cairo_create(image);
  gtk_render_background(context, cr, reach, reach, width, height);
  cairo_destroy(cr);
  g_object_unref(context);
  return image;
}

struct Key {
  std::string shadow;
  int radius, width, height, scale;
  bool operator<(const Key& o) const {
    return std::tie(shadow, radius, width, height, scale) < std::tie(o.shadow, o.radius, o.width, o.height, o.scale);
  }
};

cairo_surface_t* cached(const Shadow& shadow, int radius, int width, int height, int scale) {
  static auto* cache = new std::map<Key, cairo_surface_t*>();
  Key key{shadow.css(), radius, width, height, scale};
  auto it = cache->find(key);
  if (it != cache->end()) return it->second;
  if (cache->size() >= 64) {
    for (auto& [k, surface] : *cache) cairo_surface_destroy(surface);
    cache->clear();
  }
  cairo_surface_t* surface = renderShadow(shadow, radius, width, height, scale);
  cache->emplace(key, surface);
  return surface;
}

// Copies the image's area (sx, sy, sw, sh) onto (dx, dy, dw, dh), stretched.
void blit(cairo_t* cr, cairo_surface_t* image, double sx, double sy, double sw, double sh, double dx, double dy,
          double dw, double dh) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, dw / sw, dh / sh);
  cairo_set_source_surface(cr, image, -sx, -sy);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Connected before the widget's own drawing (the signal runs its class
// handler last): the shadow goes under the card.
gboolean paintCardShadow(GtkWidget* widget, cairo_t* cr, gpointer) {
  const std::optional<Shadow> shadow = cardShadowFor(widget);
  if (!shadow) return FALSE;
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  int radius = 0;
  gtk_style_context_get(context, gtk_style_context_get_state(context), GTK_STYLE_PROPERTY_BORDER_RADIUS, &radius,
                        nullptr);
  GtkBorder margin{};
  gtk_style_context_get_margin(context, gtk_style_context_get_state(context), &margin);
  const int width = gtk_widget_get_allocated_width(widget) - margin.left - margin.right;
  const int height = gtk_widget_get_allocated_height(widget) - margin.top - margin.bottom;
  if (width <= 0 || height <= 0) return FALSE;
  cairo_save(cr);
  cairo_translate(cr, margin.left, margin.top);
  paintCachedBoxShadow(cr, *shadow, radius, width, height);
  cairo_restore(cr);
  return FALSE;
}

// Every card and primary button gets the painter when it is first mapped.
gboolean onMap(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  static const char* kKey = "talvero-card-shadow";
  auto* widget = GTK_WIDGET(g_value_get_object(&params[0]));
  const bool painted = hasClass(widget, "panel-card") || (GTK_IS_BUTTON(widget) && hasClass(widget, "panel-button"));
  if (!painted || g_object_get_data(G_OBJECT(widget), kKey)) return TRUE;
  g_object_set_data(G_OBJECT(widget), kKey, GINT_TO_POINTER(1));
  g_signal_connect(widget, "draw", G_CALLBACK(paintCardShadow), nullptr);
  return TRUE;
}

}  // namespace

std::optional<Shadow> cardShadowFor(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget) && hasClass(widget, "panel-button") && hasClass(widget, "primary")) {
    // The primary button's glow, which a disabled one has not.
    if (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_INSENSITIVE) return std::nullopt;
    return brandGlow;
  }
  if (!hasClass(widget, "panel-card")) return std::nullopt;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  const PaletteRoles& p = paletteFor(hasClass(top, themeClass(Brightness::dark)) ? Brightness::dark : Brightness::light);
  const bool soft = hasClass(widget, "soft");
  const bool brand = hasClass(widget, "brand");
  // As the stylesheet's rules stand: a card inside a focused press button
  // (while the window shows keyboard focus) keeps its plain shadow under
  // the ring; else the shadow role wins over the variants.
  GtkWidget* parent = gtk_widget_get_parent(widget);
  const bool focusedPress = parent && hasClass(parent, "card-press") && gtk_widget_has_focus(parent) &&
                            hasClass(top, kFocusVisibleClass);
  if (!focusedPress && hasClass(widget, "shadow-raisedShadow")) return p.raisedShadow;
  if (soft) return std::nullopt;
  if (brand) return brandCardGlow;
  return p.cardShadow;
}

void paintCachedBoxShadow(cairo_t* cr, const Shadow& shadow, int radius, int width, int height) {
  const int reach = reachOf(shadow);
  // The corners' part of each side: the rounding, the blur and the offset.
  const int corner = radius + reach;
  int scale = 1;
  cairo_surface_t* target = cairo_get_target(cr);
  double xs = 1, ys = 1;
  cairo_surface_get_device_scale(target, &xs, &ys);
  scale = std::max(1, static_cast<int>(xs + 0.5));
  if (width < 2 * corner + 1 || height < 2 * corner + 1) {
    // Too small to have straight middles: the whole image at its size.
    cairo_surface_t* image = cached(shadow, radius, width, height, scale);
    cairo_set_source_surface(cr, image, -reach, -reach);
    cairo_paint(cr);
    return;
  }
  const int size = 2 * corner + 1;
  cairo_surface_t* image = cached(shadow, radius, size, size, scale);
  const double full = size + 2 * reach;  // the image's side
  const double edge = reach + corner;    // from the image's edge to its middle row or column
  const double W = width + 2 * reach, H = height + 2 * reach;
  cairo_save(cr);
  cairo_translate(cr, -reach, -reach);
  // Corners.
  blit(cr, image, 0, 0, edge, edge, 0, 0, edge, edge);
  blit(cr, image, full - edge, 0, edge, edge, W - edge, 0, edge, edge);
  blit(cr, image, 0, full - edge, edge, edge, 0, H - edge, edge, edge);
  blit(cr, image, full - edge, full - edge, edge, edge, W - edge, H - edge, edge, edge);
  // Sides: the middle row or column stretched.
  blit(cr, image, edge, 0, 1, edge, edge, 0, W - 2 * edge, edge);
  blit(cr, image, edge, full - edge, 1, edge, edge, H - edge, W - 2 * edge, edge);
  blit(cr, image, 0, edge, edge, 1, 0, edge, edge, H - 2 * edge);
  blit(cr, image, full - edge, edge, edge, 1, W - edge, edge, edge, H - 2 * edge);
  cairo_restore(cr);
}

void installCardShadows() {
  static bool done = false;
  if (done) return;
  done = true;
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, onMap, nullptr, nullptr);
}

}  // namespace talvero
