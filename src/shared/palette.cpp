/*
 * Blends linearly between the two neighbouring gradient stops and writes the result as hex text.
 */
#include "shared/palette.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pcoa {

std::string gradient_colour(double t) {
  constexpr int last = GRADIENT_STOPS - 1;
  // NaN is replaced first: clamp would let it through to the integer cast.
  t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0) * last;
  // At t = 1 the scaled value is 9: k stays 8 and f is 1, so k + 1 is still a stop.
  const int k = std::min(static_cast<int>(t), last - 1);
  const double f = t - k;
  int rgb[3];
  for (int j = 0; j < 3; ++j) {
    const double v = GRADIENT[k][j] + (GRADIENT[k + 1][j] - GRADIENT[k][j]) * f;
    rgb[j] = static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
  return hex;
}

}  // namespace pcoa
