// The texts of the result files, made in memory before any file is written:
// coordinates.tsv, eigenvalues.tsv, ordination.txt (scikit-bio's ordination
// format) and summary.json.  Every number is in its shortest form that reads
// back to the same double.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/matrix.hpp"
#include "shared/figures.hpp"
#include "shared/numbers.hpp"

namespace pcoa::batch {


// The eigenvalues of the last pass and what follows from them.
struct Axes {
  std::vector<double> eigenvalue;  // all n, largest first
  // The derived figures, as shared/figures.hpp defines them.
  std::vector<double> proportion;
  std::vector<double> cumulative;
  std::vector<double> broken_stick;
  int kept = 0;  // axes with coordinates
  int positive = 0;
  int negative = 0;
  int zero = 0;
};
Axes axes_of(VectorView eigval, int n, int kept, const Figures& figures);

// Header "id", "PC1" ... "PCk", then one row per object: the label and the
// coordinates, tab-separated.  The rows are made on up to threads threads.
// A label that R or pandas would misread is written between quotes (see
// shared/labels.hpp) unless quote is false, as scikit-bio's format wants.
std::string coordinates_tsv(const std::vector<std::string>& labels, MatrixView coords, int kept,
                            int threads, bool quote = true);
std::string eigenvalues_tsv(const Axes& axes);
// The rows of coordinates.tsv with every label as it is, without quotes.
std::string labels_unquoted(std::string_view rows);
// rows: the rows of coordinates.tsv, after its header line, with their
// labels as they are.
std::string ordination_txt(std::string_view rows, std::size_t objects, const Axes& axes);

}  // namespace pcoa::batch
