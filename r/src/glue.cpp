// The package's compiled part: the analysis core seen from R.  The checks of
// the data and the messages a user reads live in the package's R code; the
// functions here copy the caller's matrix into a workspace made once per
// call, run the core on a thread of its own while R's thread waits and
// watches for an interrupt, and hand back what the core computed.
#include <R_ext/Rdynload.h>
#include <Rcpp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/interruptible.hpp"
#include "core/workspace.hpp"
#include "data/distance.hpp"
#include "data/similarity.hpp"
#include "data/transform.hpp"
#include "ordination/analysis.hpp"
#include "shared/analysis.hpp"
#include "shared/checks.hpp"
#include "shared/figures.hpp"
#include "shared/leading.hpp"
#include "shared/names.hpp"

namespace {

template <typename T, std::size_t N>
T choose(std::string_view name, const pcoa::Named<T> (&table)[N], std::string_view what) {
  if (const std::optional<T> value = pcoa::find_name(table, name)) return *value;
  Rcpp::stop("unknown " + std::string(what) + " '" + std::string(name) + "'");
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

// A real matrix of at least one row and one column, its order within int.
void require_real_matrix(SEXP x, const char* what) {
  if (TYPEOF(x) != REALSXP || !Rf_isMatrix(x)) {
    Rcpp::stop(std::string(what) + " must be a numeric matrix");
  }
  if (Rf_nrows(x) < 1 || Rf_ncols(x) < 1) Rcpp::stop(std::string(what) + " is empty");
}

int threads_of(int threads) {
  if (threads < 1) Rcpp::stop("threads must be at least 1");
  return threads;
}

void check_for_interrupt(void*) { R_CheckUserInterrupt(); }

// Runs work on a thread of its own while R's thread waits for it and every
// 20 ms asks R whether the user interrupted (Ctrl-C).  Then the flag is set,
// the work ends at its next check, and the interrupt reaches R once the
// work has ended, so that R stays usable and nothing of the work is left.
template <typename Work>
void run_interruptible(std::atomic<bool>& flag, Work&& work) {
  // R_CheckUserInterrupt jumps out on an interrupt; R_ToplevelExec catches
  // the jump and says so.
  if (pcoa::run_interruptible(
          flag, work, [] { return R_ToplevelExec(check_for_interrupt, nullptr) == FALSE; })) {
    throw Rcpp::internal::InterruptedException();
  }
}

// What an analysis gives, copied out of its workspace so that the workspace
// is gone before R makes the result: an R allocation that fails ends the
// call by a jump that no destructor would see.
struct Result {
  pcoa::Analysis a;
  pcoa::Figures figures;
  std::vector<double> eigenvalues;
  std::vector<double> first;
  std::vector<double> points;  // n x axes, column by column
};

SEXP vector_of(const std::vector<double>& v) {
  Rcpp::NumericVector out(v.begin(), v.end());
  return out;
}

Rcpp::List pass_of(const pcoa::PassSummary& s) {
  return Rcpp::List::create(Rcpp::Named("trace") = s.trace, Rcpp::Named("sum") = s.sum,
                            Rcpp::Named("negative") = s.negative);
}

// The work arrays of an analysis of n objects, made before it begins.  More
// than the machine's memory is refused before any of it is asked for: the
// system may grant it and end the process when the pages are touched.
std::optional<pcoa::Workspace> workspace_for(int n, int variables) {
  const double bytes = static_cast<double>(
      pcoa::Workspace::bytes(n, variables, pcoa::Workspace::leading_dimension(n)));
  const double memory =
      static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  char text[200];
  if (memory > 0 && bytes > memory) {
    std::snprintf(text, sizeof text,
                  "cannot make the work arrays for %d objects (%.3g GB): the machine has %.3g GB "
                  "of memory",
                  n, bytes / 1e9, memory / 1e9);
    throw std::runtime_error(text);
  }
  try {
    return std::optional<pcoa::Workspace>(std::in_place, n, variables);
  } catch (const std::bad_alloc&) {
    std::snprintf(text, sizeof text,
                  "cannot make the work arrays for %d objects (%.3g GB): not enough memory", n,
                  bytes / 1e9);
    throw std::runtime_error(text);
  }
}

Result analysis_of(const double* d, int n, pcoa::Method method, bool similarity, int threads,
                   bool arnoldi) {
  std::optional<pcoa::Workspace> ws = workspace_for(n, n);
  // As many threads as the system grants.
  ws->set_threads(threads);
  for (int j = 1; j <= n; ++j) {
    const double* column = d + static_cast<std::ptrdiff_t>(n) * (j - 1);
    for (int i = 1; i <= n; ++i) ws->d(i, j) = column[i - 1];
  }
  pcoa::to_distances(ws->d, n, similarity);

  std::atomic<bool> interrupt{false};
  ws->scratch.interrupt = &interrupt;
  Result out;
  run_interruptible(interrupt, [&] {
    pcoa::Observer quiet;
    pcoa::Outcome outcome = pcoa::analyse_distances(*ws, n, method, false, quiet, arnoldi);
    out.a = outcome.analysis;
    out.figures = std::move(outcome.figures);
  });
  if (out.a.status != pcoa::Status::done) return out;
  const auto values = [n](pcoa::VectorView v) { return std::vector<double>(v.data, v.data + n); };
  out.eigenvalues = values(ws->eigval);
  if (out.a.passes == 2) out.first = values(ws->first_eigval);
  out.points.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(out.a.axes));
  for (int j = 1; j <= out.a.axes; ++j) {
    std::copy(ws->alpha.column(j), ws->alpha.column(j) + n,
              out.points.begin() + static_cast<std::ptrdiff_t>(n) * (j - 1));
  }
  return out;
}

// The arguments of an analysis on either road.
struct Request {
  int n;
  pcoa::Method method;
  bool similarity;
  int threads;
};

Request request_of(SEXP matrix, SEXP method_name, SEXP similarity, SEXP threads) {
  require_real_matrix(matrix, "the distance matrix");
  const int n = Rf_nrows(matrix);
  if (Rf_ncols(matrix) != n) Rcpp::stop("the distance matrix must be square");
  return {n, choose(Rcpp::as<std::string>(method_name), pcoa::CORRECTIONS, "correction"),
          Rcpp::as<bool>(similarity), threads_of(Rcpp::as<int>(threads))};
}

// What analyse() gives, or an R error with the text of what stopped it (no
// memory, no threads); an interrupt passes on as one.
template <typename F>
auto guarded(F&& analysis) {
  std::optional<decltype(analysis())> o;
  std::string failure;
  try {
    o.emplace(analysis());
  } catch (const Rcpp::internal::InterruptedException&) {
    throw;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!o) Rcpp::stop(failure);
  return std::move(*o);
}

// The status of an analysis of either road, with the text a stop shows,
// and its passes.
template <typename A>
Rcpp::List status_of(const A& a) {
  Rcpp::List out;
  out["status"] = std::string(pcoa::name_of(pcoa::STATUSES, a.status));
  // Representable distances whose eigenvalues are not (from about 1e154 on).
  out["stop_text"] = a.status == pcoa::Status::overflow
                         ? std::string(pcoa::EIGENVALUES_OVERFLOW)
                         : std::string(pcoa::title_of(pcoa::STATUSES, a.status));
  out["passes"] = a.passes;
  return out;
}

// The constants, the complex warning and the points (n x axes, column by
// column) of an analysis of either road.
template <typename A>
void constants_into(Rcpp::List& out, const A& a, const std::vector<double>& points, int n) {
  out["lambda"] = a.lambda;
  out["c2"] = a.c2;
  out["complex"] = a.complex;
  out["imaginary"] = a.imaginary;
  out["axes"] = a.axes;
  Rcpp::NumericMatrix m(n, a.axes);
  std::copy(points.begin(), points.end(), m.begin());
  out["points"] = m;
}

SEXP analyse(SEXP matrix, SEXP method_name, SEXP similarity, SEXP threads, SEXP arnoldi) {
  BEGIN_RCPP
  const Request r = request_of(matrix, method_name, similarity, threads);
  const int n = r.n;

  const Result o = guarded([&] {
    return analysis_of(REAL(matrix), n, r.method, r.similarity, r.threads, Rcpp::as<bool>(arnoldi));
  });
  const pcoa::Analysis& a = o.a;

  Rcpp::List out = status_of(a);
  if (a.status != pcoa::Status::done) return out;
  out["eigenvalues"] = vector_of(o.eigenvalues);
  out["first_eigenvalues"] = a.passes == 2 ? vector_of(o.first) : R_NilValue;
  Rcpp::List passes;
  for (int p = 0; p < a.passes; ++p) passes.push_back(pass_of(a.pass[p]));
  out["pass"] = passes;
  constants_into(out, a, o.points, n);
  out["constant_products"] = static_cast<double>(a.constant_products);
  const pcoa::Figures& f = o.figures;
  out["tolerance"] = f.tolerance;
  out["positive"] = f.positive;
  out["negative"] = f.negative;
  out["zero"] = f.zero;
  out["proportion_explained"] = vector_of(f.proportion);
  out["cumulative_proportion"] = vector_of(f.cumulative);
  out["broken_stick"] = vector_of(f.broken_stick);
  return out;
  END_RCPP
}

// What the iterative road gives, copied out of its storage as Result is.
struct Leading {
  pcoa::IterativeAnalysis a;
  pcoa::LeadingFigures figures;
  std::vector<double> eigenvalues;
  std::vector<double> points;  // n x axes, column by column
};

// The iterative road's storage for n objects and k axes, refused beyond the
// machine's memory as the dense road's is.
std::optional<pcoa::IterativeWorkspace> iterative_workspace_for(int n, int k, pcoa::Method method) {
  const double bytes = static_cast<double>(pcoa::IterativeWorkspace::bytes(n, k, method));
  const double memory =
      static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  char text[240];
  std::snprintf(text, sizeof text,
                "cannot make the iterative road's storage for %d objects (%.3g GB, %s): ", n,
                bytes / 1e9, pcoa::iterative_memory_formula(method));
  if (memory > 0 && bytes > memory) {
    throw std::runtime_error(std::string(text) + "more than the machine's memory");
  }
  try {
    return std::optional<pcoa::IterativeWorkspace>(std::in_place, n, k, method);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(std::string(text) + "not enough memory");
  }
}

Leading leading_of(const double* d, int n, pcoa::Method method, bool similarity, int threads,
                   int k) {
  std::optional<pcoa::IterativeWorkspace> ws = iterative_workspace_for(n, k, method);
  try {
    ws->set_threads(threads);
  } catch (const std::system_error& e) {
    throw std::runtime_error(std::string("cannot start the threads of the analysis: ") + e.what());
  }
  for (int j = 1; j <= n; ++j) {
    std::copy(d + static_cast<std::ptrdiff_t>(n) * (j - 1), d + static_cast<std::ptrdiff_t>(n) * j,
              ws->a.column(j));
  }
  pcoa::to_distances(ws->a, n, similarity);
  std::atomic<bool> interrupt{false};
  ws->scratch.interrupt = &interrupt;
  Leading out;
  run_interruptible(interrupt, [&] {
    pcoa::LeadingOutcome outcome = pcoa::analyse_leading(*ws, n, pcoa::IterativeOptions{method, k});
    out.a = outcome.analysis;
    out.figures = std::move(outcome.figures);
  });
  if (out.a.status != pcoa::Status::done || out.a.fallback) return out;
  out.eigenvalues.assign(ws->eigval.data, ws->eigval.data + k);
  out.points.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(out.a.axes));
  for (int j = 1; j <= out.a.axes; ++j) {
    std::copy(ws->coordinates.column(j), ws->coordinates.column(j) + n,
              out.points.begin() + static_cast<std::ptrdiff_t>(n) * (j - 1));
  }
  return out;
}

// The leading axes on the iterative road, or list(status, fallback) where it
// gives way to the dense road.
SEXP analyse_leading(SEXP matrix, SEXP method_name, SEXP similarity, SEXP threads, SEXP axes) {
  BEGIN_RCPP
  const Request r = request_of(matrix, method_name, similarity, threads);
  const int n = r.n;
  const int wanted = Rcpp::as<int>(axes);
  if (wanted < 1) Rcpp::stop("axes must be at least 1");
  const int k = std::min(wanted, n);

  const Leading o =
      guarded([&] { return leading_of(REAL(matrix), n, r.method, r.similarity, r.threads, k); });
  const pcoa::IterativeAnalysis& a = o.a;

  Rcpp::List out = status_of(a);
  if (a.status != pcoa::Status::done) return out;
  if (a.fallback) {
    out["fallback"] = pcoa::fallback_note(a);
    return out;
  }
  out["eigenvalues"] = vector_of(o.eigenvalues);
  Rcpp::List passes;
  for (int p = 0; p < a.passes; ++p) {
    passes.push_back(Rcpp::List::create(Rcpp::Named("trace") = a.trace[p],
                                        Rcpp::Named("sum") = NA_REAL,
                                        Rcpp::Named("negative") = NA_INTEGER));
  }
  out["pass"] = passes;
  constants_into(out, a, o.points, n);
  out["smallest"] = a.smallest;
  out["negative_first"] = a.negative;
  out["products"] = static_cast<double>(a.products);
  const pcoa::LeadingFigures& f = o.figures;
  out["tolerance"] = f.tolerance;
  out["stick_axes"] = f.stick_axes;
  out["positive"] = NA_INTEGER;
  out["negative"] = NA_INTEGER;
  out["zero"] = NA_INTEGER;
  out["proportion_explained"] = vector_of(f.proportion);
  out["cumulative_proportion"] = vector_of(f.cumulative);
  out["broken_stick"] = vector_of(f.broken_stick);
  return out;
  END_RCPP
}

// Whether the dense road takes its Cailliez constant from the Arnoldi
// iteration.
SEXP arnoldi_constant(SEXP solver, SEXP method, SEXP n, SEXP axes) {
  BEGIN_RCPP
  return Rcpp::wrap(pcoa::takes_arnoldi_constant(
      choose(Rcpp::as<std::string>(solver), pcoa::SOLVERS, "solver"),
      choose(Rcpp::as<std::string>(method), pcoa::CORRECTIONS, "correction"), Rcpp::as<int>(n),
      Rcpp::as<int>(axes), false));
  END_RCPP
}

// Whether an analysis of n objects with axes (0: every axis) takes the
// iterative road.
SEXP iterative_road(SEXP solver, SEXP method, SEXP n, SEXP axes) {
  BEGIN_RCPP
  const pcoa::Solver s = choose(Rcpp::as<std::string>(solver), pcoa::SOLVERS, "solver");
  const pcoa::Method m = choose(Rcpp::as<std::string>(method), pcoa::CORRECTIONS, "correction");
  return Rcpp::wrap(pcoa::takes_iterative_road(s, m, Rcpp::as<int>(n), Rcpp::as<int>(axes), false));
  END_RCPP
}

// The matrix check of every front end: NULL, or the cell found (from 1; 0
// for the shape), whether the words name it already, and the words without
// the place.
SEXP check_matrix(SEXP matrix, SEXP similarity) {
  BEGIN_RCPP
  if (TYPEOF(matrix) != REALSXP || !Rf_isMatrix(matrix)) {
    Rcpp::stop("the matrix must be a numeric matrix");
  }
  const int rows = Rf_nrows(matrix);
  const int columns = Rf_ncols(matrix);
  const bool as_similarity = Rcpp::as<bool>(similarity);
  // The check reads the values row by row, as the other front ends hold them.
  std::vector<double> by_rows(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  const double* d = REAL(matrix);
  for (int j = 0; j < columns; ++j) {
    for (int i = 0; i < rows; ++i) {
      by_rows[static_cast<std::size_t>(i) * columns + j] =
          d[static_cast<std::size_t>(j) * rows + i];
    }
  }
  const pcoa::MatrixFinding f = pcoa::check_matrix(by_rows.data(), rows, columns, as_similarity);
  if (!f) return R_NilValue;
  constexpr pcoa::MatrixAdvice ADVICE = {"pcoa_distances() turns one into distances",
                                         "use similarity = TRUE", "drop similarity = TRUE",
                                         nullptr};
  const pcoa::CellNames cell = {[](int i, int j) {
                                  return "d[" + std::to_string(i + 1) + ", " +
                                         std::to_string(j + 1) + "]";
                                },
                                [](int, int) { return std::string(); }};
  using Kind = pcoa::MatrixFinding::Kind;
  const bool shape = f.kind == Kind::not_square || f.kind == Kind::too_few;
  return Rcpp::List::create(Rcpp::Named("i") = shape ? 0 : f.i + 1,
                            Rcpp::Named("j") = shape ? 0 : f.j + 1,
                            Rcpp::Named("named") = f.kind == Kind::asymmetric,
                            Rcpp::Named("words") = pcoa::describe(f, as_similarity, ADVICE, cell));
  END_RCPP
}

// A raw table's copy, its result or NULL and where the core found a value
// outside a formula's domain (1-based; 0 where none applies).
SEXP with_check(SEXP value, const pcoa::DomainCheck& check) {
  return Rcpp::List::create(Rcpp::Named("value") = check.failed() ? R_NilValue : value,
                            Rcpp::Named("error") = domain_name(check.error),
                            Rcpp::Named("row") = check.row, Rcpp::Named("column") = check.column);
}

SEXP transform(SEXP table, SEXP name) {
  BEGIN_RCPP
  require_real_matrix(table, "the table");
  const pcoa::Transform t = choose(Rcpp::as<std::string>(name), pcoa::TRANSFORMS, "transform");
  const int n = Rf_nrows(table);
  const int nvar = Rf_ncols(table);
  Rcpp::NumericMatrix y = Rcpp::clone(Rcpp::NumericMatrix(table));
  const pcoa::DomainCheck check = pcoa::transform(pcoa::MatrixView{y.begin(), n}, n, nvar, t);
  return with_check(y, check);
  END_RCPP
}

SEXP distance(SEXP table, SEXP name, SEXP threads) {
  BEGIN_RCPP
  require_real_matrix(table, "the table");
  const pcoa::Coefficient coef =
      choose(Rcpp::as<std::string>(name), pcoa::COEFFICIENTS, "coefficient");
  const int n = Rf_nrows(table);
  const int nvar = Rf_ncols(table);
  const int members = threads_of(Rcpp::as<int>(threads));
  Rcpp::NumericMatrix x = Rcpp::clone(Rcpp::NumericMatrix(table));
  Rcpp::NumericMatrix dist(n, n);
  Rcpp::NumericVector colsum(nvar);
  Rcpp::NumericVector rowsum(n);
  // A team for the call, its threads made before the pairs are computed
  // and ended before R makes the result.
  pcoa::DomainCheck check;
  {
    std::optional<pcoa::Team> team;
    if (members > 1) team.emplace(members);  // as many threads as the system grants
    // The pairs are computed where an interrupt ends them at the next row.
    std::atomic<bool> interrupt{false};
    run_interruptible(interrupt, [&] {
      check = pcoa::distance(pcoa::MatrixView{x.begin(), n}, pcoa::MatrixView{dist.begin(), n},
                             pcoa::VectorView{colsum.begin()}, pcoa::VectorView{rowsum.begin()}, n,
                             nvar, coef, team ? &*team : nullptr, &interrupt);
    });
  }
  return with_check(dist, check);
  END_RCPP
}

// Texts of numbers as the nearest doubles (NA where a text is not a whole
// number): what the other front ends' full-precision files read back as,
// which R's own reading misses by a unit in the last place now and then.
SEXP exact_numbers(SEXP texts) {
  BEGIN_RCPP
  if (TYPEOF(texts) != STRSXP) Rcpp::stop("the texts must be a character vector");
  const R_xlen_t n = XLENGTH(texts);
  Rcpp::NumericVector out(n);
  for (R_xlen_t k = 0; k < n; ++k) {
    const SEXP text = STRING_ELT(texts, k);
    out[k] = NA_REAL;
    if (text == NA_STRING) continue;
    const char* begin = CHAR(text);
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end != begin && *end == '\0') out[k] = v;
  }
  return out;
  END_RCPP
}

SEXP cores() {
  BEGIN_RCPP
  const unsigned count = std::thread::hardware_concurrency();
  return Rcpp::wrap(static_cast<int>(count == 0 ? 1 : count));
  END_RCPP
}

const R_CallMethodDef CALLS[] = {
    {"pcoa_analyse", reinterpret_cast<DL_FUNC>(&analyse), 5},
    {"pcoa_arnoldi_constant", reinterpret_cast<DL_FUNC>(&arnoldi_constant), 4},
    {"pcoa_analyse_leading", reinterpret_cast<DL_FUNC>(&analyse_leading), 5},
    {"pcoa_iterative_road", reinterpret_cast<DL_FUNC>(&iterative_road), 4},
    {"pcoa_transform", reinterpret_cast<DL_FUNC>(&transform), 2},
    {"pcoa_distance", reinterpret_cast<DL_FUNC>(&distance), 3},
    {"pcoa_cores", reinterpret_cast<DL_FUNC>(&cores), 0},
    {"pcoa_check_matrix", reinterpret_cast<DL_FUNC>(&check_matrix), 2},
    {"pcoa_exact_numbers", reinterpret_cast<DL_FUNC>(&exact_numbers), 1},
    {nullptr, nullptr, 0},
};

}  // namespace

extern "C" void R_init_pcoa(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, CALLS, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
