// Transformations of a raw data table before distances are computed.
#pragma once

#include "textio/matrix.hpp"

namespace pcoa {

// Transforms the n x nvar table y in place by code transf, visiting the
// values row by row:
//   1 sqrt(y)      2 y to the power 0.25    3 ln(y)      4 ln(1 + y)
//   5 log10(y)     6 log10(1 + y)           7 and above: as 1
// (log10 is ln times log10(e)).  The first value outside the function's
// domain ends the run with a stop, the values before it already replaced.
// With kind < 0 the transformed table then goes to the console under
// "Transformed data:".
void transform(MatrixView y, int n, int nvar, int kind, int transf);

}  // namespace pcoa
