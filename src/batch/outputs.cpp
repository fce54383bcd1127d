#include "batch/outputs.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <new>

#include "batch/parallel.hpp"
#include "shared/labels.hpp"

namespace pcoa::batch {


namespace {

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

std::string coordinates_tsv(const std::vector<std::string>& labels, MatrixView coords, int kept,
                            int threads, bool quote) {
  std::string out = "id";
  for (int j = 1; j <= kept; ++j) out += "\tPC" + std::to_string(j);
  out += '\n';
  // Runs of rows made side by side, then put together in their order.
  const auto n = static_cast<int>(labels.size());
  const int parts = std::min(n, 4 * std::max(threads, 1));
  std::vector<std::string> runs(static_cast<std::size_t>(parts));
  std::atomic<bool> short_of_memory{false};
  in_parallel(parts, threads, [&](int p) {
    try {
      std::string& run = runs[static_cast<std::size_t>(p)];
      const int last = static_cast<int>(static_cast<long long>(n) * (p + 1) / parts);
      for (int i = static_cast<int>(static_cast<long long>(n) * p / parts); i < last; ++i) {
        coordinate_row(run, labels[static_cast<std::size_t>(i)], quote, coords, i + 1, kept);
      }
    } catch (const std::bad_alloc&) {
      short_of_memory.store(true);
    }
  });
  if (short_of_memory.load()) throw std::bad_alloc();
  std::size_t size = out.size();
  for (const std::string& run : runs) size += run.size();
  out.reserve(size);
  for (std::string& run : runs) {
    out += run;
    std::string().swap(run);
  }
  return out;
}

std::string labels_unquoted(std::string_view rows) {
  std::string out;
  out.reserve(rows.size());
  std::size_t start = 0;
  while (start < rows.size()) {
    std::size_t end = rows.find('\n', start);
    end = end == std::string_view::npos ? rows.size() : end + 1;
    const std::string_view line = rows.substr(start, end - start);
    // A label holds no tab, so the first one ends it.
    std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) tab = line.size() - (line.back() == '\n' ? 1 : 0);
    out += unquoted_label(line.substr(0, tab));
    out += line.substr(tab);
    start = end;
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

std::string ordination_txt(std::string_view rows, std::size_t objects, const Axes& a) {
  if (a.kept == 0) {
    // scikit-bio's format needs an axis: objects that coincide (all their
    // distances 0) lie at 0 on one axis of eigenvalue 0, as its own pcoa
    // places them.
    std::string placed;
    placed.reserve(rows.size() + 2 * objects);
    for (char c : rows) {
      if (c == '\n') placed += "\t0";
      placed += c;
    }
    return "Eigvals\t1\n0\n\nProportion explained\t1\n0\n\nSpecies\t0\t0\n\nSite\t" +
           std::to_string(objects) + "\t1\n" + placed +
           "\nBiplot\t0\t0\n\nSite constraints\t0\t0\n";
  }
  const std::string k = std::to_string(a.kept);
  std::string out = "Eigvals\t" + k + "\n";
  vector_line(out, a.eigenvalue, a.kept);
  out += "\nProportion explained\t" + k + "\n";
  vector_line(out, a.proportion, a.kept);
  out += "\nSpecies\t0\t0\n\nSite\t" + std::to_string(objects) + "\t" + k + "\n";
  const std::string tail = "\nBiplot\t0\t0\n\nSite constraints\t0\t0\n";
  out.reserve(out.size() + rows.size() + tail.size());
  out += rows;
  out += tail;
  return out;
}

}  // namespace pcoa::batch
