// --solver and --axes: the iterative road's files against the dense road's
// on the same table, for each correction; the same files for every number
// of threads; the road each file names; the options it refuses; the dense
// road taken, with a note, where the iterative one cannot serve.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support.hpp"

namespace {

using namespace batch_test;

// n objects by 20 species: sparse counts from a fixed generator.
std::string counts(int n) {
  std::string t;
  // The seed is fixed and the state runs on from row to row, so every call yields the same numbers
  // and counts(30) is the first 30 rows of counts(150). The seed must not be zero, since shifts
  // and exclusive ors of zero give zero for ever.
  unsigned long long state = 88172645463325252ULL;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 20; ++k) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      const unsigned v = static_cast<unsigned>(state % 100);
      // Draws below 45 out of 100 become zeros, which makes the table sparse; the others fall in 1
      // to 37. For v = 45, 45 * 45 = 2025 leaves 27 on division by 37, and the count is 28.
      t += std::to_string(v < 45 ? 0 : (v * v) % 37 + 1);
      t += k < 19 ? ' ' : '\n';
    }
  }
  return t;
}

// The columns of eigenvalues.tsv after its header: eigenvalue, proportion.
std::vector<std::pair<double, double>> eigenvalues(const std::string& dir) {
  std::istringstream in(slurp(dir + "/eigenvalues.tsv"));
  std::string line;
  std::getline(in, line);
  std::vector<std::pair<double, double>> out;
  while (std::getline(in, line)) {
    std::istringstream cells(line);
    double axis, e, p;
    // The axis number is read only to step past it; the result holds one pair for each line after
    // the header.
    cells >> axis >> e >> p;
    out.emplace_back(e, p);
  }
  return out;
}

nlohmann::json summary(const std::string& dir) {
  return nlohmann::json::parse(slurp(dir + "/summary.json"));
}

TEST(Solver, TheIterativeRoadAgreesWithTheDenseOne) {
  TempDir dir;
  spill(dir / "t.txt", counts(150));
  for (const char* method : {"none", "lingoes", "cailliez"}) {
    SCOPED_TRACE(method);
    const std::string dense = dir / (std::string("dense-") + method);
    const std::string iter = dir / (std::string("iter-") + method);
    const std::vector<std::string> common = {dir / "t.txt", "--raw", "--correction", method,
                                             "--axes",      "4",     "--quiet"};
    auto args = [&](const std::string& out, const char* solver) {
      std::vector<std::string> a = common;
      // The common options are copied for each run, so the two commands differ in nothing but the
      // solver and the output folder.
      a.insert(a.end(), {"-o", out, "--solver", solver});
      return a;
    };
    ASSERT_EQ(batch(args(dense, "dense")).status, 0);
    const Result r = batch(args(iter, "iterative"));
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json d = summary(dense), i = summary(iter);
    EXPECT_EQ(d["solver"], "dense");
    EXPECT_EQ(i["solver"], "iterative");
    EXPECT_EQ(i["passes"], d["passes"]);
    for (const char* constant : {"c1", "c2"}) {
      // Both roads must leave the same constants null. The check also has to come before
      // get<double>, which throws on a null value.
      if (d[constant].is_null()) {
        EXPECT_TRUE(i[constant].is_null());
      } else {
        const double want = d[constant].get<double>();
        // The tolerance is relative to the dense value, which must therefore be positive: a zero
        // would ask for exact equality and a negative one could not pass.
        EXPECT_NEAR(i[constant].get<double>(), want, 1e-11 * want) << constant;
      }
    }
    const auto e = eigenvalues(dense), g = eigenvalues(iter);
    ASSERT_EQ(g.size(), 4u);
    for (std::size_t k = 0; k < g.size(); ++k) {
      // The error allowed is scaled by the first eigenvalue, not by the axis's own: with a first
      // eigenvalue of 500, every axis may differ by 5e-10.
      EXPECT_NEAR(g[k].first, e[k].first, 1e-12 * e[0].first) << k;
      // After a correction the trace is the sum of the positive
      // eigenvalues, so the shares are the dense road's.
      if (i["passes"] == 2) {
        EXPECT_NEAR(g[k].second, e[k].second, 1e-12) << k;
      }
    }
    // coordinates.tsv: an id and four axes on every line.
    std::istringstream rows(slurp(iter + "/coordinates.tsv"));
    std::string header;
    std::getline(rows, header);
    EXPECT_EQ(header, "id\tPC1\tPC2\tPC3\tPC4");
  }
}

TEST(Solver, EveryNumberOfThreadsGivesTheSameFiles) {
  TempDir dir;
  // 97 is prime, so none of the teams of 2, 3 and 7 can share the objects evenly; for 7, 97 = 7 *
  // 13 + 6.
  spill(dir / "t.txt", counts(97));
  const std::vector<std::string> options = {"--raw",    "--correction", "cailliez", "--quiet",
                                            "--solver", "iterative",    "--axes",   "3"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  ASSERT_EQ(batch(with({dir / "t.txt", "-o", dir / "one", "--threads", "1"}, options)).status, 0);
  for (const char* threads : {"2", "3", "7"}) {
    const std::string out = dir / (std::string("t") + threads);
    ASSERT_EQ(batch(with({dir / "t.txt", "-o", out, "--threads", threads}, options)).status, 0);
    for (const char* file :
         {"listing.txt", "coordinates.tsv", "eigenvalues.tsv", "ordination.txt", "summary.json"}) {
      // The files are compared as whole strings, without a tolerance, so a difference in the last
      // printed digit of one number fails.
      EXPECT_EQ(slurp(out + "/" + file), slurp(dir / "one" + "/" + file)) << threads << " " << file;
    }
  }
}

TEST(Solver, OptionsItRefuses) {
  TempDir dir;
  spill(dir / "t.txt", counts(30));
  const struct {
    std::vector<std::string> extra;
    std::string says;
  } cases[] = {
      {{"--solver", "iterative"}, "give --axes K"},
      {{"--solver", "iterative", "--axes", "2", "--intermediate"}, "use --solver dense"},
      {{"--solver", "fast", "--axes", "2"}, "--solver"},
      {{"--axes", "0"}, "--axes"},
  };
  for (const auto& c : cases) {
    // Results are asked for on standard output so that the empty r.out below shows that none was
    // written before the refusal.
    std::vector<std::string> a = {dir / "t.txt", "--raw", "--stdout"};
    a.insert(a.end(), c.extra.begin(), c.extra.end());
    const Result r = batch(a);
    EXPECT_EQ(r.status, 3) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(Solver, TooFewObjectsForTheIterativeRoadTakeTheDenseOneWithANote) {
  TempDir dir;
  spill(dir / "t.txt", counts(12));
  const Result r = batch({dir / "t.txt", "--raw", "--correction", "cailliez", "--solver",
                          "iterative", "--axes", "2", "-o", dir / "out"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("too few objects for the iterative road; the dense solver runs instead"),
            std::string::npos)
      << r.err;
  // The summary must name the solver that ran, not the one the command asked for.
  EXPECT_EQ(summary(dir / "out")["solver"], "dense");
  std::istringstream rows(slurp(dir / "out" + "/coordinates.tsv"));
  std::string header;
  std::getline(rows, header);
  EXPECT_EQ(header, "id\tPC1\tPC2");
}

}  // namespace
