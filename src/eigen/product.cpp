/*
 * Computes dot products and the products of one or two symmetric matrices with a vector, each
 * element of a product being one row's dot product. The public functions pick a vector width
 * through form(), and the matrix products hand their rows to by_blocks, which runs them in the
 * caller or shares them among a team. Both widths feed the same eight partial sums, added up in
 * one fixed order, and a row is never split between members, so neither the width nor the division
 * changes the order of additions. Rows count from 1, vector elements from 0.
 */
#include "eigen/product.hpp"

#include <algorithm>
#include <atomic>

#include "eigen/simd.hpp"

PCOA_VECTOR_CODE

namespace pcoa {

namespace {

using simd::load;
using simd::vec;

// The dot product in the fixed order, W lanes to a vector: the eight sums
// are 8 / W vectors, lane l of vector v being sum v·W + l.
template <int W>
[[gnu::always_inline]] inline double dot_in_order(const double* x, const double* y, int n) {
  constexpr int V = PRODUCT_LANES / W;
  vec<W> s[V] = {};
  int j = 0;
  for (; j + PRODUCT_LANES <= n; j += PRODUCT_LANES) {
    for (int v = 0; v < V; ++v) s[v] = s[v] + load<W>(x + j + v * W) * load<W>(y + j + v * W);
  }
  double lane[PRODUCT_LANES];
  for (int v = 0; v < V; ++v) simd::store<W>(lane + v * W, s[v]);
  // The leftover elements continue in the lanes they would have had in a full group: with n = 11,
  // elements 8, 9 and 10 go to lanes 0, 1 and 2.
  for (int l = 0; j < n; ++j, ++l) lane[l] = lane[l] + x[j] * y[j];
  // This pairing is part of the fixed order; regrouping it can change the rounding.
  return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

template <int W>
void rows_of(MatrixView m, int n, const double* x, double* y, int lo, int hi) {
  // Column i stands in for row i, which holds only because m is symmetric. y must not overlap x,
  // since later rows still read all of x.
  for (int i = lo; i < hi; ++i) y[i - 1] = dot_in_order<W>(m.column(i), x, n);
}

template <int W>
void rows_of_two(MatrixView a, MatrixView b, int n, const double* x, double* ya, double* yb, int lo,
                 int hi) {
  for (int i = lo; i < hi; ++i) {
    ya[i - 1] = dot_in_order<W>(a.column(i), x, n);
    yb[i - 1] = dot_in_order<W>(b.column(i), x, n);
  }
}

void rows_portable(MatrixView m, int n, const double* x, double* y, int lo, int hi) {
  rows_of<2>(m, n, x, y, lo, hi);
}
PCOA_TARGET_AVX2 void rows_avx2(MatrixView m, int n, const double* x, double* y, int lo, int hi) {
  rows_of<4>(m, n, x, y, lo, hi);
}
void two_portable(MatrixView a, MatrixView b, int n, const double* x, double* ya, double* yb,
                  int lo, int hi) {
  rows_of_two<2>(a, b, n, x, ya, yb, lo, hi);
}
PCOA_TARGET_AVX2 void two_avx2(MatrixView a, MatrixView b, int n, const double* x, double* ya,
                               double* yb, int lo, int hi) {
  rows_of_two<4>(a, b, n, x, ya, yb, lo, hi);
}
double dot_portable(const double* x, const double* y, int n) { return dot_in_order<2>(x, y, n); }
PCOA_TARGET_AVX2 double dot_avx2(const double* x, const double* y, int n) {
  return dot_in_order<4>(x, y, n);
}

int form() { return simd::isa() == simd::Isa::avx2 ? 4 : 2; }

// The blocks of rows go to the parts by a shared counter, so that a member
// the system holds back leaves its blocks to the others.
template <typename F>
void by_blocks(Team* team, int n, const F& rows) {
  // Rounded up, so a last, shorter block takes the remainder: n = PRODUCT_BLOCK + 1 gives two
  // blocks, the second holding row n alone.
  const int blocks = (n + PRODUCT_BLOCK - 1) / PRODUCT_BLOCK;
  if (team == nullptr || team->size() == 1 || blocks == 1) {
    rows(1, n + 1);
    return;
  }
  std::atomic<int> next{0};
  team->each([&](int) {
    take_each(next, blocks, [&](int p) {
      const int lo = 1 + p * PRODUCT_BLOCK;
      // The range is half open and blocks do not overlap, so members write separate elements of
      // the result without locking.
      rows(lo, std::min(n + 1, lo + PRODUCT_BLOCK));
    });
  });
}

}  // namespace

double dot(const double* x, const double* y, int n) {
  return PCOA_BY_FORM(form(), dot_portable, dot_avx2, x, y, n);
}

void symmetric_product(MatrixView m, int n, const double* x, double* y, Team* team) {
  const int w = form();
  by_blocks(team, n,
            [&](int lo, int hi) { PCOA_BY_FORM(w, rows_portable, rows_avx2, m, n, x, y, lo, hi); });
}

void symmetric_products(MatrixView a, MatrixView b, int n, const double* x, double* ya, double* yb,
                        Team* team) {
  // Chosen once, before the rows are divided, so every block runs the same form.
  const int w = form();
  by_blocks(team, n, [&](int lo, int hi) {
    PCOA_BY_FORM(w, two_portable, two_avx2, a, b, n, x, ya, yb, lo, hi);
  });
}

}  // namespace pcoa
