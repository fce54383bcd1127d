// The extension module pcoa._core: the analysis core seen from Python.  It
// copies the caller's arrays into storage made once per call, runs the core
// with the interpreter's lock released, and hands back what the core
// computed.  The names of the options, the check of a matrix and the
// derived figures are those every front end shares; the checks of Python's
// types live in the package, and the functions here refuse what would
// make them read outside an array.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/interruptible.hpp"
#include "core/workspace.hpp"
#include "data/distance.hpp"
#include "data/similarity.hpp"
#include "data/transform.hpp"
#include "ordination/analysis.hpp"
#include "ordination/descriptors.hpp"
#include "ordination/fit.hpp"
#include "shared/analysis.hpp"
#include "shared/biplot.hpp"
#include "shared/checks.hpp"
#include "shared/groups.hpp"
#include "shared/layout.hpp"
#include "shared/leading.hpp"
#include "shared/names.hpp"
#include "shared/palette.hpp"

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
using FortranArray = py::array_t<double, py::array::f_style>;

template <typename T, std::size_t N>
T choose(std::string_view name, const pcoa::Named<T> (&table)[N], std::string_view what) {
  if (const std::optional<T> value = pcoa::find_name(table, name)) return *value;
  throw std::invalid_argument("unknown " + std::string(what) + " '" + std::string(name) + "'");
}

const char* domain_name(pcoa::DomainError e) {
  switch (e) {
    case pcoa::DomainError::none: return "none";
    case pcoa::DomainError::root_of_negative: return "root_of_negative";
    case pcoa::DomainError::log_of_nonpositive: return "log_of_nonpositive";
    case pcoa::DomainError::zero_sum_row: return "zero_sum_row";
    case pcoa::DomainError::interrupted: return "interrupted";
  }
  return "none";
}

// The names of a table, in its order, as a tuple of str.
template <typename T, std::size_t N>
py::tuple names(const pcoa::Named<T> (&table)[N]) {
  py::tuple out(N);
  for (std::size_t k = 0; k < N; ++k) out[k] = py::str(std::string(table[k].name));
  return out;
}

template <typename T, std::size_t N>
py::dict titles(const pcoa::Named<T> (&table)[N]) {
  py::dict out;
  for (const auto& e : table) out[py::str(std::string(e.name))] = std::string(e.title);
  return out;
}

// A two-dimensional array of at least one row and one column.
void require_table(const Array& a, const char* what) {
  if (a.ndim() != 2) throw std::invalid_argument(std::string(what) + " must be 2-D");
  if (a.shape(0) < 1 || a.shape(1) < 1)
    throw std::invalid_argument(std::string(what) + " is empty");
  // Callers cast both extents to int. The limit of 10^9 stays below the largest 32-bit int,
  // 2147483647, so neither the casts nor a loop index one past the end can overflow.
  if (a.shape(0) > 1'000'000'000 || a.shape(1) > 1'000'000'000) {
    throw std::invalid_argument(std::string(what) + " is too large");
  }
}

// Runs work on a thread of its own while the calling thread, without the
// interpreter's lock, waits for it and every 20 ms lets the interpreter run
// its signal handlers.  When a handler raises (Ctrl-C gives
// KeyboardInterrupt), the flag is set, the work ends at its next check, and
// the handler's exception reaches the caller.
template <typename Work>
void run_interruptible(std::atomic<bool>& flag, Work&& work) {
  bool raised = false;
  {
    py::gil_scoped_release release;
    raised = pcoa::run_interruptible(flag, work, [] {
      py::gil_scoped_acquire acquire;
      return PyErr_CheckSignals() != 0;
    });
  }
  if (raised) throw py::error_already_set();
}

py::array_t<double> vector_of(pcoa::VectorView v, int n) {
  py::array_t<double> out(n);
  double* p = out.mutable_data();
  // Views count from 1 and NumPy memory from 0, so v(1) goes to p[0] and v(n) to p[n - 1].
  for (int i = 1; i <= n; ++i) p[i - 1] = v(i);
  return out;
}

py::array_t<double> array_of(const std::vector<double>& v) {
  py::array_t<double> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

py::dict pass_of(const pcoa::PassSummary& s) {
  py::dict d;
  d["trace"] = s.trace;
  d["sum"] = s.sum;
  d["negative"] = s.negative;
  return d;
}

// The order of a square distance matrix.
int square_order(const Array& matrix) {
  require_table(matrix, "the distance matrix");
  if (matrix.shape(0) != matrix.shape(1)) {
    throw std::invalid_argument("the distance matrix must be square");
  }
  return static_cast<int>(matrix.shape(0));
}

// What the analysis of either road gives beside its eigenvalues: the
// constants, the complex warning and the coordinates (n x axes).
template <typename A>
void constants_into(py::dict& out, const A& a, pcoa::MatrixView coordinates, int n) {
  out["lambda"] = a.lambda;
  out["c2"] = a.c2;
  out["complex"] = a.complex;
  out["imaginary"] = a.imaginary;
  out["axes"] = a.axes;
  py::array_t<double> coords({n, a.axes});
  pcoa::copy_to_rows(coordinates, n, a.axes, coords.mutable_data());
  out["coordinates"] = coords;
}

py::dict analyse(const Array& matrix, const std::string& method_name, bool similarity, int threads,
                 bool arnoldi) {
  const int n = square_order(matrix);
  const pcoa::Method method = choose(method_name, pcoa::CORRECTIONS, "correction");

  pcoa::Workspace ws(n, n);
  if (threads < 1) throw std::invalid_argument("threads must be at least 1");
  ws.set_threads(threads);
  pcoa::copy_from_rows(matrix.data(), n, n, ws.d);
  pcoa::to_distances(ws.d, n, similarity);

  std::atomic<bool> interrupt{false};
  ws.scratch.interrupt = &interrupt;
  pcoa::Outcome outcome;
  run_interruptible(interrupt, [&] {
    pcoa::Observer quiet;
    outcome = pcoa::analyse_distances(ws, n, method, false, quiet, arnoldi);
  });

  const pcoa::Analysis& a = outcome.analysis;
  py::dict out;
  out["status"] = std::string(pcoa::name_of(pcoa::STATUSES, a.status));
  out["passes"] = a.passes;
  if (a.status != pcoa::Status::done) return out;
  out["eigenvalues"] = vector_of(ws.eigval, n);
  out["first_eigenvalues"] =
      a.passes == 2 ? py::object(vector_of(ws.first_eigval, n)) : py::object(py::none());
  py::list passes;
  for (int p = 0; p < a.passes; ++p) passes.append(pass_of(a.pass[p]));
  out["pass"] = passes;
  constants_into(out, a, ws.alpha, n);
  out["constant_products"] = a.constant_products;
  const pcoa::Figures& f = outcome.figures;
  out["tolerance"] = f.tolerance;
  out["positive"] = f.positive;
  out["negative"] = f.negative;
  out["zero"] = f.zero;
  out["proportion_explained"] = array_of(f.proportion);
  out["cumulative_proportion"] = array_of(f.cumulative);
  out["broken_stick"] = array_of(f.broken_stick);
  return out;
}

// The leading axes of a square matrix on the iterative road, or
// {"fallback": note} where it gives way to the dense road.
py::dict analyse_leading(const Array& matrix, const std::string& method_name, bool similarity,
                         int threads, int axes) {
  const int n = square_order(matrix);
  const pcoa::Method method = choose(method_name, pcoa::CORRECTIONS, "correction");
  if (threads < 1) throw std::invalid_argument("threads must be at least 1");
  if (axes < 1) throw std::invalid_argument("axes must be at least 1");
  const int k = std::min(axes, n);

  pcoa::IterativeWorkspace ws(n, k, method);
  ws.set_threads(threads);
  pcoa::copy_from_rows(matrix.data(), n, n, ws.a);
  pcoa::to_distances(ws.a, n, similarity);
  std::atomic<bool> interrupt{false};
  ws.scratch.interrupt = &interrupt;
  pcoa::LeadingOutcome outcome;
  run_interruptible(interrupt, [&] {
    outcome = pcoa::analyse_leading(ws, n, pcoa::IterativeOptions{method, k});
  });

  const pcoa::IterativeAnalysis& a = outcome.analysis;
  py::dict out;
  out["status"] = std::string(pcoa::name_of(pcoa::STATUSES, a.status));
  out["passes"] = a.passes;
  if (a.status != pcoa::Status::done) return out;
  if (a.fallback) {
    out["fallback"] = pcoa::fallback_note(a);
    return out;
  }
  out["eigenvalues"] = vector_of(ws.eigval, k);
  py::list passes;
  for (int p = 0; p < a.passes; ++p) {
    py::dict pass;
    pass["trace"] = a.trace[p];
    pass["sum"] = py::none();
    pass["negative"] = py::none();
    passes.append(pass);
  }
  out["pass"] = passes;
  constants_into(out, a, ws.coordinates, n);
  out["smallest"] = a.smallest;
  out["negative_first"] = a.negative;
  out["products"] = a.products;
  const pcoa::LeadingFigures& f = outcome.figures;
  out["tolerance"] = f.tolerance;
  out["stick_axes"] = f.stick_axes;
  out["proportion_explained"] = array_of(f.proportion);
  out["cumulative_proportion"] = array_of(f.cumulative);
  out["broken_stick"] = array_of(f.broken_stick);
  return out;
}

// The totals line of a raw table, as every front end refuses it: None, or
// ("row" or "column", its index from 0, the words after its name).
py::object find_totals(const Array& table) {
  if (table.ndim() != 2) throw std::invalid_argument("the table must be 2-D");
  const auto rows = static_cast<int>(table.shape(0));
  const auto columns = static_cast<int>(table.shape(1));
  pcoa::TotalsFinding f;
  {
    py::gil_scoped_release release;
    f = pcoa::find_totals(table.data(), rows, columns);
  }
  if (!f) return py::none();
  return py::make_tuple(f.kind == pcoa::TotalsFinding::Kind::row ? "row" : "column", f.index,
                        pcoa::describe(f));
}

// The matrix check of every front end: None, or (i, j, named, words) with
// the cell found counted from 0 (-1 for the shape), whether the words name
// it already, and the words without the place.
py::object check_matrix(const Array& matrix, bool similarity) {
  if (matrix.ndim() != 2) throw std::invalid_argument("the matrix must be 2-D");
  const auto rows = static_cast<int>(matrix.shape(0));
  const auto columns = static_cast<int>(matrix.shape(1));
  pcoa::MatrixFinding f;
  {
    py::gil_scoped_release release;
    f = pcoa::check_matrix(matrix.data(), rows, columns, similarity);
  }
  if (!f) return py::none();
  constexpr pcoa::MatrixAdvice ADVICE = {"pcoa.distances() turns one into distances",
                                         "use similarity=True", "drop similarity=True", nullptr};
  const pcoa::CellNames cell = {
      [](int i, int j) { return "d[" + std::to_string(i) + ", " + std::to_string(j) + "]"; },
      [](int, int) { return std::string(); }};
  // The shape has no cell; the asymmetry names its two cells in its words.
  using Kind = pcoa::MatrixFinding::Kind;
  const bool shape = f.kind == Kind::not_square || f.kind == Kind::too_few;
  return py::make_tuple(shape ? -1 : f.i, shape ? -1 : f.j, f.kind == Kind::asymmetric,
                        pcoa::describe(f, similarity, ADVICE, cell));
}

// A copy of the table, column by column, as the raw-data procedures read it.
FortranArray column_copy(const Array& table) {
  const auto n = table.shape(0);
  const auto p = table.shape(1);
  // Column order puts entry (i, k), counted from 0, at i + k * n: with 3 rows, (1, 2) lies at 1 +
  // 2 * 3 = 7. The view is therefore given the row count n.
  FortranArray x({n, p});
  pcoa::copy_from_rows(table.data(), static_cast<int>(n), static_cast<int>(p),
                       pcoa::MatrixView{x.mutable_data(), static_cast<int>(n)});
  return x;
}

py::tuple with_check(py::object value, const pcoa::DomainCheck& check) {
  return py::make_tuple(value, domain_name(check.error), check.row, check.column);
}

py::tuple transform(const Array& table, const std::string& name) {
  require_table(table, "the table");
  const pcoa::Transform t = choose(name, pcoa::TRANSFORMS, "transform");
  const int n = static_cast<int>(table.shape(0));
  const int nvar = static_cast<int>(table.shape(1));
  FortranArray y = column_copy(table);
  const pcoa::MatrixView view{y.mutable_data(), n};
  pcoa::DomainCheck check;
  {
    py::gil_scoped_release release;
    check = pcoa::transform(view, n, nvar, t);
  }
  return with_check(check.failed() ? py::object(py::none()) : py::object(y), check);
}

py::tuple distance(const Array& table, const std::string& name, int threads) {
  require_table(table, "the table");
  const pcoa::Coefficient coef = choose(name, pcoa::COEFFICIENTS, "coefficient");
  const int n = static_cast<int>(table.shape(0));
  const int nvar = static_cast<int>(table.shape(1));
  FortranArray x = column_copy(table);
  FortranArray dist({n, n});
  py::array_t<double> colsum(nvar);
  py::array_t<double> rowsum(n);
  const pcoa::MatrixView xv{x.mutable_data(), n};
  const pcoa::MatrixView dv{dist.mutable_data(), n};
  const pcoa::VectorView cv{colsum.mutable_data()};
  const pcoa::VectorView rv{rowsum.mutable_data()};
  if (threads < 1) throw std::invalid_argument("threads must be at least 1");
  // A team for the call, its threads made before the pairs are computed.
  std::optional<pcoa::Team> team;
  if (threads > 1) team.emplace(threads);
  // The pairs are computed where an interrupt ends them at the next row.
  pcoa::DomainCheck check;
  std::atomic<bool> interrupt{false};
  run_interruptible(interrupt, [&] {
    check = pcoa::distance(xv, dv, cv, rv, n, nvar, coef, team ? &*team : nullptr, &interrupt);
  });
  return with_check(check.failed() ? py::object(py::none()) : py::object(dist), check);
}

// The rows of an n x 2 array as points.
std::vector<pcoa::Point> points_of(const Array& xy) {
  if (xy.ndim() != 2 || xy.shape(1) != 2) throw std::invalid_argument("points are an n x 2 array");
  std::vector<pcoa::Point> points(static_cast<std::size_t>(xy.shape(0)));
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto r = static_cast<py::ssize_t>(i);
    points[i] = {xy.at(r, 0), xy.at(r, 1)};
  }
  return points;
}

py::dict dispersion_ellipse(const Array& xy, double conf) {
  const std::vector<pcoa::Point> points = points_of(xy);
  if (points.size() < pcoa::ELLIPSE_LEAST_POINTS) {
    throw std::invalid_argument("an ellipse needs at least two points");
  }
  if (!(conf > 0.0 && conf < 1.0)) throw std::invalid_argument("conf lies between 0 and 1");
  const pcoa::Ellipse e = pcoa::dispersion_ellipse(points, conf);
  py::dict d;
  d["centre"] = py::make_tuple(e.centre.x, e.centre.y);
  d["covariance"] = py::make_tuple(py::make_tuple(e.cxx, e.cxy), py::make_tuple(e.cxy, e.cyy));
  d["scale"] = e.scale;
  d["major"] = e.major;
  d["minor"] = e.minor;
  d["angle"] = e.angle;
  return d;
}

py::list convex_hull(const Array& xy) {
  py::list corners;
  for (const pcoa::Point& p : pcoa::convex_hull(points_of(xy))) {
    corners.append(py::make_tuple(p.x, p.y));
  }
  return corners;
}

// Each label's anchor (x, y) in the points' pixels, or None where it is
// left out.
py::list place_labels(const Array& xy, const std::vector<std::string>& labels, py::tuple frame,
                      double font_size, double radius, bool avoid_overlap,
                      const std::optional<Array>& outward) {
  const std::vector<pcoa::Point> points = points_of(xy);
  const std::vector<pcoa::Point> directions =
      outward ? points_of(*outward) : std::vector<pcoa::Point>();
  const pcoa::Box box{frame[0].cast<double>(), frame[1].cast<double>(), frame[2].cast<double>(),
                      frame[3].cast<double>()};
  py::list out;
  for (const auto& placed :
       pcoa::place_labels(points, labels, box, font_size, radius, avoid_overlap, directions)) {
    if (placed) {
      out.append(py::make_tuple(placed->x, placed->y));
    } else {
      out.append(py::none());
    }
  }
  return out;
}

// The factor of a biplot's arrows (an n x 2 array) in a window.
double arrow_multiplier(const Array& arrows, double x_lo, double x_hi, double y_lo, double y_hi) {
  return pcoa::arrow_multiplier(points_of(arrows), x_lo, x_hi, y_lo, y_hi);
}

// Coordinates n x k (row by row) copied column by column, as the core's
// views hold them.
std::vector<double> columns_of(const Array& x) {
  const auto n = static_cast<int>(x.shape(0));
  const auto k = static_cast<int>(x.shape(1));
  std::vector<double> out(static_cast<std::size_t>(n) * static_cast<std::size_t>(k));
  pcoa::copy_from_rows(x.data(), n, k, pcoa::MatrixView{out.data(), n});
  return out;
}

// The descriptors y (n x p) on the axes of the coordinates x (n x k) with
// their eigenvalues: (weighted averages, biplot projection), each p x k.
py::tuple project(const Array& x, const Array& eigenvalues, const Array& y) {
  require_table(x, "the coordinates");
  require_table(y, "the table");
  const auto n = static_cast<int>(x.shape(0));
  const auto k = static_cast<int>(x.shape(1));
  const auto p = static_cast<int>(y.shape(1));
  if (y.shape(0) != n) throw std::invalid_argument("the table has a row for each object");
  if (eigenvalues.ndim() != 1 || eigenvalues.shape(0) < k) {
    throw std::invalid_argument("an eigenvalue for each axis");
  }
  std::vector<double> coords = columns_of(x);
  std::vector<double> e(eigenvalues.data(), eigenvalues.data() + k);
  std::vector<double> work(2 * static_cast<std::size_t>(k));
  py::array_t<double> wa({p, k}), bp({p, k});
  double* wa_data = wa.mutable_data();
  double* bp_data = bp.mutable_data();
  {
    py::gil_scoped_release release;
    const pcoa::MatrixView view{coords.data(), n};
    pcoa::weighted_averages(view, n, k, y.data(), p, wa_data);
    pcoa::biplot_projection(view, pcoa::VectorView{e.data()}, n, k, y.data(), p, bp_data,
                            work.data());
  }
  return py::make_tuple(wa, bp);
}

using Codes = py::array_t<int, py::array::f_style | py::array::forcecast>;
using Columns = py::array_t<double, py::array::f_style | py::array::forcecast>;

// The variables fitted to the coordinates x (n x k): values n x vectors and
// codes n x factors, the levels of each factor.  A dict of direction,
// vector_r2, vector_p, centroid, factor_r2, factor_p, or of failure and
// index when the core refuses.
py::dict fit(const Array& x, const Columns& values, const Codes& codes,
             const std::vector<int>& levels, int permutations, std::uint64_t seed) {
  require_table(x, "the coordinates");
  const auto n = static_cast<int>(x.shape(0));
  const auto k = static_cast<int>(x.shape(1));
  const auto vectors = static_cast<int>(values.shape(1));
  const auto factors = static_cast<int>(codes.shape(1));
  if (values.ndim() != 2 || codes.ndim() != 2 || values.shape(0) != n || codes.shape(0) != n ||
      static_cast<int>(levels.size()) != factors || permutations < 0) {
    throw std::invalid_argument("a value and a code for each object, levels for each factor");
  }
  int all = 0, most = 1;
  for (int f = 0; f < factors; ++f) {
    if (levels[static_cast<std::size_t>(f)] < 1) throw std::invalid_argument("levels of 1 or more");
    for (int i = 0; i < n; ++i) {
      const int c = codes.data()[static_cast<std::ptrdiff_t>(f) * n + i];
      if (c < 0 || c >= levels[static_cast<std::size_t>(f)]) {
        throw std::invalid_argument("a code outside the factor's levels");
      }
    }
    all += levels[static_cast<std::size_t>(f)];
    most = std::max(most, levels[static_cast<std::size_t>(f)]);
  }
  std::vector<double> coords = columns_of(x);
  pcoa::FitSpace space(n, k, vectors, most);
  py::array_t<double> direction({vectors, k}), centroid({all, k});
  py::array_t<double> vr2(vectors), vp(vectors), fr2(factors), fp(factors);
  const pcoa::FitResults out{direction.mutable_data(), vr2.mutable_data(), vp.mutable_data(),
                             centroid.mutable_data(),  fr2.mutable_data(), fp.mutable_data()};
  pcoa::FitProblem problem;
  problem.x = pcoa::MatrixView{coords.data(), n};
  problem.n = n;
  problem.k = k;
  problem.vectors = vectors;
  problem.values = values.data();
  problem.factors = factors;
  problem.codes = codes.data();
  problem.levels = levels.data();
  problem.permutations = permutations;
  problem.seed = seed;
  std::atomic<bool> interrupt{false};
  problem.interrupt = &interrupt;
  pcoa::FitOutcome outcome;
  run_interruptible(interrupt, [&] { outcome = pcoa::fit_variables(problem, space, out); });
  py::dict d;
  switch (outcome.kind) {
    case pcoa::FitOutcome::Kind::done: break;
    case pcoa::FitOutcome::Kind::axes_dependent: d["failure"] = "axes_dependent"; break;
    case pcoa::FitOutcome::Kind::constant_vector: d["failure"] = "constant_vector"; break;
    case pcoa::FitOutcome::Kind::interrupted: d["failure"] = "interrupted"; break;
  }
  d["index"] = outcome.index;
  d["direction"] = direction;
  d["vector_r2"] = vr2;
  d["vector_p"] = vp;
  d["centroid"] = centroid;
  d["factor_r2"] = fr2;
  d["factor_p"] = fp;
  return d;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The analysis core of pcoa; use the functions of the pcoa package.";
  m.def("project", &project, py::arg("coordinates"), py::arg("eigenvalues"), py::arg("table"),
        "The descriptors on the axes: (weighted averages, biplot projection), each p x k.");
  m.def("fit", &fit, py::arg("coordinates"), py::arg("values"), py::arg("codes"), py::arg("levels"),
        py::arg("permutations"), py::arg("seed"),
        "Vectors and factors fitted to the axes, with their permutation p-values.");
  m.def("analyse", &analyse, py::arg("matrix"), py::arg("method"), py::arg("similarity"),
        py::arg("threads"), py::arg("arnoldi") = false,
        "Runs the analysis on a square float64 matrix; returns a dict of what it computed.");
  m.def("analyse_leading", &analyse_leading, py::arg("matrix"), py::arg("method"),
        py::arg("similarity"), py::arg("threads"), py::arg("axes"),
        "The leading axes on the iterative road: a dict, or {'fallback': note}.");
  m.def(
      "takes_iterative_road",
      [](const std::string& solver, const std::string& method, int n, int axes) {
        return pcoa::takes_iterative_road(choose(solver, pcoa::SOLVERS, "solver"),
                                          choose(method, pcoa::CORRECTIONS, "correction"), n, axes,
                                          false);
      },
      py::arg("solver"), py::arg("method"), py::arg("n"), py::arg("axes"),
      "Whether an analysis of n objects with axes (0: every axis) takes the iterative road.");
  m.def(
      "takes_arnoldi_constant",
      [](const std::string& solver, const std::string& method, int n, int axes) {
        return pcoa::takes_arnoldi_constant(choose(solver, pcoa::SOLVERS, "solver"),
                                            choose(method, pcoa::CORRECTIONS, "correction"), n,
                                            axes, false);
      },
      py::arg("solver"), py::arg("method"), py::arg("n"), py::arg("axes"),
      "Whether the dense road takes its Cailliez constant from the Arnoldi iteration.");
  m.def("check_matrix", &check_matrix, py::arg("matrix"), py::arg("similarity"),
        "Checks a distance or similarity matrix: None, or (row, column, named, words).");
  m.def("find_totals", &find_totals, py::arg("table"),
        "Finds a totals row or column of a raw table: None, or (line, index, words).");
  m.def("transform", &transform, py::arg("table"), py::arg("name"),
        "Transforms a copy of a raw table: (table or None, error, row, column), 1-based.");
  m.def(
      "distance", &distance, py::arg("table"), py::arg("name"), py::arg("threads"),
      "Distances between the rows of a raw table: (matrix or None, error, row, column), 1-based.");
  m.attr("RELATIVE_TOLERANCE") = pcoa::RELATIVE_TOLERANCE;
  m.attr("MATRIX_TOLERANCE") = pcoa::MATRIX_TOLERANCE;
  m.attr("MIN_OBJECTS") = pcoa::MIN_OBJECTS;
  m.attr("CORRECTIONS") = names(pcoa::CORRECTIONS);
  m.attr("SOLVERS") = names(pcoa::SOLVERS);
  m.attr("AUTO_ITERATIVE_OBJECTS") = pcoa::AUTO_ITERATIVE_OBJECTS;
  m.attr("AUTO_ARNOLDI_OBJECTS") = pcoa::AUTO_ARNOLDI_OBJECTS;
  m.attr("AUTO_ITERATIVE_CAILLIEZ_OBJECTS") = pcoa::AUTO_ITERATIVE_CAILLIEZ_OBJECTS;
  m.attr("LEADING_AXES_ONLY") = std::string(pcoa::LEADING_AXES_ONLY);
  m.attr("TRANSFORMS") = names(pcoa::TRANSFORMS);
  m.attr("COEFFICIENTS") = names(pcoa::COEFFICIENTS);
  m.attr("COEFFICIENT_TITLES") = titles(pcoa::COEFFICIENTS);
  m.attr("STOP_TEXTS") = titles(pcoa::STATUSES);
  // What the pictures of every front end share.
  m.def("dispersion_ellipse", &dispersion_ellipse, py::arg("points"), py::arg("conf"),
        "A group's dispersion ellipse: a dict of centre, covariance, scale, major, minor, angle.");
  m.def("convex_hull", &convex_hull, py::arg("points"),
        "The corners of a group's convex hull, counter-clockwise.");
  m.def("place_labels", &place_labels, py::arg("points"), py::arg("labels"), py::arg("frame"),
        py::arg("font_size"), py::arg("radius"), py::arg("avoid_overlap"),
        py::arg("outward") = py::none(),
        "Where labels go in pixels (y down): an anchor (x, y) for each, or None; a point with "
        "an outward direction (n x 2) other than 0 is a mark whose label comes first, always.");
  m.def("strongest", &pcoa::strongest, py::arg("strength"), py::arg("k"),
        "The indices of the k largest strengths, largest first; NaN never.");
  m.def("arrow_multiplier", &arrow_multiplier, py::arg("arrows"), py::arg("x_lo"), py::arg("x_hi"),
        py::arg("y_lo"), py::arg("y_hi"),
        "The factor that makes a biplot's arrows fill three quarters of the window.");
  m.attr("BIPLOT_COUNT") = pcoa::BIPLOT_COUNT;
  py::list palette;
  for (const char* colour : pcoa::GROUP_COLOURS) palette.append(colour);
  m.attr("GROUP_COLOURS") = palette;
  m.attr("MISSING_COLOUR") = pcoa::MISSING_COLOUR;
  py::list gradient;
  for (const auto& stop : pcoa::GRADIENT)
    gradient.append(py::make_tuple(stop[0], stop[1], stop[2]));
  m.attr("GRADIENT") = gradient;
  m.attr("EIGENVALUES_OVERFLOW") = std::string(pcoa::EIGENVALUES_OVERFLOW);
}
