/*
 * Brings the distances to a scale where the largest lies in [1, 2), runs the analysis there and
 * turns a completed result back into the data's own units. Events raised during a run pass through
 * Rescaled, which hands scaled-back copies to the front end's observer. What stays in the
 * workspace and the Outcome is scaled back by analyse_distances only after the last run. Until
 * then the workspace holds scaled values, which Rescaled and the test of the Arnoldi constant read
 * directly. Quantities of the dimension of a distance take the factor 2^e, squares of distances
 * 2^2e.
 */
#include "shared/analysis.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "shared/numbers.hpp"

namespace pcoa {

namespace {


std::string plural(int k, const char* one, const char* many) {
  return std::to_string(k) + " " + (k == 1 ? one : many);
}

// Passes every event on to the front end's observer with the values scaled
// back, and notes where the console program's absolute rules would have
// decided otherwise.  Its buffers are made with it, before the analysis.
class Rescaled : public Observer {
 public:
  // The Special matrix has order 2n, hence room for 2n eigenvalues and 4n^2 elements. Without
  // intermediate the matrix buffer is empty, so matrix() may then not be called.
  Rescaled(Observer& inner, const Workspace& ws, int n, int exponent, Method method,
           bool intermediate)
      : inner_(inner),
        ws_(ws),
        n_(n),
        e_(exponent),
        method_(method),
        values_(static_cast<std::size_t>(n)),
        wr_(2 * static_cast<std::size_t>(n)),
        wi_(2 * static_cast<std::size_t>(n)),
        matrix_(intermediate ? 4 * static_cast<std::size_t>(n) * static_cast<std::size_t>(n) : 0) {}

  int console_negative = 0;

  void pass_begins(int pass) override {
    pass_ = pass;
    inner_.pass_begins(pass);
  }
  // The matrix of the distances as given: A, alpha and delta1 are squares
  // of distances, the delta2 matrices distances; the Special matrix holds
  // 2 alpha above, -I and -4 delta2 below.
  void matrix(Stage stage, MatrixView m, int order) override {
    const MatrixView copy{matrix_.data(), order};
    const bool squares =
        stage == Stage::matrix_a || stage == Stage::centred || stage == Stage::delta1;
    for (int j = 1; j <= order; ++j) {
      for (int i = 1; i <= order; ++i) {
        int power = squares ? 2 * e_ : e_;
        // With n = 3 and e = 2, element (1, 4) is multiplied by 2^4, (4, 4) by 2^2 and (4, 1) by
        // 1.
        if (stage == Stage::special) power = j <= n_ ? 0 : i <= n_ ? 2 * e_ : e_;
        copy(i, j) = std::ldexp(m(i, j), power);
      }
    }
    inner_.matrix(stage, copy, order);
  }
  void trace(double trace) override { inner_.trace(std::ldexp(trace, 2 * e_)); }
  void eigenvalues(VectorView values, int n) override {
    for (int k = 1; k <= n; ++k) values_[k - 1] = std::ldexp(values(k), 2 * e_);
    inner_.eigenvalues(VectorView{values_.data()}, n);
    if (pass_ == 1) {
      // Counted anew, because a repeated analysis starts again at pass 1. Both counts use the
      // scaled-back values, since the console program's limit is absolute and applies to the
      // data's own units.
      console_negative = 0;
      for (double v : values_) console_negative += v < -EIGEN_TOLERANCE ? 1 : 0;
      tolerance_ = pass_tolerance(VectorView{values_.data()}, n, true);
      negative_ = 0;
      for (double v : values_) negative_ += v < -tolerance_ ? 1 : 0;
    }
  }
  void no_negative_eigenvalues() override {
    inner_.no_negative_eigenvalues();
    compare();
  }
  void negative_eigenvalues_ignored() override {
    inner_.negative_eigenvalues_ignored();
    compare();
  }
  void lingoes_constant(double lambda) override {
    inner_.lingoes_constant(std::ldexp(lambda, 2 * e_));
    compare();
  }
  void note(std::string_view text) override { inner_.note(text); }
  void eigenvalue_sum(double sum, bool off_trace) override {
    inner_.eigenvalue_sum(std::ldexp(sum, 2 * e_), off_trace);
  }
  void special_matrix_begins() override {
    // compared_ is never reset, so a repeated analysis does not give the same note again from
    // here.
    if (pass_ == 1 && !compared_) compare();
    inner_.special_matrix_begins();
  }
  void special_eigenvalues(VectorView wr, VectorView wi, int order, bool complex) override {
    for (int k = 1; k <= order; ++k) {
      wr_[k - 1] = std::ldexp(wr(k), e_);
      wi_[k - 1] = std::ldexp(wi(k), e_);
    }
    complex_ = complex;
    inner_.special_eigenvalues(VectorView{wr_.data()}, VectorView{wi_.data()}, order, complex);
  }
  void cailliez_constant(double c2) override {
    inner_.cailliez_constant(std::ldexp(c2, e_));
    // The largest real part, as the analysis chose it: an imaginary part
    // that the console program would call complex and this one does not.
    int chosen = 0;
    double best = 0.0;
    for (int k = 1; k <= 2 * n_; ++k) {
      // The strict comparison from 0 keeps the first of equal real parts, and chooses none when no
      // real part is positive.
      if (ws_.wr(k) > best) {
        best = ws_.wr(k);
        chosen = k;
      }
    }
    // best and c2 are both in the scaled units here, so they can be compared exactly; a c2 that
    // differs from the largest real part gives no note.
    if (!complex_ && chosen > 0 && ws_.wi(chosen) != 0.0 && best == c2) {
      const double imaginary = std::ldexp(std::fabs(ws_.wi(chosen)), e_);
      inner_.note("The largest eigenvalue of the Special matrix has an imaginary part of " +
                  shortest(imaginary) +
                  ", within the rounding of a double real eigenvalue (2^-23 of the largest "
                  "modulus): it counts as real. The console program would call it complex.");
    }
  }
  void pass_ends(int pass) override { inner_.pass_ends(pass); }

 private:
  // Pass 1's decision against the console program's.
  void compare() {
    compared_ = true;
    // Only a different yes or no is told, not a different count. With a largest eigenvalue of 1e8
    // the tolerance is about 1.5, so -0.001 is negative to the console program alone; with a
    // largest of 1e-6 it is about 1.5e-14, so -1e-8 is negative here alone.
    if ((negative_ > 0) == (console_negative > 0)) return;
    const std::string rule =
        "2^-26 of the largest eigenvalue's magnitude, here " + shortest(tolerance_) + ",";
    const std::string console =
        " The console program, which counts below -5e-06 whatever the "
        "scale of the data, would find ";
    if (negative_ == 0) {
      inner_.note("No eigenvalue lies below minus " + rule + " so none counts as negative." +
                  console +
                  plural(console_negative, "negative eigenvalue", "negative eigenvalues") +
                  (method_ == Method::none ? "." : " and correct the distances."));
    } else {
      inner_.note(plural(negative_, "eigenvalue lies", "eigenvalues lie") + " below minus " + rule +
                  " and count as negative." + console + "none" +
                  (method_ == Method::none ? "." : " and make no correction."));
    }
  }

  Observer& inner_;
  const Workspace& ws_;
  int n_;
  int e_;
  Method method_;
  // Overwritten by later events of the same kind: an observer that wants to keep the values must
  // copy them during its call.
  std::vector<double> values_, wr_, wi_, matrix_;
  int pass_ = 0;
  int negative_ = 0;
  double tolerance_ = 0.0;
  bool compared_ = false;
  bool complex_ = false;
};

void scale(VectorView v, int n, int e) {
  for (int k = 1; k <= n; ++k) v(k) = std::ldexp(v(k), e);
}

}  // namespace

int distance_exponent(MatrixView d, int n) {
  double largest = 0.0;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) largest = std::fmax(largest, std::fabs(d(i, j)));
  }
  // A largest distance of 10 gives 3, since 10 / 2^3 = 1.25. Zero has no usable exponent and
  // infinity none at all, so both leave the data unscaled; fmax passes over a NaN.
  return largest > 0.0 && std::isfinite(largest) ? std::ilogb(largest) : 0;
}

void scale(MatrixView m, int rows, int columns, int e) {
  for (int j = 1; j <= columns; ++j) {
    for (int i = 1; i <= rows; ++i) m(i, j) = std::ldexp(m(i, j), e);
  }
}

Outcome analyse_distances(Workspace& ws, int n, Method method, bool intermediate,
                          Observer& observer, bool arnoldi_constant, double distort_arnoldi) {
  Outcome out;
  const int e = n >= 1 && n <= ws.order() ? distance_exponent(ws.d, n) : 0;
  out.exponent = e;
  scale(ws.d, n, n, -e);
  Rescaled rescaled(observer, ws, n, e, method, intermediate);
  Options options{method, intermediate, true, arnoldi_constant, distort_arnoldi};
  Analysis& a = out.analysis;
  a = analyse(ws, n, options, rescaled);
  // The other half of an Arnoldi constant's certificate: no eigenvalue of
  // the corrected pass below minus its tolerance.
  if (a.status == Status::done && a.constant_products > 0 && ws.eigval(n) < -a.pass[1].tolerance) {
    rescaled.note(
        "The Arnoldi iteration's Cailliez constant leaves a negative eigenvalue; the analysis "
        "runs again with the Special matrix's eigenvalues.");
    options.arnoldi_constant = false;
    // ws.d still holds the scaled distances. The front end's observer receives the events of this
    // run after those of the first.
    a = analyse(ws, n, options, rescaled);
  }
  out.console_negative = rescaled.console_negative;
  // An analysis that did not finish returns with the workspace still in scaled units and the
  // figures empty.
  if (a.status != Status::done) return out;

  // Two objects at distance 10 have e = 3 and are analysed at 1.25: the eigenvalue 1.25^2 / 2 =
  // 0.78125 times 2^6 is 50 = 10^2 / 2, and the coordinates of magnitude 0.625 times 2^3 become 5.
  scale(ws.eigval, n, 2 * e);
  if (a.passes == 2) scale(ws.first_eigval, n, 2 * e);
  scale(ws.alpha, n, a.axes, e);
  for (int p = 0; p < a.passes; ++p) {
    a.pass[p].trace = std::ldexp(a.pass[p].trace, 2 * e);
    a.pass[p].sum = std::ldexp(a.pass[p].sum, 2 * e);
    a.pass[p].tolerance = std::ldexp(a.pass[p].tolerance, 2 * e);
  }
  a.lambda = std::ldexp(a.lambda, 2 * e);
  a.c2 = std::ldexp(a.c2, e);
  a.imaginary = std::ldexp(a.imaginary, e);
  for (int k = 1; k <= n; ++k) {
    // Finite in the scaled units, an eigenvalue can still overflow when multiplied by 2^2e; the
    // figures are not derived from such values.
    if (!std::isfinite(ws.eigval(k))) {
      a.status = Status::overflow;
      return out;
    }
  }
  out.figures = derive_figures(ws.eigval.data, n);
  return out;
}

}  // namespace pcoa
