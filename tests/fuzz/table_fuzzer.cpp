// Fuzz target for pcoa-batch's table readers and the checks behind them.
// The first byte of an input chooses the options (the format, forced or
// found, --raw, --decimal-comma, --similarity and --lower, or for a raw
// table --samples-in-columns and --header, the coefficient);
// the rest is the file.  Every outcome must be a table that holds what it
// says (rows by columns of finite values, a label per row) and passes the
// checks, or a Failure of status 3 whose message names the file; the reading
// shared among threads gives the same.  Small
// tables that pass go on through the distances and the analysis.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "batch/checks.hpp"
#include "batch/failure.hpp"
#include "batch/table.hpp"
#include "core/workspace.hpp"
#include "data/distance.hpp"
#include "data/similarity.hpp"
#include "ordination/analysis.hpp"

namespace {

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "table fuzzer: %s\n", what.c_str());
  std::abort();
}

using namespace pcoa;
using namespace pcoa::batch;

// The formats and coefficients the option byte picks from.
constexpr Format FUZZED_FORMATS[] = {
    Format::automatic, Format::automatic, Format::automatic, Format::csv,    Format::tsv,
    Format::csv2,      Format::table,     Format::skbio,     Format::phylip, Format::bare};
constexpr Coefficient FUZZED_COEFFICIENTS[] = {
    Coefficient::bray_curtis, Coefficient::sqrt_bray_curtis, Coefficient::chi_square,
    Coefficient::hellinger, Coefficient::euclidean};
const std::string NAME = "in";

void analyse_small(const Table& t, bool raw, bool similarity, Coefficient coef) {
  const int n = t.rows;
  if (n < 1 || n > 8 || t.columns > 8) return;
  Workspace ws(n, raw ? t.columns : n);
  if (raw) {
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= t.columns; ++j) ws.alpha(i, j) = t(i - 1, j - 1);
    if (distance(ws.alpha, ws.d, ws.colsum, ws.rowsum, n, t.columns, coef).failed()) return;
  } else {
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) ws.d(i, j) = t(i - 1, j - 1);
    to_distances(ws.d, n, similarity);
  }
  Observer quiet;
  const Analysis a = analyse(ws, n, Options{Method::cailliez, false}, quiet);
  if (a.status == Status::order_too_large || a.status == Status::interrupted) {
    fault("an analysis of a checked table ended as it never may");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t options = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  ReadOptions read;
  read.format = FUZZED_FORMATS[(options & 0x0f) % 10];
  read.raw = (options & 0x10) != 0;
  read.decimal_comma = (options & 0x20) != 0;
  const bool similarity = !read.raw && (options & 0x40) != 0;
  const bool lower = !read.raw && (options & 0x80) != 0;
  // A raw table takes those two bits for the objects as columns and a
  // header forced one way or the other.
  read.samples_in_columns = read.raw && (options & 0x40) != 0;
  if (read.raw && (options & 0x80) != 0) {
    read.header = (options & 0x01) != 0 ? Header::yes : Header::no;
  }
  const Coefficient coef = FUZZED_COEFFICIENTS[options % 5];
  // The rows shared among threads, cut into pieces of a line or two, give
  // the same table or the same message as one thread.
  std::string one, shared;
  static pcoa::Team team(3);
  ReadOptions threads = read;
  threads.team = &team;
  threads.parallel_from = 0;
  try {
    const Table a = read_table(NAME, text, read);
    const Table b = read_table(NAME, text, threads);
    if (a.values != b.values || a.column != b.column || a.line != b.line ||
        a.row_labels != b.row_labels || a.column_labels != b.column_labels || a.rows != b.rows ||
        a.columns != b.columns || a.format != b.format || a.header_line != b.header_line ||
        a.value_line != b.value_line || a.notes != b.notes) {
      fault("a table read on three threads that differs from the one read on one");
    }
  } catch (const Failure& f) {
    one = f.message;
    try {
      (void)read_table(NAME, text, threads);
    } catch (const Failure& g) {
      shared = g.message;
    }
    if (shared != one) fault("on three threads \"" + shared + "\", on one \"" + one + "\"");
  }
  try {
    Table t = read_table(NAME, text, read);
    const std::size_t cells =
        static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(t.columns);
    if (t.rows < 1 || t.columns < 1 || t.values.size() != cells || t.column.size() != cells ||
        t.line.size() != static_cast<std::size_t>(t.rows) ||
        (!t.value_line.empty() && t.value_line.size() != cells)) {
      fault("a table that does not hold what it says");
    }
    if (!t.row_labels.empty() && t.row_labels.size() != static_cast<std::size_t>(t.rows)) {
      fault("a label short");
    }
    for (double v : t.values) {
      if (!std::isfinite(v)) fault("a value that is not finite");
    }
    const auto labels =
        read.raw ? check_raw(NAME, t, coef) : check_matrix(NAME, t, similarity, lower);
    if (labels.size() != static_cast<std::size_t>(t.rows)) fault("labels for other objects");
    analyse_small(t, read.raw, similarity, coef);
  } catch (const Failure& f) {
    if (f.status != STATUS_INPUT) fault("a failure of status " + std::to_string(f.status));
    if (f.message.rfind(NAME + ":", 0) != 0)
      fault("a message that does not name the file: " + f.message);
  }
  return 0;
}
