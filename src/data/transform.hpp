// Transformations of a raw data table before distances are computed.
#pragma once

#include "core/matrix.hpp"
#include "data/domain.hpp"

namespace pcoa {

enum class Transform {
  none,
  sqrt,     // y' = sqrt(y)
  root4,    // y' = y to the power 0.25
  ln,       // y' = ln(y)
  ln1,      // y' = ln(1 + y)
  log10,    // y' = log10(y)
  log10_1,  // y' = log10(1 + y)
};

// Transforms the n x nvar table y in place, visiting the values row by row
// (log10 is ln times log10(e)).  The first value outside the function's
// domain ends the work and is reported, the values before it already
// replaced.
DomainCheck transform(MatrixView y, int n, int nvar, Transform t);

}  // namespace pcoa
