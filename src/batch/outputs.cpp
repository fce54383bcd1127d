/*
 * Makes the texts of the result files as strings and leaves the writing to the caller. axes_of
 * gathers the eigenvalues and their figures, from which the eigenvalue table and the head of
 * ordination.txt are made. Rows of coordinates come in blocks: coordinate_rows divides a block
 * among the team and joins the pieces in order, and ordination_rows adapts the result when no axis
 * was kept. Numbers go through one helper, so that a value reads the same in each text.
 */
#include "batch/outputs.hpp"

#include <algorithm>
#include <charconv>

#include "batch/parallel.hpp"
#include "shared/labels.hpp"

namespace pcoa::batch {


namespace {

// The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
// the buffer is large enough and the error code needs no test. to_chars ignores the locale and
// writes a decimal point.
void append(std::string& out, double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// One labelled row of coordinates, tab-separated.
void coordinate_row(std::string& out, const std::string& label, bool quote, MatrixView coords,
                    int i, int kept) {
  if (quote) {
    out += quoted_label(label);
  } else {
    out += label;
  }
  for (int j = 1; j <= kept; ++j) {
    out += '\t';
    append(out, coords(i, j));
  }
  out += '\n';
}

// With k = 0 not even the line end is written; otherwise v must hold at least k values.
void vector_line(std::string& out, const std::vector<double>& v, int k) {
  if (k == 0) return;
  for (int j = 0; j < k; ++j) {
    if (j > 0) out += '\t';
    append(out, v[static_cast<std::size_t>(j)]);
  }
  out += '\n';
}

}  // namespace

Axes axes_of(VectorView eigval, int n, int kept, const Figures& f) {
  Axes a;
  a.kept = kept;
  a.eigenvalue.assign(eigval.data, eigval.data + n);
  a.proportion = f.proportion;
  a.cumulative = f.cumulative;
  a.broken_stick = f.broken_stick;
  a.positive = f.positive;
  a.negative = f.negative;
  a.zero = f.zero;
  return a;
}

std::string coordinates_header(int kept) {
  std::string out = "id";
  for (int j = 1; j <= kept; ++j) out += "\tPC" + std::to_string(j);
  out += '\n';
  return out;
}

std::string coordinate_rows(const std::vector<std::string>& labels, MatrixView coords, int first,
                            int last, int kept, Team* team, bool quote) {
  // Runs of rows made side by side, then put together in their order.
  const int n = last - first;
  // At least one part, so that an empty range gives an empty text, and never more parts than rows
  // otherwise.
  const int parts = std::max(1, std::min(n, 4 * pcoa::parts(team)));
  std::vector<std::string> runs(static_cast<std::size_t>(parts));
  in_parallel(parts, team, [&](int p) {
    std::string& run = runs[static_cast<std::size_t>(p)];
    // The product is taken in long long because n * (p + 1) could overflow an int. Each part ends
    // where the next begins: 10 rows in 4 parts are cut at 0, 2, 5, 7 and 10.
    const int end = first + static_cast<int>(static_cast<long long>(n) * (p + 1) / parts);
    for (int i = first + static_cast<int>(static_cast<long long>(n) * p / parts); i < end; ++i) {
      coordinate_row(run, labels[static_cast<std::size_t>(i)], quote, coords, i + 1, kept);
    }
  });
  std::size_t size = 0;
  for (const std::string& run : runs) size += run.size();
  std::string out;
  out.reserve(size);
  for (std::string& run : runs) {
    out += run;
    // The swap frees a piece as soon as it is copied, which clear() need not do, so the block is
    // not held twice to the end.
    std::string().swap(run);
  }
  return out;
}

std::string eigenvalues_tsv(const Axes& a) {
  std::string out = "axis\teigenvalue\tproportion_explained\tcumulative_proportion\tbroken_stick\n";
  for (std::size_t k = 0; k < a.eigenvalue.size(); ++k) {
    out += std::to_string(k + 1);
    for (double v : {a.eigenvalue[k], a.proportion[k], a.cumulative[k], a.broken_stick[k]}) {
      out += '\t';
      append(out, v);
    }
    out += '\n';
  }
  return out;
}

std::string ordination_head(std::size_t objects, const Axes& a) {
  if (a.kept == 0) {
    // scikit-bio's format needs an axis: objects that coincide (all their
    // distances 0) lie at 0 on one axis of eigenvalue 0, as its own pcoa
    // places them (ordination_rows).
    return "Eigvals\t1\n0\n\nProportion explained\t1\n0\n\nSpecies\t0\t0\n\nSite\t" +
           std::to_string(objects) + "\t1\n";
  }
  const std::string k = std::to_string(a.kept);
  std::string out = "Eigvals\t" + k + "\n";
  vector_line(out, a.eigenvalue, a.kept);
  out += "\nProportion explained\t" + k + "\n";
  vector_line(out, a.proportion, a.kept);
  out += "\nSpecies\t0\t0\n\nSite\t" + std::to_string(objects) + "\t" + k + "\n";
  return out;
}

void file_name(nlohmann::ordered_json& record, const std::string& name) {
  std::string text;
  bool exact = true;
  for (std::size_t k = 0; k < name.size();) {
    char32_t code = 0;
    // A length of 0 marks a byte that begins no valid character; only that byte is replaced, and
    // reading resumes at the next one.
    const std::size_t n = detail::utf8_character(std::string_view(name).substr(k), code);
    if (n == 0) {
      text += "\xEF\xBF\xBD";
      exact = false;
      ++k;
    } else {
      text.append(name, k, n);
      k += n;
    }
  }
  record["file"] = text;
  if (exact) return;
  std::string bytes;
  constexpr char HEX[] = "0123456789ABCDEF";
  for (const char ch : name) {
    // Without the cast a byte above 0x7F could be negative and index outside HEX. Byte 0xE9
    // becomes %E9 and a space %20.
    const auto b = static_cast<unsigned char>(ch);
    if (b > 0x20 && b < 0x7F && b != '%') {
      bytes += ch;
    } else {
      bytes += '%';
      bytes += HEX[b >> 4];
      bytes += HEX[b & 0xF];
    }
  }
  record["file_bytes"] = bytes;
}

std::string ordination_rows(std::string_view rows, int kept) {
  if (kept > 0) return std::string(rows);
  std::string placed;
  placed.reserve(rows.size() + rows.size() / 2);
  for (char c : rows) {
    // Each line end is taken as the end of a row: "a\n" becomes "a\t0\n".
    if (c == '\n') placed += "\t0";
    placed += c;
  }
  return placed;
}

}  // namespace pcoa::batch
