// Test and benchmark input: a small generator that gives the same numbers
// with every compiler and library, sparse random counts, and their
// Bray-Curtis distances (not Euclidean, as real community data are).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pcoa_test {

// xorshift64*.
struct Random {
  std::uint64_t state;
  explicit Random(std::uint64_t seed) : state(seed) {}
  double uniform() {  // in [0, 1)
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<double>((state * 2685821657736338717ULL) >> 11) * 0x1.0p-53;
  }
};

// n objects x p species, object after object: with u uniform, 0 when
// u < zeros, else floor(scale·u·…·u) with `power` factors u.
inline std::vector<double> sparse_counts(int n, int p, std::uint64_t seed, double zeros,
                                         double scale, int power) {
  Random gen(seed);
  std::vector<double> y(static_cast<std::size_t>(n) * p);
  for (double& v : y) {
    const double u = gen.uniform();
    double x = scale;
    for (int f = 0; f < power; ++f) x = x * u;
    v = u < zeros ? 0.0 : std::floor(x);
  }
  return y;
}

// The Bray-Curtis distances of the n objects of y (p species each) in
// column order with leading dimension ld (n when 0), diagonal 0; two
// objects without any count are at distance 0.
inline std::vector<double> bray_curtis(const std::vector<double>& y, int n, int p, int ld = 0) {
  if (ld == 0) ld = n;
  std::vector<double> d(static_cast<std::size_t>(ld) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      double num = 0.0, den = 0.0;
      for (int k = 0; k < p; ++k) {
        num = num + std::fabs(y[i * p + k] - y[j * p + k]);
        den = den + (y[i * p + k] + y[j * p + k]);
      }
      d[i + static_cast<std::size_t>(ld) * j] = d[j + static_cast<std::size_t>(ld) * i] =
          den > 0.0 ? num / den : 0.0;
    }
  return d;
}

// Each of the n objects of y (p species each) `copies` times in a row:
// replicated objects, as technical replicates or identical samples give.
inline std::vector<double> replicated(const std::vector<double>& y, int n, int p, int copies) {
  std::vector<double> out;
  out.reserve(y.size() * static_cast<std::size_t>(copies));
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < copies; ++c)
      out.insert(out.end(), y.begin() + static_cast<std::ptrdiff_t>(i) * p,
                 y.begin() + static_cast<std::ptrdiff_t>(i + 1) * p);
  return out;
}

// The Euclidean distances of the n objects of y (p species each) in column
// order, diagonal 0.
inline std::vector<double> euclidean(const std::vector<double>& y, int n, int p) {
  std::vector<double> d(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      double sum = 0.0;
      for (int k = 0; k < p; ++k) {
        const double x = y[i * p + k] - y[j * p + k];
        sum = sum + x * x;
      }
      d[i + static_cast<std::size_t>(n) * j] = d[j + static_cast<std::size_t>(n) * i] =
          std::sqrt(sum);
    }
  return d;
}

}  // namespace pcoa_test
