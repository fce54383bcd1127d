// The iterative road: the analysis of a distance matrix through products
// alone.  The centred matrix (and for the Cailliez correction the centred
// [-0.5 d]) are held by columns, read as rows since they are symmetric, and
// reached only by the products of eigen/product.hpp and dot products of
// n-vectors; the eigen-solvers keep O(n·K) vectors of their own.  It finds
// the smallest and largest eigenvalue of pass 1 (whether to correct, and
// Lingoes' constant), the Cailliez constant as the rightmost eigenvalue of
// the operator [[0, 2A], [-I, -4B]] by Arnoldi, and the K leading eigenpairs
// of the final matrix by Lanczos.  Every Cailliez constant comes with a
// certificate: the corrected centred matrix has no eigenvalue below minus
// the tolerance, and slightly below the constant a vector proves it is no
// longer positive semi-definite.  Where a certificate or an iteration fails
// the result says so and the caller runs the dense road instead.
//
// The products keep one order of operations, whatever the team, and the
// solvers' own arithmetic runs on the caller's thread, so a result is the
// same bits for every number of threads and in both instruction-set forms.
// The solvers' vectors are allocated when a solve begins (std::bad_alloc
// ends the analysis with Status::order_too_large); the matrices are the
// caller's.
#pragma once

#include <cstddef>

#include "core/matrix.hpp"
#include "core/workspace.hpp"
#include "ordination/analysis.hpp"
#include "ordination/cailliez.hpp"

namespace pcoa {

// The tolerance of the road's decisions, relative to the largest magnitude
// of an eigenvalue of the pass: 2^-26, the square root of the double's
// rounding unit, the front ends' relative tolerance.
inline constexpr double ITERATIVE_TOLERANCE = 1.0 / 67108864.0;

// The road of the eigen-analysis: every eigenvalue by the dense solvers,
// the leading ones by the iterative road, or the faster of the two for the
// data's size.
enum class Solver { dense, iterative, automatic };

// From this many objects on, the automatic choice takes the iterative road
// when only the leading axes are asked for.
inline constexpr int AUTO_ITERATIVE_OBJECTS = 1000;

// The storage of one iterative analysis of n objects with K axes: the
// matrix a (distances in, then the centred matrix of each pass), for the
// Cailliez correction b, and the coordinates, n x K.
class IterativeWorkspace {
 public:
  IterativeWorkspace(int n, int axes, Method method);
  // Bytes of storage for n objects, K axes and the method (the matrices, the
  // coordinates and the solvers' vectors).
  static std::size_t bytes(int n, int axes, Method method);

  void set_threads(int threads);
  int threads() const { return parts(team_.get()); }

  int order() const { return n_; }
  int axes() const { return axes_; }

  MatrixView a;            // the distances, then the centred matrix
  MatrixView b;            // Cailliez: the centred [-0.5 d]; unused otherwise
  MatrixView coordinates;  // n x K, one object per row
  VectorView eigval;       // the K leading eigenvalues of the last pass, largest first
  VectorView colmean;
  Scratch scratch{};  // only the interrupt flag and the team are used

 private:
  int n_;
  int axes_;
  std::unique_ptr<double[]> storage_;
  std::unique_ptr<Team> team_;
};

struct IterativeOptions {
  Method method = Method::none;
  int axes = 2;  // K, at most n
  // For tests: the constant the Arnoldi iteration returns is multiplied by
  // this before it is certified.
  double distort_c2 = 1.0;
};

struct IterativeAnalysis {
  Status status = Status::done;
  // The dense road should run instead: the Cailliez constant failed its
  // certificate or an iteration did not converge; what failed is in `why`.
  bool fallback = false;
  const char* why = "";
  int passes = 0;
  double trace[2] = {0.0, 0.0};  // of the centred matrix of each pass
  double smallest = 0.0;         // the smallest eigenvalue of pass 1
  double largest = 0.0;          // the largest eigenvalue of pass 1
  bool negative = false;         // pass 1 has an eigenvalue below the tolerance
  double lambda = 0.0;           // Lingoes: the smallest eigenvalue of pass 1 (c1 = -lambda)
  double c2 = 0.0;               // Cailliez constant
  bool complex = false;          // the rightmost eigenvalue came as a complex pair
  double imaginary = 0.0;
  double certified_smallest = 0.0;  // Cailliez: the smallest eigenvalue after the correction
  double below = 0.0;  // Cailliez: the proof's Rayleigh quotient slightly below c2 (negative)
  int axes = 0;        // leading eigenvalues above the tolerance, with coordinates
  long products = 0;   // matrix-vector products of the whole analysis
  long constant_products = 0;  // of them, the Cailliez constant's
};

// The dense road's Cailliez constant by the Arnoldi iteration above, on
// products with delta1 (2 alpha, as store_delta1 leaves it) and the centred
// [-0.5 d], made in the Special matrix's storage beside it: the rightmost
// eigenvalue of the Special matrix without forming it, with the first half
// of its certificate (slightly below c2 a vector proves the corrected matrix
// not positive semi-definite; the pass that follows finds every eigenvalue,
// whose smallest is the other half).  Where the iteration does not converge
// or the proof fails, the observer is told why and the Special matrix's
// eigenvalues give the constant.  products counts the iteration's products
// (0 when it gave way).
CailliezConstant arnoldi_constant(Workspace& ws, int n, const Options& options, Observer& observer,
                                  long& products);

// Analyses the distances in ws.a (n x n, zero diagonal; overwritten).  On
// return ws.eigval(1..K) holds the K leading eigenvalues of the last pass
// and columns 1..axes of ws.coordinates the principal coordinates (each
// eigenvector, its largest element positive, times the root of its
// eigenvalue).
IterativeAnalysis analyse_iterative(IterativeWorkspace& ws, int n, const IterativeOptions& options);

}  // namespace pcoa
