// The non-owning views through which every procedure reaches the caller's
// arrays.  Indices run from 1, as in the algorithms.
#pragma once

#include <algorithm>
#include <cstddef>

namespace pcoa {

// A matrix stored column by column with leading dimension ld:
// element (i, j) lies at (i - 1) + ld * (j - 1).
struct MatrixView {
  double* data;
  int ld;

  double& operator()(int i, int j) const {
    return data[(i - 1) + static_cast<std::ptrdiff_t>(ld) * (j - 1)];
  }
  // Column j as a plain pointer to its first element (row 1).
  double* column(int j) const { return data + static_cast<std::ptrdiff_t>(ld) * (j - 1); }
};

// A vector with 1-based access.
struct VectorView {
  double* data;

  double& operator()(int i) const { return data[i - 1]; }
};

// Copies between a table of nrows x ncols stored row by row (element (i, j)
// at (i - 1) * ncols + (j - 1)) and m: a block of columns at a time, so that
// both the rows and the columns of the block stay in the cache.
inline constexpr int COPY_BLOCK = 64;

inline void copy_from_rows(const double* rows, int nrows, int ncols, MatrixView m) {
  for (int first = 1; first <= ncols; first += COPY_BLOCK) {
    const int last = std::min(first + COPY_BLOCK - 1, ncols);
    for (int i = 1; i <= nrows; ++i) {
      const double* row = rows + static_cast<std::ptrdiff_t>(i - 1) * ncols;
      for (int j = first; j <= last; ++j) m(i, j) = row[j - 1];
    }
  }
}

inline void copy_to_rows(MatrixView m, int nrows, int ncols, double* rows) {
  for (int first = 1; first <= ncols; first += COPY_BLOCK) {
    const int last = std::min(first + COPY_BLOCK - 1, ncols);
    for (int i = 1; i <= nrows; ++i) {
      double* row = rows + static_cast<std::ptrdiff_t>(i - 1) * ncols;
      for (int j = first; j <= last; ++j) row[j - 1] = m(i, j);
    }
  }
}

}  // namespace pcoa
