// Test input built as the analysis builds it: Gower's centring, the centred
// matrix of A = [-0.5 d^2], and the Special matrix of the Cailliez
// correction, each from distances in column order (leading dimension n),
// with the program's order of operations, so that a kernel fed with them
// sees what a run would hand it.
#pragma once

#include <cstddef>
#include <vector>

namespace pcoa_test {

// Gower's double centring of the n x n matrix a in place, the column means
// standing for the row means.
inline void gower(std::vector<double>& a, int n) {
  const auto at = [n](int i, int j) {
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(n) * j;
  };
  std::vector<double> s(n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int r = 0; r < n; ++r) s[i] = s[i] + a[at(r, i)];
  const double dn = n;
  double total = 0.0;
  for (int i = 0; i < n; ++i) {
    total = total + s[i];
    s[i] = s[i] / dn;
  }
  const double g = (total / dn) / dn;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j) a[at(j, k)] = ((a[at(j, k)] - s[j]) - s[k]) + g;
}

// The Gower-centred matrix of A = [-0.5 d^2], A with a zero diagonal.
inline std::vector<double> centred(std::vector<double> d, int n) {
  for (double& x : d) x = -(0.5 * x * x);
  for (int i = 0; i < n; ++i) d[static_cast<std::size_t>(i) * (n + 1)] = 0.0;
  gower(d, n);
  return d;
}

// The Special matrix [[0, delta1], [-I, delta2]] of order 2n (leading
// dimension 2n): delta1 = 2 times the centred matrix, delta2 = -4 times
// Gower(-0.5 d).
inline std::vector<double> special(const std::vector<double>& d, int n) {
  const std::vector<double> c1 = centred(d, n);
  std::vector<double> c2(d.size());
  for (std::size_t k = 0; k < d.size(); ++k) c2[k] = -(d[k] * 0.5);
  gower(c2, n);
  const std::size_t m = 2 * static_cast<std::size_t>(n);
  std::vector<double> s(m * m, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const std::size_t k = static_cast<std::size_t>(i) + static_cast<std::size_t>(n) * j;
      s[i + m * (n + j)] = c1[k] + c1[k];
      s[(n + i) + m * (n + j)] = -(c2[k] * 4.0);
    }
  for (int i = 0; i < n; ++i) s[(n + i) + m * i] = -1.0;
  return s;
}

}  // namespace pcoa_test
