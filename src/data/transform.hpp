// Transformations of a raw data table before distances are computed.
#pragma once

#include "textio/matrix.hpp"

namespace pcoa {

// Transforms the n x nvar table y in place by code transf (1 or more; 7 and
// above act as 1), visiting the values row by row; ends the run at the first
// value outside the function's domain.  With kind < 0 the transformed table
// goes to the console under "Transformed data:".
void transform(MatrixView y, int n, int nvar, int kind, int transf);

}  // namespace pcoa
