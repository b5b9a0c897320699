// Draws the product's logo: a brand-gradient disc with a white mark (a bar
// over a curved stem, inside an open ring), on a transparent background.
// Usage: make_logo OUTPUT.png [SIZE]
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png [SIZE]\n", argv[0]);
    return 2;
  }
  const int size = argc > 2 ? std::atoi(argv[2]) : 512;
  const double s = size;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);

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

  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Open ring, from the lower left round to the lower right.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
  cairo_set_line_width(cr, s * 0.035);
  cairo_arc(cr, s / 2, s / 2, s * 0.36, M_PI * 0.80, M_PI * 2.20);
  cairo_stroke(cr);

  // The mark: a bar and a stem that curves to the right, and a dot.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, s * 0.085);
  cairo_move_to(cr, s * 0.34, s * 0.37);
  cairo_line_to(cr, s * 0.66, s * 0.37);
  cairo_stroke(cr);
  cairo_move_to(cr, s * 0.50, s * 0.40);
  cairo_curve_to(cr, s * 0.50, s * 0.56, s * 0.51, s * 0.64, s * 0.61, s * 0.68);
  cairo_stroke(cr);
  cairo_arc(cr, s * 0.39, s * 0.66, s * 0.045, 0, 2 * M_PI);
  cairo_fill(cr);

  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "%s: %s\n", argv[1], cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
