#include "ordination/iterative.hpp"

#include <Spectra/GenEigsSolver.h>
#include <Spectra/SymEigsSolver.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <exception>
#include <limits>
#include <new>
#include <string>

#include "eigen/product.hpp"
#include "ordination/gower.hpp"

namespace pcoa {

namespace {

// Thrown out of a solver when the interrupt flag is seen between products.
struct Interrupted {};

// What every operator shares: the order, the team, the interrupt flag and
// the count of products.
struct Context {
  int n;
  Team* team;
  const Scratch* scratch;
  long* products;

  void count() const {
    if (scratch->interrupted()) throw Interrupted{};
    ++*products;
  }
};

// y = a x + shift x: a pass's centred matrix, shifted so that the solvers'
// relative convergence test sees the scale of the matrix at both ends.
class Centred {
 public:
  using Scalar = double;
  Centred(const Context& c, MatrixView a, double sign, double shift)
      : c_(c), a_(a), sign_(sign), shift_(shift) {}
  Eigen::Index rows() const { return c_.n; }
  Eigen::Index cols() const { return c_.n; }
  void perform_op(const double* x, double* y) const {
    c_.count();
    symmetric_product(a_, c_.n, x, y, c_.team);
    if (sign_ == 1.0 && shift_ == 0.0) return;
    for (int i = 0; i < c_.n; ++i) y[i] = shift_ * x[i] + sign_ * y[i];
  }

 private:
  Context c_;
  MatrixView a_;
  double sign_, shift_;
};

// The operator [[0, 2A], [-I, -4B]] of order 2n on (x1, x2), from A (top
// 2) or from 2A (top 1): scaling by 2 is exact, so both give the same bits.
class Special {
 public:
  using Scalar = double;
  Special(const Context& c, MatrixView a, MatrixView b, double* work, double top = 2.0)
      : c_(c), a_(a), b_(b), work_(work), top_(top) {}
  Eigen::Index rows() const { return 2 * static_cast<Eigen::Index>(c_.n); }
  Eigen::Index cols() const { return rows(); }
  void perform_op(const double* x, double* y) const {
    c_.count();
    const int n = c_.n;
    symmetric_products(a_, b_, n, x + n, y, work_, c_.team);
    for (int i = 0; i < n; ++i) {
      y[n + i] = -x[i] - 4.0 * work_[i];
      y[i] = top_ * y[i];
    }
  }

 private:
  Context c_;
  MatrixView a_, b_;
  double* work_;
  double top_;
};

// The subspace of a solve for nev values: at least 20 vectors and twice
// the values, never more than the order.
int subspace(int nev, int order) { return std::min(order, std::max(2 * nev + 1, 20)); }

constexpr int MAX_RESTARTS = 1000;
constexpr double LANCZOS_TOLERANCE = 1e-13;
constexpr double ARNOLDI_TOLERANCE = 1e-12;

// The nev leading eigenpairs of the operator, largest first; false when
// the solver did not converge.
template <typename Op>
bool leading(Op& op, int nev, int order, Eigen::VectorXd& values, Eigen::MatrixXd* vectors) {
  Spectra::SymEigsSolver<Op> solver(op, nev, subspace(nev, order));
  solver.init();
  solver.compute(Spectra::SortRule::LargestAlge, MAX_RESTARTS, LANCZOS_TOLERANCE,
                 Spectra::SortRule::LargestAlge);
  const bool converged = solver.info() == Spectra::CompInfo::Successful;
  if (converged) {
    values = solver.eigenvalues();
    if (vectors != nullptr) *vectors = solver.eigenvectors();
  }
  return converged;
}

// The smallest eigenvalue of the matrix a, whose largest is `top`: the
// largest of top·I - a, taken back.
bool smallest(const Context& c, MatrixView a, double top, double& value) {
  const double shift = std::max(std::fabs(top), std::numeric_limits<double>::min());
  Centred op(c, a, -1.0, shift);
  Eigen::VectorXd v;
  const bool converged = leading(op, 1, c.n, v, nullptr);
  if (converged) value = shift - v(0);
  return converged;
}

double trace_of(MatrixView a, int n) {
  double t = 0.0;
  for (int i = 1; i <= n; ++i) t = t + a(i, i);
  return t;
}

// a = a + s·(I - J/n): the centred matrix of distances whose squares grew
// by 2s (s = c1), or with the terms of b, the Cailliez matrix.
void add_centring(MatrixView a, MatrixView b, double tc, double s, int n, Team* team) {
  const double off = -(s / static_cast<double>(n));
  const double on = s + off;
  const int count = parts(team);
  each_part(team, [&](int t) {
    const Share cols = share(1, n + 1, t, count, 1);
    for (int j = cols.lo; j < cols.hi; ++j) {
      for (int i = 1; i <= n; ++i) {
        const double base = tc != 0.0 ? a(i, j) + tc * b(i, j) : a(i, j);
        a(i, j) = base + (i == j ? on : off);
      }
    }
  });
}

// Columns 1..k of the coordinates from the eigenvectors: each one turned so
// that its element of largest magnitude (the first of equal ones) is
// positive, times the root of its eigenvalue.
void coordinates_from(const Eigen::MatrixXd& vectors, const Eigen::VectorXd& values, int k, int n,
                      MatrixView out) {
  for (int j = 0; j < k; ++j) {
    int at = 0;
    for (int i = 1; i < n; ++i) {
      if (std::fabs(vectors(i, j)) > std::fabs(vectors(at, j))) at = i;
    }
    const double sign = vectors(at, j) < 0.0 ? -1.0 : 1.0;
    const double root = std::sqrt(values(j));
    for (int i = 0; i < n; ++i) out(i + 1, j + 1) = sign * vectors(i, j) * root;
  }
}

// A Cailliez constant as an iteration found it, with the null vector of
// the corrected matrix there; why is set when it found none.
struct Constant {
  const char* why = nullptr;
  double c2 = 0.0;
  bool complex = false;
  double imaginary = 0.0;
  Eigen::VectorXd v;
  long products = 0;
};

// The rightmost eigenvalue of the 2n operator by Arnoldi; v the lower half
// of its eigenvector.
Constant by_arnoldi(const Context& c, MatrixView a, MatrixView b, double top = 2.0) {
  Constant k;
  const long before = *c.products;
  Eigen::VectorXd work(c.n);
  Special op(c, a, b, work.data(), top);
  Spectra::GenEigsSolver<Special> solver(op, 1, std::min(2 * c.n, 40));
  solver.init();
  solver.compute(Spectra::SortRule::LargestReal, MAX_RESTARTS, ARNOLDI_TOLERANCE,
                 Spectra::SortRule::LargestReal);
  k.products = *c.products - before;
  if (solver.info() != Spectra::CompInfo::Successful) {
    k.why = "the Arnoldi iteration for the Cailliez constant did not converge";
    return k;
  }
  const std::complex<double> theta = solver.eigenvalues()(0);
  k.c2 = theta.real();
  k.complex = std::fabs(theta.imag()) > ITERATIVE_TOLERANCE * std::abs(theta);
  if (k.complex) k.imaginary = theta.imag();
  k.v = solver.eigenvectors().col(0).tail(c.n).real();
  return k;
}

}  // namespace

CailliezConstant arnoldi_constant(Workspace& ws, int n, const Options& options, Observer& observer,
                                  long& products) {
  products = 0;
  const auto give_way = [&](const char* why) {
    products = 0;
    observer.note(std::string("The Arnoldi iteration gave no Cailliez constant (") + why +
                  "); the Special matrix's eigenvalues give it.");
    return cailliez_constant(ws, n, options, observer);
  };
  if (n < 24) return give_way("too few objects for the iterative road");
  // delta2 = centred [-0.5 d] in the columns after delta1's.
  const MatrixView delta1 = ws.delta1;
  const MatrixView b{delta1.column(n + 1), delta1.ld};
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) b(i, j) = -(ws.d(i, j) * 0.5);
  }
  gower(b, ws.colmean, n, ws.scratch.team);
  long count = 0;
  Context c{n, ws.scratch.team, &ws.scratch, &count};
  CailliezConstant result;
  try {
    Constant found = by_arnoldi(c, delta1, b, 1.0);
    if (found.why != nullptr) return give_way(found.why);
    found.c2 = found.c2 * options.distort_arnoldi;
    Eigen::VectorXd& v = found.v;
    v.array() -= v.mean();
    if (!(found.c2 > 0.0) || !std::isfinite(found.c2) || v.norm() == 0.0) {
      return give_way("no positive constant");
    }
    // v' M(c) v at c = c2 (1 - tolerance), M(c) = alpha + 2c delta2 +
    // (c^2 / 2)(I - J/n), from 2 alpha v and delta2 v.
    Eigen::VectorXd av(n), bv(n);
    c.count();
    symmetric_products(delta1, b, n, v.data(), av.data(), bv.data(), c.team);
    const double low = found.c2 * (1.0 - ITERATIVE_TOLERANCE);
    const double below = 0.5 * dot(v.data(), av.data(), n) +
                         2.0 * low * dot(v.data(), bv.data(), n) +
                         ((low * low) / 2.0) * dot(v.data(), v.data(), n);
    if (!(below < 0.0)) return give_way("slightly below its constant the matrix stays positive");
    result.c2 = found.c2;
    result.complex = found.complex;
    result.imaginary = found.imaginary;
  } catch (const Interrupted&) {
    // The pass that follows sees the flag before it begins.
    result.status = SolverStatus::converged;
    return result;
  } catch (const std::bad_alloc&) {
    return give_way("no memory for its vectors");
  } catch (const std::exception&) {
    return give_way("the solver failed");
  }
  products = count;
  observer.note(
      "The Cailliez constant is the rightmost eigenvalue of the Special matrix, found "
      "by the Arnoldi iteration in " +
      std::to_string(count) +
      " products with alpha and delta2 without forming the matrix; slightly below it a "
      "vector proves the corrected matrix not positive semi-definite.");
  // The eigenvalue the listing and the observer's checks read.
  for (int k = 1; k <= 2 * n; ++k) {
    ws.wr(k) = 0.0;
    ws.wi(k) = 0.0;
  }
  ws.wr(1) = result.c2;
  ws.wi(1) = result.imaginary;
  observer.cailliez_constant(result.c2);
  return result;
}

IterativeWorkspace::IterativeWorkspace(int n, int axes, Method method) : n_(n), axes_(axes) {
  const int ld = Workspace::leading_dimension(n);
  const std::size_t square = static_cast<std::size_t>(ld) * static_cast<std::size_t>(n);
  const std::size_t matrices = method == Method::cailliez ? 2 : 1;
  const std::size_t vectors = static_cast<std::size_t>(ld) * static_cast<std::size_t>(axes + 2);
  storage_.reset(new double[matrices * square + vectors]);
  double* p = storage_.get();
  a = MatrixView{p, ld};
  p += square;
  b = method == Method::cailliez ? MatrixView{p, ld} : MatrixView{nullptr, ld};
  if (method == Method::cailliez) p += square;
  coordinates = MatrixView{p, ld};
  p += static_cast<std::size_t>(ld) * static_cast<std::size_t>(axes);
  eigval = VectorView{p};
  colmean = VectorView{p + ld};
  scratch = Scratch{nullptr, 0, nullptr, nullptr};
}

std::size_t IterativeWorkspace::bytes(int n, int axes, Method method) {
  const auto ld = static_cast<std::size_t>(Workspace::leading_dimension(n));
  const auto un = static_cast<std::size_t>(n);
  const std::size_t matrices = method == Method::cailliez ? 2 : 1;
  // The solvers' bases: up to 2n x 20 for the Cailliez constant, n x (2K+1)
  // for the leading axes, and a few vectors more.
  const auto k = static_cast<std::size_t>(std::max(2 * axes + 1, 20));
  const std::size_t solver = (std::max<std::size_t>(2 * 20 * 2, k + k) + 16) * un;
  return sizeof(double) * (matrices * ld * un + ld * static_cast<std::size_t>(axes + 2) + solver);
}

void IterativeWorkspace::set_threads(int threads) {
  if (threads <= 1) {
    team_.reset();
  } else if (threads != this->threads()) {
    team_ = std::make_unique<Team>(std::min(threads, Team::MAX_SIZE));
  }
  scratch.team = team_.get();
}

IterativeAnalysis analyse_iterative(IterativeWorkspace& ws, int n,
                                    const IterativeOptions& options) {
  IterativeAnalysis r;
  const int k = std::min(options.axes, n);
  if (n < 1 || n > ws.order() || k < 1 || k > ws.axes()) {
    r.status = Status::order_too_large;
    return r;
  }
  const Method method = options.method;
  const auto fall_back = [&r](const char* why) {
    r.fallback = true;
    r.why = why;
    return r;
  };
  // A Krylov subspace needs room beyond the values it keeps.
  if (n < subspace(k, n) + 1 || n < 24) return fall_back("too few objects for the iterative road");

  Context c{n, ws.scratch.team, &ws.scratch, &r.products};
  Eigen::VectorXd values;
  Eigen::MatrixXd vectors;
  try {
    r.passes = 1;
    if (method == Method::cailliez) {
      for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) ws.b(i, j) = -(ws.a(i, j) * 0.5);
      }
    }
    form_matrix_a(ws.a, ws.a, n);
    gower(ws.a, ws.colmean, n, c.team);
    r.trace[0] = trace_of(ws.a, n);
    if (!all_finite(ws.a, n)) {
      r.status = Status::overflow;
      return r;
    }

    // Pass 1: its largest eigenvalue, then its smallest.
    Centred first(c, ws.a, 1.0, 0.0);
    if (!leading(first, 1, n, values, nullptr)) {
      return fall_back("the Lanczos iteration for the largest eigenvalues did not converge");
    }
    r.largest = values(0);
    if (!smallest(c, ws.a, r.largest, r.smallest)) {
      return fall_back("the Lanczos iteration for the smallest eigenvalue did not converge");
    }
    const double scale1 = std::max(std::fabs(r.largest), std::fabs(r.smallest));
    r.negative = r.smallest < -ITERATIVE_TOLERANCE * scale1;

    if (r.negative && method == Method::lingoes) {
      r.lambda = r.smallest;
      add_centring(ws.a, ws.a, 0.0, -r.lambda, n, c.team);
      r.passes = 2;
    } else if (r.negative && method == Method::cailliez) {
      gower(ws.b, ws.colmean, n, c.team);
      Constant found = by_arnoldi(c, ws.a, ws.b);
      r.constant_products = found.products;
      if (found.why != nullptr) return fall_back(found.why);
      r.c2 = found.c2 * options.distort_c2;
      r.complex = found.complex;
      r.imaginary = found.imaginary;
      Eigen::VectorXd& v = found.v;
      v.array() -= v.mean();
      if (!(r.c2 > 0.0) || !std::isfinite(r.c2) || v.norm() == 0.0) {
        return fall_back("the iteration for the Cailliez constant gave no positive constant");
      }
      add_centring(ws.a, ws.b, 2.0 * r.c2, (r.c2 * r.c2) / 2.0, n, c.team);
      r.passes = 2;

      // The proof below c2: v' M(c) v < 0 at c = c2 (1 - tolerance), from
      // v' M(c2) v and the terms of b and of the centring.
      Eigen::VectorXd mv(n), bv(n);
      c.count();
      symmetric_products(ws.a, ws.b, n, v.data(), mv.data(), bv.data(), c.team);
      const double low = r.c2 * (1.0 - ITERATIVE_TOLERANCE);
      r.below = dot(v.data(), mv.data(), n) + 2.0 * (low - r.c2) * dot(v.data(), bv.data(), n) +
                ((low * low - r.c2 * r.c2) / 2.0) * dot(v.data(), v.data(), n);
      if (!(r.below < 0.0)) {
        return fall_back(
            "the Cailliez constant failed its certificate: slightly below it the "
            "corrected matrix is still positive semi-definite");
      }
    }
    // The K leading pairs of the last pass.
    if (r.passes == 2) r.trace[1] = trace_of(ws.a, n);
    Centred last(c, ws.a, 1.0, 0.0);
    if (!leading(last, k, n, values, &vectors)) {
      return fall_back("the Lanczos iteration for the leading eigenvalues did not converge");
    }
    if (r.passes == 2) {
      if (method == Method::cailliez) {
        if (!smallest(c, ws.a, values(0), r.certified_smallest)) {
          return fall_back("the Lanczos iteration for the certificate did not converge");
        }
        if (r.certified_smallest < -ITERATIVE_TOLERANCE * std::fabs(values(0))) {
          return fall_back(
              "the Cailliez constant failed its certificate: the corrected matrix "
              "keeps a negative eigenvalue");
        }
      }
    }
  } catch (const Interrupted&) {
    r.status = Status::interrupted;
    return r;
  } catch (const std::bad_alloc&) {
    r.status = Status::order_too_large;
    return r;
  } catch (const std::exception&) {
    return fall_back("the iterative solver failed");
  }

  const double top = std::fabs(values(0));
  for (int j = 1; j <= k; ++j) ws.eigval(j) = values(j - 1);
  r.axes = 0;
  while (r.axes < k && values(r.axes) > ITERATIVE_TOLERANCE * top) ++r.axes;
  coordinates_from(vectors, values, r.axes, n, ws.coordinates);
  return r;
}

}  // namespace pcoa
