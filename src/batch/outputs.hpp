// The texts of the result files, made a piece at a time for the files to be
// written as they are made: coordinates.tsv, eigenvalues.tsv and
// ordination.txt (scikit-bio's ordination format).  Every number is in its shortest form that reads
// back to the same double.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/matrix.hpp"
#include "core/team.hpp"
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

// coordinates.tsv: the header "id", "PC1" ... "PCk", then one row per
// object: the label and the coordinates, tab-separated.
std::string coordinates_header(int kept);
// The rows of objects first to last - 1 (from 0), made by the members of
// the team (none: this thread).  A label that R or pandas would misread is written between
// quotes (see shared/labels.hpp) unless quote is false, as scikit-bio's
// format wants.
std::string coordinate_rows(const std::vector<std::string>& labels, MatrixView coords, int first,
                            int last, int kept, Team* team, bool quote = true);
std::string eigenvalues_tsv(const Axes& axes);
// ordination.txt: its head, the rows of coordinates.tsv with every label
// as it is, without quotes, and its tail.
std::string ordination_head(std::size_t objects, const Axes& axes);
// The rows as ordination.txt holds them: as they are, or at 0 on its one
// axis where no axis was kept.
std::string ordination_rows(std::string_view rows, int kept);
inline constexpr std::string_view ORDINATION_TAIL = "\nBiplot\t0\t0\n\nSite constraints\t0\t0\n";

// A file's name in a record of summary.json: "file" holds it as text, with
// U+FFFD in place of each byte that is not part of UTF-8 text; a name with
// such a byte has "file_bytes" too, every byte of it, each byte outside
// printable ASCII and every "%" written as %XX, so that the name can be
// had back exactly (Python: urllib.parse.unquote_to_bytes).
void file_name(nlohmann::ordered_json& record, const std::string& name);

}  // namespace pcoa::batch
