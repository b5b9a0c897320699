// Animation curves.
#pragma once

namespace talvero {

// Cubic Bezier easing through (0,0), (x1,y1), (x2,y2), (1,1): the curve's
// value at progress x (clamped to 0..1).
double cubicBezierEase(double x, double x1, double y1, double x2, double y2);

// The standard ease-in-out curve (cubic 0.42, 0, 0.58, 1).
inline double easeInOut(double x) { return cubicBezierEase(x, 0.42, 0, 0.58, 1); }

// The standard ease-out curve (cubic 0, 0, 0.58, 1).
inline double easeOut(double x) { return cubicBezierEase(x, 0, 0, 0.58, 1); }

}  // namespace talvero
