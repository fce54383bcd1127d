/*
 * Lines up tables of further variables with the objects of an ordination and turns their relation
 * to its axes into the text of two tab-separated tables, each with a JSON record. The readers put
 * the rows in the order of the labels they are given, so those labels must follow the rows of the
 * coordinates. Descriptors are stored row by row, the environment column by column, and the
 * writers index them accordingly. Input that cannot be matched or fitted ends in a failure, before
 * the writer returns a text.
 */
#include "batch/fitting.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "batch/failure.hpp"
#include "batch/files.hpp"
#include "batch/outputs.hpp"
#include "ordination/descriptors.hpp"
#include "ordination/fit.hpp"
#include "platform/signals.hpp"
#include "shared/labels.hpp"
#include "shared/metadata.hpp"

namespace pcoa::batch {

namespace {

// The names of the columns: the header's, else V1 to Vp as R names them.
std::vector<std::string> column_names(const Table& t) {
  // A header is taken whole; without one, three columns are called V1, V2 and V3.
  if (!t.column_labels.empty()) return t.column_labels;
  std::vector<std::string> names;
  for (int j = 1; j <= t.columns; ++j) names.push_back("V" + std::to_string(j));
  return names;
}

// A number as the tables write it: shortest form, NA when there is none.
void append(std::string& out, double v) { out += std::isfinite(v) ? shortest(v) : "NA"; }

// JSON has no token for NaN or infinity, so null stands where the table has NA.
nlohmann::ordered_json number(double v) {
  return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// No matching by label is needed: the values already lie row by row in the order that was
// analysed.
Descriptors descriptors_of(const Table& table) {
  return Descriptors{column_names(table), table.values};
}

Descriptors read_descriptors(const std::string& name, const std::vector<std::string>& labels,
                             const ReadOptions& options) {
  // A copy, so that the caller's options stay as they were; all but these two settings carry over
  // to the descriptors.
  ReadOptions raw = options;
  raw.raw = true;
  raw.format = Format::automatic;
  Table t = read_table(name, read_file(name, ending_signal_seen()), raw);
  const int n = static_cast<int>(labels.size());
  Descriptors d;
  d.names = column_names(t);
  // The factors are widened before they are multiplied, so that a large table does not overflow
  // int.
  d.values.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(t.columns), 0.0);
  // For object i of the analysis, the row of the table that describes it.
  std::vector<int> row(static_cast<std::size_t>(n));
  if (t.row_labels.empty()) {
    // Without labels the position is the only link between row and object, so the counts must
    // agree exactly.
    if (t.rows != n) {
      fail(STATUS_INPUT, name + ": " + std::to_string(t.rows) + " rows without labels for " +
                             std::to_string(n) +
                             " objects; give one row per object, or label the rows");
    }
    for (int i = 0; i < n; ++i) row[static_cast<std::size_t>(i)] = i;
  } else {
    // Objects look up their rows, not the reverse: a labelled table may hold rows for other
    // objects, which are never fetched, and its order does not matter.
    std::unordered_map<std::string, int> at_row;
    for (int r = 0; r < t.rows; ++r) at_row.emplace(t.row_labels[static_cast<std::size_t>(r)], r);
    for (int i = 0; i < n; ++i) {
      auto it = at_row.find(labels[static_cast<std::size_t>(i)]);
      if (it == at_row.end()) {
        fail(STATUS_INPUT, name + " has no row for the object \"" +
                               labels[static_cast<std::size_t>(i)] +
                               "\"; give a row for every object of the analysis");
      }
      row[static_cast<std::size_t>(i)] = it->second;
    }
  }
  // Copies the rows in the order of the objects. With 3 columns, object 2 fills places 6 to 8,
  // from whichever row of the table carries its label.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < t.columns; ++j) {
      d.values[static_cast<std::size_t>(i) * static_cast<std::size_t>(t.columns) +
               static_cast<std::size_t>(j)] = t(row[static_cast<std::size_t>(i)], j);
    }
  }
  return d;
}

std::string variables_tsv(const Descriptors& d, MatrixView coords, VectorView eigval, int n, int k,
                          nlohmann::ordered_json& summary) {
  const int p = static_cast<int>(d.names.size());
  // Both result tables hold one row per descriptor and one column per axis.
  std::vector<double> wa(static_cast<std::size_t>(p) * static_cast<std::size_t>(k));
  std::vector<double> bp(wa.size());
  std::vector<double> work(2 * static_cast<std::size_t>(k));
  // The count of descriptors without weighted averages goes into the summary; their rows are still
  // written.
  const int undefined = weighted_averages(coords, n, k, d.values.data(), p, wa.data());
  biplot_projection(coords, eigval, n, k, d.values.data(), p, bp.data(), work.data());
  std::string out = "id\tscore";
  for (int a = 1; a <= k; ++a) out += "\tPC" + std::to_string(a);
  out += '\n';
  // Pointers, so that the tables are not copied. With 3 descriptors and 2 axes this gives 6 lines
  // below the header, and the PC2 value of descriptor 1 is at 1 * 2 + 1 = 3 in either table.
  for (const auto& [score, table] :
       {std::pair{"weighted_average", &wa}, std::pair{"biplot", &bp}}) {
    for (int j = 0; j < p; ++j) {
      out += quoted_label(d.names[static_cast<std::size_t>(j)]);
      out += '\t';
      out += score;
      for (int a = 0; a < k; ++a) {
        out += '\t';
        append(out, (*table)[static_cast<std::size_t>(j) * static_cast<std::size_t>(k) +
                             static_cast<std::size_t>(a)]);
      }
      out += '\n';
    }
  }
  // Replaces whatever the summary held before.
  summary = {{"count", p}, {"without_weighted_average", undefined}};
  return out;
}

Environment read_environment(const std::string& name, const std::vector<std::string>& labels) {
  Metadata m;
  std::vector<std::size_t> rows;
  // Errors of the metadata reader leave here as a Failure, with a hint on what the first column
  // must hold. Afterwards rows[i] is the metadata row of labels[i].
  try {
    m = read_metadata(name, read_file(name, ending_signal_seen()));
    rows = metadata_rows(name, m, labels);
  } catch (const MetadataError& e) {
    fail(STATUS_INPUT, std::string(e.what()) + "; the first column of --fit names the objects");
  }
  const std::size_t n = labels.size();
  Environment e;
  e.file = name;
  for (const MetadataColumn& c : m.columns) {
    // Only rows that belong to an object are checked, so an empty cell in another row does no
    // harm. This comes before the levels are collected, or an empty text would count as a level.
    for (std::size_t i = 0; i < n; ++i) {
      if (c.text[rows[i]].empty()) {
        fail(STATUS_INPUT, name + ":" + std::to_string(m.line[rows[i]]) + ": column \"" + c.name +
                               "\" has no value for the object \"" + labels[i] +
                               "\"; fill it in, or leave the column out of the table");
      }
    }
    // The distinct texts among the objects, sorted by the map. Numeric columns are counted as text
    // too, so 1 and 1.0 pass as two values here; a column that the fit itself finds constant is
    // reported in fit_tsv.
    std::map<std::string, int> level;
    for (std::size_t i = 0; i < n; ++i) level.emplace(c.text[rows[i]], 0);
    if (level.size() < 2) {
      fail(STATUS_INPUT, name + ": column \"" + c.name + "\" has the one value \"" +
                             level.begin()->first +
                             "\" for every object, so nothing to fit; leave it out of the table");
    }
    // A whole column of n values is appended at a time, so vector v starts at v * n; the codes of
    // the factors are laid out in the same way.
    if (c.numeric) {
      e.vector_names.push_back(c.name);
      for (std::size_t i = 0; i < n; ++i) e.values.push_back(c.value[rows[i]]);
    } else {
      e.factor_names.push_back(c.name);
      std::vector<std::string> names;
      int code = 0;
      // Codes follow the sorted order: wet, dry, wet gives dry 0 and wet 1, hence the codes 1, 0,
      // 1 and a level count of 2. The names are pushed in the same order, so a code is also the
      // index of its name.
      for (auto& [text, number] : level) {
        number = code++;
        names.push_back(text);
      }
      for (std::size_t i = 0; i < n; ++i) e.codes.push_back(level[c.text[rows[i]]]);
      e.levels.push_back(code);
      e.level_names.push_back(std::move(names));
    }
  }
  if (e.vector_names.empty() && e.factor_names.empty()) {
    fail(STATUS_INPUT, name + ": no column to fit after the ids");
  }
  return e;
}

std::string fit_tsv(const Environment& e, MatrixView coords, int n, int kept, const FitSettings& s,
                    nlohmann::ordered_json& summary) {
  // Checked before anything is sized or fitted, since the fit works on the first k axes of the
  // coordinates.
  if (s.axes > kept) {
    fail(STATUS_INPUT, "--fit-axes " + std::to_string(s.axes) + " asks for more axes than the " +
                           std::to_string(kept) + " the ordination kept; give " +
                           std::to_string(kept) + " or fewer");
  }
  const int k = s.axes;
  const int vectors = static_cast<int>(e.vector_names.size());
  const int factors = static_cast<int>(e.factor_names.size());
  // The largest level count starts at 1, so the work space has a positive size even when there are
  // no factors.
  int all_levels = 0, most = 1;
  for (int l : e.levels) {
    all_levels += l;
    most = std::max(most, l);
  }
  FitSpace space(n, k, vectors, most);
  std::vector<double> direction(static_cast<std::size_t>(vectors) * k), vr2(vectors), vp(vectors);
  // Centroids of all factors lie end to end. Factors with 2 and 3 levels on 2 axes need 5 * 2 = 10
  // numbers, and the second factor starts at 4.
  std::vector<double> centroid(static_cast<std::size_t>(all_levels) * k), fr2(factors), fp(factors);
  // The problem holds bare pointers into the environment, which must therefore stay unchanged
  // until the fit returns.
  FitProblem p;
  p.x = coords;
  p.n = n;
  p.k = k;
  p.vectors = vectors;
  p.values = e.values.data();
  p.factors = factors;
  p.codes = e.codes.data();
  p.levels = e.levels.data();
  p.permutations = s.permutations;
  p.seed = s.seed;
  p.interrupt = &ending_signal_seen();
  const FitOutcome outcome = fit_variables(
      p, space, {direction.data(), vr2.data(), vp.data(), centroid.data(), fr2.data(), fp.data()});
  if (outcome.kind == FitOutcome::Kind::interrupted) {
    fail(STATUS_INTERRUPTED, "interrupted; nothing was written");
  }
  // The index counts axes from 0, so index 1 is reported as PC2.
  if (outcome.kind == FitOutcome::Kind::axes_dependent) {
    fail(STATUS_INPUT, "axis PC" + std::to_string(outcome.index + 1) +
                           " is constant or a combination of the axes before it, so the "
                           "variables cannot be fitted to it; give a smaller --fit-axes");
  }
  // Here the index counts the numeric columns only, not all columns of the file.
  if (outcome.kind == FitOutcome::Kind::constant_vector) {
    fail(STATUS_INPUT, e.file + ": column \"" +
                           e.vector_names[static_cast<std::size_t>(outcome.index)] +
                           "\" has one value for every object; leave it out of the table");
  }

  std::string out = "variable\tkind\tlevel";
  for (int a = 1; a <= k; ++a) out += "\tPC" + std::to_string(a);
  out += "\tr2\tp\n";
  nlohmann::ordered_json jv = nlohmann::ordered_json::array();
  nlohmann::ordered_json jf = nlohmann::ordered_json::array();
  // Writes one line for both kinds of variable; x must point to k numbers.
  auto row = [&](const std::string& name, const char* kind, const std::string& level,
                 const double* x, double r2, double pv) {
    out += quoted_label(name) + '\t' + kind + '\t' + quoted_label(level);
    for (int a = 0; a < k; ++a) {
      out += '\t';
      append(out, x[a]);
    }
    out += '\t';
    append(out, r2);
    out += '\t';
    append(out, pv);
    out += '\n';
  };
  for (int v = 0; v < vectors; ++v) {
    const double* d = direction.data() + static_cast<std::size_t>(v) * k;
    row(e.vector_names[static_cast<std::size_t>(v)], "vector", "", d,
        vr2[static_cast<std::size_t>(v)], vp[static_cast<std::size_t>(v)]);
    jv.push_back({{"name", e.vector_names[static_cast<std::size_t>(v)]},
                  {"direction", std::vector<double>(d, d + k)},
                  {"r2", vr2[static_cast<std::size_t>(v)]},
                  {"p", number(vp[static_cast<std::size_t>(v)])}});
  }
  // Runs on through all factors without being set back, so the loops must visit factors and levels
  // in the order of their codes.
  const double* c = centroid.data();
  for (int f = 0; f < factors; ++f) {
    nlohmann::ordered_json levels = nlohmann::ordered_json::array();
    for (const std::string& level : e.level_names[static_cast<std::size_t>(f)]) {
      // The r2 and p belong to the whole factor and are repeated on the line of each of its
      // levels.
      row(e.factor_names[static_cast<std::size_t>(f)], "factor", level, c,
          fr2[static_cast<std::size_t>(f)], fp[static_cast<std::size_t>(f)]);
      levels.push_back({{"level", level}, {"centroid", std::vector<double>(c, c + k)}});
      c += k;
    }
    jf.push_back({{"name", e.factor_names[static_cast<std::size_t>(f)]},
                  {"levels", levels},
                  {"r2", fr2[static_cast<std::size_t>(f)]},
                  {"p", number(fp[static_cast<std::size_t>(f)])}});
  }
  // Starts from an empty object; the ordered type keeps the keys in the order in which they are
  // added.
  summary = nlohmann::ordered_json::object();
  file_name(summary, e.file);
  summary["axes"] = k;
  summary["permutations"] = s.permutations;
  summary["seed"] = s.seed;
  summary["vectors"] = jv;
  summary["factors"] = jf;
  return out;
}

}  // namespace pcoa::batch
