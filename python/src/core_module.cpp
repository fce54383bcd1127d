// The extension module pcoa._core: the analysis core seen from Python.  It
// copies the caller's arrays into storage made once per call, runs the core
// with the interpreter's lock released, and hands back what the core
// computed.  The checks of the data and the messages a user reads live in
// the Python package; the functions here only refuse what would make them
// read outside an array.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "core/workspace.hpp"
#include "data/distance.hpp"
#include "data/similarity.hpp"
#include "data/transform.hpp"
#include "ordination/analysis.hpp"

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
using FortranArray = py::array_t<double, py::array::f_style>;

// Looks name up by exact, case-sensitive comparison. An unknown name throws std::invalid_argument,
// which pybind11 turns into a ValueError such as: unknown coefficient 'Bray'. The table is taken
// as a reference to an array so that N is deduced from it.
template <typename T, std::size_t N>
T choose(std::string_view name, const std::pair<std::string_view, T> (&table)[N],
         std::string_view what) {
  for (const auto& [key, value] : table) {
    if (key == name) return value;
  }
  throw std::invalid_argument("unknown " + std::string(what) + " '" + std::string(name) + "'");
}

// The strings are the names Python callers pass, so renaming one changes the interface. The order
// of entries is free, because choose searches by name and not by position.
constexpr std::pair<std::string_view, pcoa::Method> METHODS[] = {
    {"none", pcoa::Method::none},
    {"lingoes", pcoa::Method::lingoes},
    {"cailliez", pcoa::Method::cailliez},
};
constexpr std::pair<std::string_view, pcoa::Transform> TRANSFORMS[] = {
    {"none", pcoa::Transform::none},       {"sqrt", pcoa::Transform::sqrt},
    {"root4", pcoa::Transform::root4},     {"ln", pcoa::Transform::ln},
    {"ln1", pcoa::Transform::ln1},         {"log10", pcoa::Transform::log10},
    {"log10-1", pcoa::Transform::log10_1},
};
constexpr std::pair<std::string_view, pcoa::Coefficient> COEFFICIENTS[] = {
    {"bray", pcoa::Coefficient::bray_curtis},    {"sqrt-bray", pcoa::Coefficient::sqrt_bray_curtis},
    {"chisq", pcoa::Coefficient::chi_square},    {"hellinger", pcoa::Coefficient::hellinger},
    {"euclidean", pcoa::Coefficient::euclidean},
};

const char* domain_name(pcoa::DomainError e) {
  switch (e) {
    case pcoa::DomainError::none: return "none";
    case pcoa::DomainError::root_of_negative: return "root_of_negative";
    case pcoa::DomainError::log_of_nonpositive: return "log_of_nonpositive";
    case pcoa::DomainError::zero_sum_row: return "zero_sum_row";
  }
  return "none";
}

const char* status_name(pcoa::Status s) {
  switch (s) {
    case pcoa::Status::done: return "done";
    case pcoa::Status::symmetric_no_convergence: return "symmetric_no_convergence";
    case pcoa::Status::general_no_convergence: return "general_no_convergence";
    case pcoa::Status::overflow: return "overflow";
    case pcoa::Status::order_too_large: return "order_too_large";
    case pcoa::Status::interrupted: return "interrupted";
  }
  return "done";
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
  // The worker uses these locals by reference, so it must be joined before they go out of scope. m
  // guards done; failure is written by the worker and read only after the join.
  std::mutex m;
  std::condition_variable done_cv;
  bool done = false;
  bool raised = false;
  std::exception_ptr failure;
  {
    py::gil_scoped_release release;
    std::thread worker([&] {
      try {
        work();
      } catch (...) {
        // An exception leaving a thread's function would end the process, so it is kept here and
        // thrown again in the calling thread.
        failure = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(m);
      done = true;
      done_cv.notify_one();
    });
    std::unique_lock<std::mutex> lock(m);
    // wait_for returns the value of done: true once the worker has finished, false after 20 ms,
    // when the body polls for signals. The predicate is tested before sleeping, so a worker that
    // has already finished is noticed too.
    while (!done_cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) {
      // Once a handler has raised, its Python exception is pending, so no further handlers are run
      // and the loop only waits for the work to stop.
      if (raised) continue;
      // m is let go before the interpreter's lock is asked for, so a worker that finishes
      // meanwhile can set done without waiting for Python.
      lock.unlock();
      {
        py::gil_scoped_acquire acquire;
        raised = PyErr_CheckSignals() != 0;
      }
      if (raised) flag.store(true, std::memory_order_relaxed);
      lock.lock();
    }
    lock.unlock();
    worker.join();
  }
  // The block above has taken the interpreter's lock back, which error_already_set needs to pick
  // up the pending exception. That exception wins over a failure of the work, and over a result
  // that was finished all the same.
  if (raised) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
}

py::array_t<double> vector_of(pcoa::VectorView v, int n) {
  py::array_t<double> out(n);
  double* p = out.mutable_data();
  // Views count from 1 and NumPy memory from 0, so v(1) goes to p[0] and v(n) to p[n - 1].
  for (int i = 1; i <= n; ++i) p[i - 1] = v(i);
  return out;
}

py::dict pass_of(const pcoa::PassSummary& s) {
  py::dict d;
  d["trace"] = s.trace;
  d["sum"] = s.sum;
  d["negative"] = s.negative;
  return d;
}

py::dict analyse(const Array& matrix, const std::string& method_name, bool similarity,
                 int threads) {
  require_table(matrix, "the distance matrix");
  if (matrix.shape(0) != matrix.shape(1)) {
    throw std::invalid_argument("the distance matrix must be square");
  }
  const pcoa::Method method = choose(method_name, METHODS, "correction");
  const int n = static_cast<int>(matrix.shape(0));

  pcoa::Workspace ws(n, n);
  if (threads < 1) throw std::invalid_argument("threads must be at least 1");
  ws.set_threads(threads);
  pcoa::copy_from_rows(matrix.data(), n, n, ws.d);
  pcoa::to_distances(ws.d, n, similarity);

  std::atomic<bool> interrupt{false};
  // The workspace holds only the address of the flag, so the flag must outlive the run;
  // run_interruptible joins its worker before it returns.
  ws.scratch.interrupt = &interrupt;
  pcoa::Analysis a;
  run_interruptible(interrupt, [&] {
    // This body runs on the worker thread without the interpreter's lock, so it must not touch a
    // Python object.
    pcoa::Observer quiet;
    a = pcoa::analyse(ws, n, pcoa::Options{method, false}, quiet);
  });

  py::dict out;
  out["status"] = status_name(a.status);
  out["passes"] = a.passes;
  // A run that did not finish returns status and passes alone, so a caller has to look at status
  // before asking for another key.
  if (a.status != pcoa::Status::done) return out;
  out["eigenvalues"] = vector_of(ws.eigval, n);
  out["first_eigenvalues"] =
      a.passes == 2 ? py::object(vector_of(ws.first_eigval, n)) : py::object(py::none());
  py::list passes;
  for (int p = 0; p < a.passes; ++p) passes.append(pass_of(a.pass[p]));
  out["pass"] = passes;
  out["lambda"] = a.lambda;
  out["c2"] = a.c2;
  out["complex"] = a.complex;
  out["imaginary"] = a.imaginary;
  out["axes"] = a.axes;
  py::array_t<double> coords({n, a.axes});
  pcoa::copy_to_rows(ws.alpha, n, a.axes, coords.mutable_data());
  out["coordinates"] = coords;
  return out;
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
  const pcoa::Transform t = choose(name, TRANSFORMS, "transform");
  const int n = static_cast<int>(table.shape(0));
  const int nvar = static_cast<int>(table.shape(1));
  FortranArray y = column_copy(table);
  const pcoa::MatrixView view{y.mutable_data(), n};
  pcoa::DomainCheck check;
  {
    // The pointer in view was taken while the lock was held; inside this block only plain memory
    // is used. The core changes y in place, and the caller's table stays as it was.
    py::gil_scoped_release release;
    check = pcoa::transform(view, n, nvar, t);
  }
  // check is true when the transform succeeded. Otherwise the copy is dropped in favour of None,
  // and the error, row and column in the tuple say why and where.
  return with_check(check ? py::object(y) : py::object(py::none()), check);
}

py::tuple distance(const Array& table, const std::string& name, int threads) {
  require_table(table, "the table");
  const pcoa::Coefficient coef = choose(name, COEFFICIENTS, "coefficient");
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
  // With one thread no team is made, and distance receives a null pointer instead.
  if (threads > 1) team.emplace(threads);
  pcoa::DomainCheck check;
  {
    py::gil_scoped_release release;
    check = pcoa::distance(xv, dv, cv, rv, n, nvar, coef, team ? &*team : nullptr);
  }
  return with_check(check ? py::object(dist) : py::object(py::none()), check);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The analysis core of pcoa; use the functions of the pcoa package.";
  m.def("analyse", &analyse, py::arg("matrix"), py::arg("method"), py::arg("similarity"),
        py::arg("threads"),
        "Runs the analysis on a square float64 matrix; returns a dict of what it computed.");
  m.def("transform", &transform, py::arg("table"), py::arg("name"),
        "Transforms a copy of a raw table: (table or None, error, row, column), 1-based.");
  m.def(
      "distance", &distance, py::arg("table"), py::arg("name"), py::arg("threads"),
      "Distances between the rows of a raw table: (matrix or None, error, row, column), 1-based.");
  m.attr("EIGEN_TOLERANCE") = pcoa::EIGEN_TOLERANCE;
}
