/*
 * Finds the font folder next to the running executable, registers its files with fontconfig, and
 * converts design pixels to Pango units. A folder set through the override wins over the computed
 * one, so it must be set before bundleFontsDir runs, also where that is registerBundleFonts'
 * default argument.
 */
#include "app/ui/theme/fonts.h"

#include <fontconfig/fontconfig.h>
#include <gdk/gdk.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <memory>

namespace talvero {

namespace {
std::string& fontsDirOverride() {
  static auto* dir = new std::string();
  return *dir;
}
}  // namespace

void setBundleFontsDirForTests(const std::string& dir) { fontsDirOverride() = dir; }

std::string bundleFontsDir() {
  if (!fontsDirOverride().empty()) return fontsDirOverride();
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  // The empty path makes registerBundleFonts return 0.
  if (!exe) return {};
  gchar* dir = g_path_get_dirname(exe);
  gchar* fonts = g_build_filename(dir, "data", "fonts", nullptr);
  std::string out = fonts;
  g_free(fonts);
  g_free(dir);
  g_free(exe);
  return out;
}

int registerBundleFonts(const std::string& dir) {
  if (dir.empty()) return 0;
  GDir* folder = g_dir_open(dir.c_str(), 0, nullptr);
  if (!folder) return 0;
  FcConfig* config = FcConfigGetCurrent();
  int added = 0;
  while (const gchar* name = g_dir_read_name(folder)) {
    // The match is case-sensitive: "A.TTF" is skipped.
    if (!g_str_has_suffix(name, ".ttf") && !g_str_has_suffix(name, ".otf")) continue;
    gchar* path = g_build_filename(dir.c_str(), name, nullptr);
    if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path))) ++added;
    g_free(path);
  }
  g_dir_close(folder);
  PangoFontMap* map = pango_cairo_font_map_get_default();
  // Pango keeps cached font data, so a map already in use could miss the new files without this.
  if (added > 0 && PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  return added;
}

// 16 px * 72 / 96 = 12 points, times 1024 = 12288; the 0.5 rounds to nearest.
int textPoints(double px) { return static_cast<int>(px * 72.0 / 96.0 * PANGO_SCALE + 0.5); }

double desktopTextScale() {
  GdkScreen* screen = gdk_screen_get_default();
  // GDK also reports -1 when no resolution is set; 120 dpi gives 1.25.
  const double dpi = screen ? gdk_screen_get_resolution(screen) : -1.0;
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

}  // namespace talvero
