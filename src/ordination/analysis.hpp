// The whole analysis of a distance matrix: one pass, or two where a
// correction for negative eigenvalues applies.  It works in a workspace made
// beforehand, allocates nothing, never ends the process and writes nothing:
// what a front end shows while it runs reaches it through an observer, and
// what went wrong comes back in the result.
#pragma once

#include <string_view>

#include "core/matrix.hpp"
#include "core/workspace.hpp"

namespace pcoa {

// Correction for negative eigenvalues.
enum class Method {
  lingoes,   // d' = sqrt(d^2 + 2 c1), c1 minus the most negative eigenvalue
  cailliez,  // d' = d + c2, c2 the largest eigenvalue of the Special matrix
  none,      // coordinates of the positive eigenvalues only
};

struct Options {
  Method method = Method::none;
  bool intermediate = false;  // show every intermediate matrix
  // The console program's rules (false): an eigenvalue within the absolute
  // EIGEN_TOLERANCE of 0 counts as zero, each axis is scaled by the root of
  // its eigenvalue rounded to single precision, and any imaginary part makes
  // the Special matrix's largest eigenvalue complex.  Scale-free (true):
  // the tolerance is RELATIVE_TOLERANCE times the largest eigenvalue's
  // magnitude in each pass, the root keeps double precision, and an
  // imaginary part counts only beyond IMAGINARY_TOLERANCE times the largest
  // modulus among the Special matrix's eigenvalues.
  bool scale_free = false;
  // The Cailliez constant by the iterative road's Arnoldi iteration on
  // products with alpha and delta2 instead of the Special matrix's dense
  // eigenvalues, where it converges and proves itself (else the Special
  // matrix's, with a note); not with intermediate.
  bool arnoldi_constant = false;
  // For tests: the constant the Arnoldi iteration returns is multiplied by
  // this before it is certified.
  double distort_arnoldi = 1.0;
};

// The matrices an observer is shown under intermediate printing.
enum class Stage {
  matrix_a,        // A = [-0.5 d^2] of the pass
  centred,         // A after Gower's centring (alpha)
  delta1,          // 2 alpha of pass 1
  delta2,          // [-0.5 d]
  delta2_centred,  // delta2 after Gower's centring
  delta2_scaled,   // -4 times the centred delta2
  special,         // the Special matrix, of twice the order
};

// Called by the analysis at each point where there is something to show, in
// this order within a pass.  Every function does nothing by default.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void pass_begins(int /*pass*/) {}
  // Only under intermediate printing; m is order x order.
  virtual void matrix(Stage /*stage*/, MatrixView /*m*/, int /*order*/) {}
  virtual void trace(double /*trace*/) {}
  // The eigenvalues of the pass, largest first.
  virtual void eigenvalues(VectorView /*values*/, int /*n*/) {}
  // Pass 1 only, one of these three: no eigenvalue below the tolerance;
  // some, left uncorrected by choice; some, and the Lingoes lambda (-c1).
  virtual void no_negative_eigenvalues() {}
  virtual void negative_eigenvalues_ignored() {}
  virtual void lingoes_constant(double /*lambda*/) {}
  // A remark of the front end's on what the analysis decided, in words.
  virtual void note(std::string_view /*text*/) {}
  // The sum of the eigenvalues, and whether it misses the trace.
  virtual void eigenvalue_sum(double /*sum*/, bool /*off_trace*/) {}
  // The Cailliez step after pass 1: it begins; the eigenvalues of the
  // Special matrix, shown under intermediate printing or when the largest
  // is complex; the constant c2.
  virtual void special_matrix_begins() {}
  virtual void special_eigenvalues(VectorView /*wr*/, VectorView /*wi*/, int /*order*/,
                                   bool /*complex*/) {}
  virtual void cailliez_constant(double /*c2*/) {}
  virtual void pass_ends(int /*pass*/) {}
};

// How an analysis ended.
enum class Status {
  done,
  symmetric_no_convergence,  // tqli ran out of iterations
  general_no_convergence,    // hqr ran out of iterations (Special matrix)
  overflow,                  // the centred matrix holds a value that is not finite
  order_too_large,           // n beyond what the workspace was made for
  interrupted,               // the workspace's interrupt flag was set
  misuse,                    // a solver was given less scratch than the order needs: a fault
                             // of the caller's, not of the data
};

struct PassSummary {
  double trace = 0.0;      // of the Gower-centred matrix
  double sum = 0.0;        // of the eigenvalues
  double tolerance = 0.0;  // within which an eigenvalue counts as zero
  int negative = 0;        // eigenvalues below -tolerance
};

struct Analysis {
  Status status = Status::done;
  int passes = 0;  // passes begun: 1, or 2 after a correction
  PassSummary pass[2];
  double lambda = 0.0;     // Lingoes: the most negative eigenvalue of pass 1 (c1 = -lambda)
  double c2 = 0.0;         // Cailliez constant
  bool complex = false;    // the largest eigenvalue of the Special matrix is complex
  double imaginary = 0.0;  // its imaginary part then
  int axes = 0;            // axes kept: n minus the trailing zero eigenvalues
  // The matrix-vector products of the Arnoldi iteration that gave c2; 0
  // where the Special matrix's eigenvalues gave it.
  long constant_products = 0;
};

// Analyses the distances in ws.d (n x n, zero diagonal; not changed).  On
// return ws.eigval holds the eigenvalues of the last pass, largest first,
// ws.first_eigval those of pass 1 when two passes ran, and columns 1..axes
// of ws.alpha the principal coordinates, one object per row.  When the
// interrupt flag of ws.scratch is set the analysis ends at its next check
// with Status::interrupted.
Analysis analyse(Workspace& ws, int n, const Options& options, Observer& observer);

// Orders eigval(1..n) decreasingly by straight insertion; order(j) ends as
// the original position of the j-th value.
void order_eigenvalues(VectorView eigval, int* order, int n);

// Single-precision tolerances of the analysis, widened to double.
inline constexpr double EIGEN_TOLERANCE = static_cast<double>(5.0e-6f);
inline constexpr float TRACE_TOLERANCE = 1.0e-5f;

// The scale-free tolerances: 2^-26, the square root of the double's
// rounding unit, far above the rounding error of the eigenvalues (about
// n eps max |e|) and far below a negative eigenvalue that data give; and
// 2^-23 (8 times as much), within which the two eigenvalues that rounding
// splits out of a double real one (their imaginary parts of the order of
// sqrt(eps) of the matrix's scale) still count as real.  Both are powers of
// two, so that scaling the data by one changes no decision.
inline constexpr double RELATIVE_TOLERANCE = 1.0 / 67108864.0;
inline constexpr double IMAGINARY_TOLERANCE = 1.0 / 8388608.0;

// The number of trailing eigenvalues that count as zero: |value| <=
// tolerance with a correction method, value <= tolerance without.
int count_skipped(VectorView eigval, int n, Method method, double tolerance = EIGEN_TOLERANCE);

// The tolerance of a pass's eigenvalues, largest first, under the options.
double pass_tolerance(VectorView eigval, int n, bool scale_free);

}  // namespace pcoa
