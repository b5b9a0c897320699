// Draws the program's icon: a purple rounded square with a white mark.
// Usage: make_app_icon OUTPUT.png [SIZE]
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png [SIZE]\n", argv[0]);
    return 2;
  }
  const int size = argc > 2 ? std::atoi(argv[2]) : 256;
  const double s = size;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);

  // Rounded square, #6C35F2.
  const double m = s * 0.04, r = s * 0.22, w = s - 2 * m;
  cairo_new_sub_path(cr);
  // Angles grow clockwise because y points down. Cairo joins each quarter arc to the previous one
  // with a straight line, which makes the sides. At size 256 the margin is 10.24, the radius 56.32
  // and the width 235.52, so this centre is (189.44, 66.56).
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
  // The context holds its own reference to the pattern, so this drops only ours.
  cairo_pattern_destroy(fill);

  // A stylised "T": a bar with rounded ends over a stem, and a small dot.
  cairo_set_source_rgb(cr, 1, 1, 1);
  // Round caps add half the line width at each end: the bar runs from 0.30 to 0.70 but shows from
  // 0.24 to 0.76.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, s * 0.12);
  cairo_move_to(cr, s * 0.30, s * 0.32);
  cairo_line_to(cr, s * 0.70, s * 0.32);
  cairo_stroke(cr);
  cairo_move_to(cr, s * 0.50, s * 0.36);
  cairo_curve_to(cr, s * 0.50, s * 0.55, s * 0.50, s * 0.66, s * 0.60, s * 0.72);
  cairo_stroke(cr);
  // The stroke above emptied the path, so no line leads into the dot.
  cairo_arc(cr, s * 0.36, s * 0.70, s * 0.06, 0, 2 * M_PI);
  cairo_fill(cr);

  cairo_destroy(cr);
  // A surface that failed to be created also reports its error here.
  cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "%s: %s\n", argv[1], cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
