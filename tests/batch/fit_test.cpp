// The descriptors and environmental variables on the ordination: the core's
// weighted averages, biplot projection and fit against vegan's wascores and
// envfit and a transcription of the projection in R (fixtures made by
// data/fit/make-fit-fixtures.R on dune, varespec and mite), a fit whose
// strongest variable is known by construction, the seeded permutations, and
// pcoa-batch's --raw, --project and --fit from the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "batch/table.hpp"
#include "core/permutations.hpp"
#include "ordination/descriptors.hpp"
#include "ordination/fit.hpp"
#include "shared/metadata.hpp"
#include "support.hpp"

namespace {

using namespace batch_test;

const std::string FIT = DATA + "/fit";

// A table of numbers written by R: a header, then a label and numbers; the
// first `text` columns after the label are words.
struct Rows {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> words;
  std::vector<std::vector<double>> numbers;
};

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) out.push_back(cell);
  if (!line.empty() && line.back() == '\t') out.emplace_back();
  return out;
}

Rows read_rows(const std::string& path, std::size_t text) {
  Rows r;
  std::istringstream in(slurp(path));
  std::string line;
  std::getline(in, line);
  r.header = split(line);
  while (std::getline(in, line)) {
    std::vector<std::string> cells = split(line);
    r.words.emplace_back(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(text));
    std::vector<double> v;
    for (std::size_t k = text; k < cells.size(); ++k)
      v.push_back(std::strtod(cells[k].c_str(), nullptr));
    r.numbers.push_back(std::move(v));
  }
  return r;
}

// Coordinates n x k, column by column, as the core's views hold them.
struct Coordinates {
  int n = 0, k = 0;
  std::vector<double> x, eigval;
  pcoa::MatrixView view() { return {x.data(), n}; }
};

Coordinates coordinates(const Rows& r) {
  Coordinates c;
  c.n = static_cast<int>(r.numbers.size());
  c.k = static_cast<int>(r.numbers[0].size());
  c.x.resize(static_cast<std::size_t>(c.n) * c.k);
  c.eigval.assign(static_cast<std::size_t>(c.k), 0.0);
  for (int i = 0; i < c.n; ++i) {
    for (int a = 0; a < c.k; ++a) {
      const double v = r.numbers[static_cast<std::size_t>(i)][static_cast<std::size_t>(a)];
      c.x[static_cast<std::size_t>(a) * c.n + i] = v;
      c.eigval[static_cast<std::size_t>(a)] += v * v;  // e_a = sum of the squared coordinates
    }
  }
  return c;
}

// The Monte-Carlo error allowed between two estimates of a p-value from 999
// permutations each: four standard errors of their difference, and a step.
double p_margin(double p) { return 4.0 * std::sqrt(2.0 * p * (1.0 - p) / 999.0) + 0.002; }

struct DataSet {
  const char* name;
};

class AgainstVegan : public ::testing::TestWithParam<const char*> {};

TEST_P(AgainstVegan, WeightedAveragesAndBiplotOnTheSameAxes) {
  const std::string name = GetParam();
  Coordinates c = coordinates(read_rows(FIT + "/" + name + "-coordinates.tsv", 1));
  pcoa::batch::ReadOptions o;
  o.raw = true;
  pcoa::batch::Table t = pcoa::batch::read_table(name, slurp(FIT + "/" + name + ".csv"), o);
  ASSERT_EQ(t.rows, c.n);
  const int p = t.columns;
  std::vector<double> wa(static_cast<std::size_t>(p) * c.k), bp(wa.size()), work(2 * c.k);
  EXPECT_EQ(pcoa::weighted_averages(c.view(), c.n, c.k, t.values.data(), p, wa.data()), 0);
  pcoa::biplot_projection(c.view(), {c.eigval.data()}, c.n, c.k, t.values.data(), p, bp.data(),
                          work.data());
  const Rows expected = read_rows(FIT + "/" + name + "-variables.tsv", 1);
  ASSERT_EQ(expected.numbers.size(), 2 * static_cast<std::size_t>(p));
  for (int j = 0; j < p; ++j) {
    for (int a = 0; a < c.k; ++a) {
      const std::size_t at = static_cast<std::size_t>(j) * c.k + a;
      EXPECT_NEAR(wa[at], expected.numbers[j][a], 1e-12) << name << " wa " << j << "," << a;
      EXPECT_NEAR(bp[at], expected.numbers[p + j][a], 1e-12) << name << " biplot " << j << "," << a;
    }
  }
}

// The environmental table as the batch program reads it, fitted on the
// first two axes of R's coordinates.
struct Fitted {
  std::map<std::string, std::vector<double>> vector;  // name: direction, r2, p
  std::map<std::pair<std::string, std::string>, std::vector<double>> level;  // centroid, r2, p
};

Fitted fit_with_core(const std::string& name, int permutations, std::uint64_t seed) {
  Coordinates c = coordinates(read_rows(FIT + "/" + name + "-coordinates.tsv", 1));
  const pcoa::Metadata m = pcoa::read_metadata(name, slurp(FIT + "/" + name + "-env.tsv"));
  const int n = c.n, k = 2;
  std::vector<double> values;
  std::vector<int> codes, levels;
  std::vector<std::string> vnames, fnames;
  std::vector<std::vector<std::string>> lnames;
  for (const pcoa::MetadataColumn& col : m.columns) {
    if (col.numeric) {
      vnames.push_back(col.name);
      values.insert(values.end(), col.value.begin(), col.value.end());
    } else {
      std::set<std::string> s(col.text.begin(), col.text.end());
      std::vector<std::string> names(s.begin(), s.end());
      for (const std::string& v : col.text) {
        codes.push_back(static_cast<int>(std::find(names.begin(), names.end(), v) - names.begin()));
      }
      fnames.push_back(col.name);
      levels.push_back(static_cast<int>(names.size()));
      lnames.push_back(names);
    }
  }
  const int nv = static_cast<int>(vnames.size()), nf = static_cast<int>(fnames.size());
  int all = 0, most = 1;
  for (int l : levels) all += l, most = std::max(most, l);
  pcoa::FitSpace space(n, k, nv, most);
  std::vector<double> dir(static_cast<std::size_t>(nv) * k), vr2(nv), vp(nv);
  std::vector<double> cen(static_cast<std::size_t>(all) * k), fr2(nf), fp(nf);
  pcoa::FitProblem pr;
  pr.x = c.view();
  pr.n = n;
  pr.k = k;
  pr.vectors = nv;
  pr.values = values.data();
  pr.factors = nf;
  pr.codes = codes.data();
  pr.levels = levels.data();
  pr.permutations = permutations;
  pr.seed = seed;
  EXPECT_TRUE(pcoa::fit_variables(
      pr, space, {dir.data(), vr2.data(), vp.data(), cen.data(), fr2.data(), fp.data()}));
  Fitted f;
  for (int v = 0; v < nv; ++v) f.vector[vnames[v]] = {dir[2 * v], dir[2 * v + 1], vr2[v], vp[v]};
  int row = 0;
  for (int g = 0; g < nf; ++g) {
    for (const std::string& l : lnames[g]) {
      f.level[{fnames[g], l}] = {cen[2 * row], cen[2 * row + 1], fr2[g], fp[g]};
      ++row;
    }
  }
  return f;
}

TEST_P(AgainstVegan, EnvfitVectorsAndFactors) {
  const std::string name = GetParam();
  const Fitted f = fit_with_core(name, 999, 1);
  const Rows expected = read_rows(FIT + "/" + name + "-fit.tsv", 2);
  for (std::size_t r = 0; r < expected.numbers.size(); ++r) {
    const std::string& var = expected.words[r][0];
    const std::string& level = expected.words[r][1];
    const std::vector<double>& want = expected.numbers[r];
    const std::vector<double>& got = level.empty() ? f.vector.at(var) : f.level.at({var, level});
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(got[i], want[i], 1e-12) << name << " " << var << " " << level << " " << i;
    EXPECT_NEAR(got[3], want[3], p_margin(want[3])) << name << " " << var << " p";
  }
  EXPECT_EQ(f.vector.size() + f.level.size(), expected.numbers.size());
}

INSTANTIATE_TEST_SUITE_P(Data, AgainstVegan, ::testing::Values("dune", "varespec", "mite"));

TEST(Fit, TheSameSeedGivesTheSamePValuesAndAnotherSeedOthers) {
  const Fitted a = fit_with_core("varespec", 199, 7), b = fit_with_core("varespec", 199, 7);
  const Fitted c = fit_with_core("varespec", 199, 8);
  int differ = 0;
  for (const auto& [name, v] : a.vector) {
    EXPECT_EQ(v[3], b.vector.at(name)[3]) << name;
    differ += v[3] != c.vector.at(name)[3];
  }
  EXPECT_GT(differ, 0);
}

TEST(Fit, PermutationsOfASeedAreShufflesAndStandOnTheirOwn) {
  std::vector<int> a(50), b(50);
  std::set<std::vector<int>> seen;
  for (std::uint64_t number = 0; number < 200; ++number) {
    pcoa::permutation(42, number, 50, a.data());
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 50; ++i) ASSERT_EQ(sorted[i], i);
    seen.insert(a);
  }
  EXPECT_EQ(seen.size(), 200u);
  // Permutation 137 is the same drawn first as after the others.
  pcoa::permutation(42, 137, 50, b.data());
  pcoa::permutation(42, 137, 50, a.data());
  EXPECT_EQ(a, b);
  // Every object reaches every place about equally often.
  std::vector<int> first(5, 0);
  std::vector<int> small(5);
  for (std::uint64_t number = 0; number < 5000; ++number) {
    pcoa::permutation(3, number, 5, small.data());
    ++first[small[0]];
  }
  for (int count : first) EXPECT_NEAR(count, 1000, 130);
}

// Axis 1 is made from the variable "driver"; "noise" has nothing to do with
// either axis; the factor "side" splits the objects along axis 2.
TEST(Fit, TheStrongestVariableKnownByConstruction) {
  const int n = 40, k = 2;
  std::vector<double> x(static_cast<std::size_t>(n) * k), values(2 * static_cast<std::size_t>(n));
  std::vector<int> codes(n);
  std::uint64_t s = 12345;
  auto uniform = [&] {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 9007199254740992.0 - 0.5;
  };
  for (int i = 0; i < n; ++i) {
    const double driver = uniform();
    values[i] = driver;
    values[n + i] = uniform();
    x[i] = 3.0 * driver + 0.05 * uniform();
    codes[i] = i % 2;
    x[n + i] = (codes[i] == 0 ? -1.0 : 1.0) + 0.1 * uniform();
  }
  const int levels[] = {2};
  pcoa::FitSpace space(n, k, 2, 2);
  std::vector<double> dir(4), r2(2), p(2), cen(4), fr2(1), fp(1);
  pcoa::FitProblem pr;
  pr.x = {x.data(), n};
  pr.n = n;
  pr.k = k;
  pr.vectors = 2;
  pr.values = values.data();
  pr.factors = 1;
  pr.codes = codes.data();
  pr.levels = levels;
  pr.permutations = 999;
  pr.seed = 1;
  ASSERT_TRUE(pcoa::fit_variables(
      pr, space, {dir.data(), r2.data(), p.data(), cen.data(), fr2.data(), fp.data()}));
  EXPECT_GT(dir[0], 0.99);  // along axis 1, pointing the way the axis grows
  EXPECT_GT(r2[0], 0.99);
  EXPECT_EQ(p[0], 1.0 / 1000.0);
  EXPECT_LT(r2[1], 0.2);
  EXPECT_GT(p[1], 0.05);
  // The two levels stand apart on axis 2 only: r2 is axis 2's share of the
  // total sum of squares, less the spread within the levels.
  double ss1 = 0.0, ss2 = 0.0;
  for (int i = 0; i < n; ++i) ss1 += x[i] * x[i], ss2 += x[n + i] * x[n + i];
  EXPECT_NEAR(fr2[0], ss2 / (ss1 + ss2), 0.02);
  EXPECT_LT(cen[1], -0.9);  // level 0 below, level 1 above on axis 2
  EXPECT_GT(cen[3], 0.9);
  EXPECT_EQ(fp[0], 1.0 / 1000.0);
}

// pcoa-batch from the command line.

std::string fit_row(const std::string& fit, const std::string& start) {
  std::istringstream in(fit);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return {};
}

TEST(FitCommand, DuneWithItsEnvironment) {
  TempDir dir;
  Result r = batch({FIT + "/dune.csv", "--raw", "-q", "--fit", FIT + "/dune-env.tsv", "-o",
                    dir / "out", "--threads", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string fit = slurp(dir / "out/fit.tsv");
  EXPECT_EQ(fit.substr(0, fit.find('\n')), "variable\tkind\tlevel\tPC1\tPC2\tr2\tp");
  std::vector<std::string> a1 = split(fit_row(fit, "A1\tvector\t"));
  ASSERT_EQ(a1.size(), 7u);
  // vegan's r2 of A1 on the same axes, to the agreement of the two
  // eigen-solvers, which is far finer.
  EXPECT_NEAR(std::stod(a1[5]), 0.38448946042528187, 1e-12);
  EXPECT_NEAR(std::fabs(std::stod(a1[3])), 0.98806410249511234, 1e-12);
  EXPECT_NE(fit_row(fit, "Management\tfactor\tNM\t"), "");
  const std::string variables = slurp(dir / "out/variables.tsv");
  EXPECT_EQ(variables.substr(0, 18), "id\tscore\tPC1\tPC2\tP");
  EXPECT_NE(variables.find("\nAchimill\tweighted_average\t"), std::string::npos);
  EXPECT_NE(variables.find("\nAchimill\tbiplot\t"), std::string::npos);
  const std::string summary = slurp(dir / "out/summary.json");
  EXPECT_NE(summary.find("\"permutations\": 999"), std::string::npos);
  EXPECT_NE(summary.find("\"descriptors\""), std::string::npos);
}

// The analysis, the projection and the permutations give the same bits,
// and so the same p-values, for every thread count.
TEST(FitCommand, TheSameBitsForEveryThreadCount) {
  TempDir dir;
  std::vector<std::string> counts = {"1", "2", "3", "7"};
  counts.push_back(std::to_string(std::max(1u, std::thread::hardware_concurrency())));
  std::string first_fit, first_variables, first_coordinates;
  for (const std::string& threads : counts) {
    SCOPED_TRACE(threads + " threads");
    const std::string out = dir / ("t" + threads);
    Result r =
        batch({FIT + "/mite.csv", "--raw", "-q", "--fit", FIT + "/mite-env.tsv", "--fit-axes", "3",
               "--permutations", "499", "--seed", "11", "-o", out, "--threads", threads});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string fit = slurp(out + "/fit.tsv");
    if (first_fit.empty()) {
      first_fit = fit;
      first_variables = slurp(out + "/variables.tsv");
      first_coordinates = slurp(out + "/coordinates.tsv");
      continue;
    }
    EXPECT_EQ(fit, first_fit);
    EXPECT_EQ(slurp(out + "/variables.tsv"), first_variables);
    EXPECT_EQ(slurp(out + "/coordinates.tsv"), first_coordinates);
  }
}

TEST(FitCommand, ProjectOnAMatrixAnalysis) {
  TempDir dir;
  // Three objects on a line at 0, 1 and 3; the table of descriptors names
  // them in another order.
  spill(dir / "d.csv", ",a,b,c\na,0,1,3\nb,1,0,2\nc,3,2,0\n");
  spill(dir / "y.csv", ",w,z\nc,1,5\na,3,5\nb,2,5\n");
  Result r = batch({dir / "d.csv", "-q", "--project", dir / "y.csv", "-o", dir / "out"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(slurp(dir / "out/variables.tsv"));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "id\tscore\tPC1");
  // One axis, x = (-4/3, -1/3, 5/3) up to its sign, e = 14/3.  w = (3, 2, 1)
  // for a, b, c: its weighted average is (3 (-4/3) + 2 (-1/3) + 5/3) / 6 =
  // -1/2; z is constant, so its average is the centroid 0.
  const double tolerance = 1e-12;  // the coordinates are written in full
  const std::vector<std::string> w = split(lines[1]), z = split(lines[2]);
  EXPECT_EQ(w[0] + " " + w[1], "w weighted_average");
  EXPECT_NEAR(std::fabs(std::stod(w[2])), 0.5, tolerance);
  EXPECT_NEAR(std::stod(z[2]), 0.0, tolerance);
  // The projection of w: sum (w - 2) x = -3, the axis' standard deviation
  // sqrt(e / 2), so u = sqrt(2) (-3 / 2) / sqrt(e / 2) / sqrt(e) = -9 / 14;
  // z projects to 0.
  const std::vector<std::string> wb = split(lines[3]), zb = split(lines[4]);
  EXPECT_EQ(wb[0] + " " + wb[1], "w biplot");
  EXPECT_NEAR(std::fabs(std::stod(wb[2])), 9.0 / 14.0, tolerance);
  EXPECT_NEAR(std::stod(zb[2]), 0.0, 1e-12);
  EXPECT_EQ(std::stod(w[2]) > 0, std::stod(wb[2]) > 0);  // both follow the axis
}

struct Refusal {
  const char* name;
  const char* env;  // the metadata table
  std::vector<std::string> extra;
  const char* words;  // in the message
};

TEST(FitCommand, Refusals) {
  const Refusal cases[] = {
      {"missing value",
       "id\tx\n1\t1\n2\t\n3\t3\n4\t1\n",
       {},
       "env.tsv:3: column \"x\" has no value for the object \"2\""},
      {"constant column",
       "id\tx\tg\n1\t1\ta\n2\t1\tb\n3\t1\ta\n4\t1\tb\n",
       {},
       "\"x\" has the one value"},
      {"object without a row", "id\tx\n1\t1\n2\t2\n3\t3\n", {}, "no row for 1 object: \"4\""},
      {"more axes than kept",
       "id\tx\n1\t1\n2\t2\n3\t3\n4\t1\n",
       {"--fit-axes", "9"},
       "more axes than the"},
  };
  for (const Refusal& c : cases) {
    TempDir dir;
    spill(dir / "y.csv", ",s1,s2,s3\n1,1,0,4\n2,2,1,0\n3,0,3,1\n4,5,1,1\n");
    spill(dir / "env.tsv", c.env);
    std::vector<std::string> args = {dir / "y.csv",   "--raw", "-q",       "--fit",
                                     dir / "env.tsv", "-o",    dir / "out"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Result r = batch(args);
    EXPECT_EQ(r.status, 3) << c.name;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out")) << c.name;
  }
  Result r = batch({FIT + "/dune.csv", "--raw", "--fit", FIT + "/dune-env.tsv", "--stdout"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("give -o DIR"), std::string::npos) << r.err;
  r = batch({FIT + "/dune.csv", "--raw", "--seed", "3", "--stdout"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("apply to --fit FILE"), std::string::npos) << r.err;
}

}  // namespace
