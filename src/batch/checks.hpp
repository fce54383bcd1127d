// The checks between reading a table and analysing it: that a matrix is a
// distance or similarity matrix the analysis can take, that a raw table
// suits the chosen coefficient, and that the labels name every object once.
#pragma once

#include <string>
#include <vector>

#include "batch/table.hpp"
#include "data/distance.hpp"

namespace pcoa::batch {

// Checks a square matrix; with lower, takes its lower triangle and mirrors
// it first, as R's as.dist does.  Returns the objects' labels.
std::vector<std::string> check_matrix(const std::string& name, Table& t, bool similarity,
                                      bool lower);

// Checks a raw table of objects by variables for the coefficient (values
// that are counts where it needs them).  Returns the objects' labels.
// A row or a column that is the sum of the others (a totals line) is refused.
std::vector<std::string> check_raw(const std::string& name, const Table& t, Coefficient coef);

// A raw table that would pass as a distance matrix: square, not negative,
// symmetric and 0 on its diagonal.
bool looks_like_distances(const Table& t);

}  // namespace pcoa::batch
