#include "app/ui/theme/easing.h"

namespace talvero {

double cubicBezierEase(double x, double x1, double y1, double x2, double y2) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  auto bez = [](double t, double a, double b) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
  };
  // The curve's x grows with t: find t for x by bisection.
  double lo = 0, hi = 1, t = x;
  for (int i = 0; i < 48; ++i) {
    t = (lo + hi) / 2;
    if (bez(t, x1, x2) < x) {
      lo = t;
    } else {
      hi = t;
    }
  }
  return bez(t, y1, y2);
}

}  // namespace talvero
