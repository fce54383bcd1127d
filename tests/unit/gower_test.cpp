// Matrix A and Gower's centring against a plain transcription of their
// formulas, bit for bit, on matrices of many orders (symmetric or not, with
// a diagonal of zeros or not): the diagonal of A cleared, the
// column sums from the first row down, the grand mean as two divisions, each
// element as ((a - s(j)) - s(k)) + g.  Orders where one rounding more or
// less changes the last bit are among them, so a reordered formula fails.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "core/matrix.hpp"
#include "ordination/gower.hpp"

namespace {

std::vector<double> plain_matrix_a(const std::vector<double>& d, int n) {
  std::vector<double> a(d.size());
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const double x = d[static_cast<std::size_t>(i + n * j)];
      a[static_cast<std::size_t>(i + n * j)] = i == j ? 0.0 : -(0.5 * x * x);
    }
  }
  return a;
}

void plain_gower(std::vector<double>& a, int n) {
  auto at = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i + n * j)]; };
  std::vector<double> s(static_cast<std::size_t>(n), 0.0);
  for (int r = 0; r < n; ++r) {
    for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] += at(r, i);
  }
  const double dn = n;
  double total = 0.0;
  for (int i = 0; i < n; ++i) {
    total = total + s[static_cast<std::size_t>(i)];
    s[static_cast<std::size_t>(i)] = s[static_cast<std::size_t>(i)] / dn;
  }
  const double g = (total / dn) / dn;
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < n; ++k) {
      at(j, k) = ((at(j, k) - s[static_cast<std::size_t>(j)]) - s[static_cast<std::size_t>(k)]) + g;
    }
  }
}

TEST(Gower, EqualsThePlainFormulasBitForBit) {
  std::mt19937_64 random(30);
  std::uniform_real_distribution<double> u(0.0, 3.0);
  for (int n : {1, 2, 3, 5, 7, 11, 13, 23, 49, 97, 130}) {
    for (bool symmetric : {true, false}) {
      std::vector<double> d(static_cast<std::size_t>(n * n));
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          // A console's file may hold values on the diagonal; matrix A
          // clears it all the same.
          d[static_cast<std::size_t>(i + n * j)] =
              symmetric && i <= j ? (i == j ? 0.0 : d[static_cast<std::size_t>(j + n * i)])
                                  : u(random);
        }
      }
      std::vector<double> want = plain_matrix_a(d, n);
      plain_gower(want, n);
      std::vector<double> a(d.size()), colmean(static_cast<std::size_t>(n));
      pcoa::form_matrix_a(pcoa::MatrixView{d.data(), n}, pcoa::MatrixView{a.data(), n}, n);
      pcoa::gower(pcoa::MatrixView{a.data(), n}, pcoa::VectorView{colmean.data()}, n);
      int differ = 0;
      for (std::size_t k = 0; k < a.size(); ++k) {
        differ += std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(want[k]);
      }
      EXPECT_EQ(differ, 0) << "order " << n << (symmetric ? ", symmetric" : ", not symmetric");
    }
  }
}

}  // namespace
