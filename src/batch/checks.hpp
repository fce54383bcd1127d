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
std::vector<std::string> check_raw(const std::string& name, const Table& t, Coefficient coef);

}  // namespace pcoa::batch
