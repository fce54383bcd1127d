// The results listing of the analysis, written as the analysis goes, and
// the time line on the console at the end of each pass.
#pragma once

#include <string_view>

#include "ordination/analysis.hpp"

namespace pcoa {

// The console line whose ten characters the program never assigns.
inline constexpr std::string_view UNASSIGNED_LINE = "          ";

class Listing : public Observer {
 public:
  // results: the results stream; t0: the clock's start, for the time lines.
  Listing(int results, float t0) : out_(results), t0_(t0) {}

  void pass_begins(int pass) override;
  void matrix(Stage stage, MatrixView m, int order) override;
  void trace(double trace) override;
  void eigenvalues(VectorView values, int n) override;
  void no_negative_eigenvalues() override;
  void negative_eigenvalues_ignored() override;
  void lingoes_constant(double lambda) override;
  void eigenvalue_sum(double sum, bool off_trace) override;
  void special_matrix_begins() override;
  void special_eigenvalues(VectorView wr, VectorView wi, int order, bool complex) override;
  void cailliez_constant(double c2) override;
  void pass_ends(int pass) override;

 private:
  int out_;
  float t0_;
};

}  // namespace pcoa
