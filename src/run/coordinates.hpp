// The coordinates file: the kept axes of the last pass, one record per
// object, and its report in the listing.
#pragma once

#include "core/matrix.hpp"
#include "ordination/analysis.hpp"
#include "textio/streams.hpp"

namespace pcoa {

// Writes the count line, asks for the file name, writes alpha(i, 1..axes)
// for every object into a new file and names it in the listing.
void save_coordinates(MatrixView alpha, int n, int axes, Method method, int results,
                      FileName& fname);

}  // namespace pcoa
