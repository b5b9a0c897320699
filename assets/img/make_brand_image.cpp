// Draws the brand images at build time, on a transparent background:
//   icon  the program's icon, a purple rounded square with the white mark;
//   logo  the product's logo, a brand-gradient disc with the mark inside an
//         open ring.
// Usage: make_brand_image icon|logo OUTPUT.png SIZE
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The mark: a bar with rounded ends over a stem that curves to the right,
// and a dot. The icon's mark is bolder than the logo's.
void drawMark(cairo_t* cr, double s, double stroke, double bar, double stemEnd, double dot) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, s * stroke);
  cairo_move_to(cr, s * (0.5 - bar), s * 0.35);
  cairo_line_to(cr, s * (0.5 + bar), s * 0.35);
  cairo_stroke(cr);
  cairo_move_to(cr, s * 0.50, s * 0.39);
  cairo_curve_to(cr, s * 0.50, s * 0.56, s * 0.51, s * 0.64, s * 0.60, s * stemEnd);
  cairo_stroke(cr);
  cairo_arc(cr, s * 0.375, s * 0.68, s * dot, 0, 2 * M_PI);
  cairo_fill(cr);
}

void drawIcon(cairo_t* cr, double s) {
  // Rounded square, #7F4DF6 to #6C35F2.
  const double m = s * 0.04, r = s * 0.22, w = s - 2 * m;
  cairo_new_sub_path(cr);
  cairo_arc(cr, m + w - r, m + r, r, -M_PI / 2, 0);
  cairo_arc(cr, m + w - r, m + w - r, r, 0, M_PI / 2);
  cairo_arc(cr, m + r, m + w - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, m + r, m + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, s, s);
  cairo_pattern_add_color_stop_rgb(fill, 0, 0x7f / 255.0, 0x4d / 255.0, 0xf6 / 255.0);
  cairo_pattern_add_color_stop_rgb(fill, 1, 0x6c / 255.0, 0x35 / 255.0, 0xf2 / 255.0);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  cairo_pattern_destroy(fill);
  drawMark(cr, s, 0.12, 0.20, 0.72, 0.06);
}

void drawLogo(cairo_t* cr, double s) {
  // Disc: #865CFF at the top right to #3C168F at the bottom left.
  cairo_pattern_t* fill = cairo_pattern_create_linear(s, 0, 0, s);
  cairo_pattern_add_color_stop_rgb(fill, 0, 0x86 / 255.0, 0x5c / 255.0, 0xff / 255.0);
  cairo_pattern_add_color_stop_rgb(fill, 0.55, 0x6c / 255.0, 0x35 / 255.0, 0xf2 / 255.0);
  cairo_pattern_add_color_stop_rgb(fill, 1, 0x3c / 255.0, 0x16 / 255.0, 0x8f / 255.0);
  cairo_arc(cr, s / 2, s / 2, s / 2, 0, 2 * M_PI);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  cairo_pattern_destroy(fill);

  // A soft highlight in the upper half.
  cairo_pattern_t* shine = cairo_pattern_create_radial(s * 0.35, s * 0.25, 0, s * 0.35, s * 0.25, s * 0.55);
  cairo_pattern_add_color_stop_rgba(shine, 0, 1, 1, 1, 0.22);
  cairo_pattern_add_color_stop_rgba(shine, 1, 1, 1, 1, 0);
  cairo_arc(cr, s / 2, s / 2, s / 2, 0, 2 * M_PI);
  cairo_set_source(cr, shine);
  cairo_fill(cr);
  cairo_pattern_destroy(shine);

  // Open ring, from the lower left round to the lower right.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
  cairo_set_line_width(cr, s * 0.035);
  cairo_arc(cr, s / 2, s / 2, s * 0.36, M_PI * 0.80, M_PI * 2.20);
  cairo_stroke(cr);
  drawMark(cr, s, 0.085, 0.16, 0.68, 0.045);
}

}  // namespace

int main(int argc, char** argv) {
  const bool icon = argc == 4 && std::strcmp(argv[1], "icon") == 0;
  const bool logo = argc == 4 && std::strcmp(argv[1], "logo") == 0;
  const int size = argc == 4 ? std::atoi(argv[3]) : 0;
  if ((!icon && !logo) || size < 16 || size > 4096) {
    std::fprintf(stderr, "usage: %s icon|logo OUTPUT.png SIZE\n", argv[0]);
    return 2;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  if (icon) {
    drawIcon(cr, size);
  } else {
    drawLogo(cr, size);
  }
  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "%s: %s\n", argv[2], cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
