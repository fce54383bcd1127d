/*
 * Turns events of the analysis into lines of the results listing as they arrive, so the listing
 * follows the order in which the analysis makes its calls. Nothing is stored between calls: out_
 * and t0_ are set at construction and only read afterwards. Numbers and flags come already worked
 * out and decide the wording here. The end of a pass goes to the console, not to the results
 * stream.
 */
#include "run/listing.hpp"

#include <string_view>

#include "textio/ending.hpp"
#include "textio/streams.hpp"
#include "textio/writer.hpp"

namespace pcoa {

namespace {

std::string_view title(Stage stage) {
  switch (stage) {
    case Stage::matrix_a: return "Matrix A = [-0.5 d**2]";
    case Stage::centred: return "Matrix alpha (= matrix A, Gower-centred)";
    case Stage::delta1: return "Matrix delta1 (pxp) = 2 alpha (Gower-centred)";
    case Stage::delta2: return "Matrix delta2 = [-0.5 d]";
    case Stage::delta2_centred: return "Matrix delta2 (Gower-centred)";
    case Stage::delta2_scaled: return "Matrix delta2 (pxp) = -4 delta2 (Gower-centred)";
    case Stage::special: return "Special matrix (2px2p)";
  }
  // Reached only by a value outside the cases above; with no default, compilers can warn of a
  // Stage that lacks a title.
  return {};
}

void text_only(int unit, std::string_view text) {
  const LayoutItem layout[] = {layout_text(text)};
  fixed_write(unit, layout, {});
}

}  // namespace

void Listing::pass_begins(int pass) {
  empty_line(out_);
  if (pass == 1) {
    list_write(out_, {"*** Results of PCoA on the original distance matrix ***"});
  } else {
    list_write(out_, {"*** Results of PcoA on corrected distance ", "matrix ***"});
  }
}

void Listing::matrix(Stage stage, MatrixView m, int order) {
  // order is both the row and the column count, so the block printed is square.
  titled_matrix(out_, title(stage), m, order, order);
}

void Listing::trace(double trace) {
  empty_line(out_);
  value_line(out_, false, " Trace of Gower-centred matrix =         ", trace, 10, 5);
}

void Listing::eigenvalues(VectorView values, int n) {
  empty_line(out_);
  text_only(out_, " PCoA eigenvalues");
  // The writer gets a bare address and a count, so the n values must be contiguous from index 1.
  row_statement(out_, &values(1), n);
}

void Listing::no_negative_eigenvalues() {
  empty_line(out_);
  list_write(out_, {"There are no negative eigenvalues."});
  list_write(out_, {"No correction is necessary."});
}

void Listing::negative_eigenvalues_ignored() {
  list_write(out_, {"The negative eigenvalues, if any,"});
  list_write(out_, {"are being ignored in this analysis."});
}

void Listing::lingoes_constant(double lambda) {
  value_line(out_, true, " The largest negative eigenvalue is", lambda, 15, 10);
}

void Listing::eigenvalue_sum(double sum, bool off_trace) {
  empty_line(out_);
  value_line(out_, false, " Sum of computed eigenvalues =           ", sum, 10, 5);
  empty_line(out_);
  // The caller judges the mismatch; no tolerance is applied here.
  if (off_trace) {
    list_write(out_, {"Warning: The sum of eigenvalues does not ", "equal the"});
    list_write(out_, {"         trace of the Gower-centred matrix ", "precisely."});
    empty_line(out_);
  }
}

void Listing::special_matrix_begins() {
  list_write(out_, {"*** Create Special matrix and find its largest ", "eigenvalue ***"});
}

void Listing::special_eigenvalues(VectorView wr, VectorView wi, int order, bool complex) {
  // The flag adds only the warning: both lists below are printed either way, imaginary parts
  // included.
  if (complex) {
    empty_line(out_);
    list_write(out_, {"WARNING: the largest eigenvalue of the ", "Special matrix"});
    list_write(out_, {"is complex. This may not be the correction ", "that you want."});
    list_write(out_, {"Here is the list of eigenvalues (real and imaginary ", "portions)."});
  }
  empty_line(out_);
  list_write(out_, {"Real portion of eigenvalues of Special matrix"});
  row_statement(out_, &wr(1), order);
  empty_line(out_);
  list_write(out_, {"Imaginary portion of eigenvalues of ", "Special matrix"});
  row_statement(out_, &wi(1), order);
}

void Listing::cailliez_constant(double c2) {
  value_line(out_, true, " The largest eigenvalue of the Special matrix is", c2, 15, 10);
}

void Listing::pass_ends(int /*pass*/) {
  empty_line(UNIT_CONSOLE_OUT);
  list_write(UNIT_CONSOLE_OUT, {UNASSIGNED_LINE});
  // t0_ must be in seconds of the local day: a start of 86390 and a clock at 5 give -86385 + 86400
  // = 15.
  value_line(UNIT_CONSOLE_OUT, false, " Real time spent:", elapsed_seconds(t0_), 10, 2, " seconds");
}

}  // namespace pcoa
