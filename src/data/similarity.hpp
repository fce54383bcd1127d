// A square matrix read as input becomes the distance matrix of the analysis.
#pragma once

#include "core/matrix.hpp"

namespace pcoa {

// With similarity, every value s of the n x n matrix becomes 1 - s; then the
// diagonal is set to zero either way.
void to_distances(MatrixView d, int n, bool similarity);

}  // namespace pcoa
