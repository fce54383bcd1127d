// The non-owning views through which every procedure reaches the caller's
// arrays.  Indices run from 1, as in the algorithms.
#pragma once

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

}  // namespace pcoa
