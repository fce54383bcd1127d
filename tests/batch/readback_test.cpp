// The result files read back by the tools they are written for: ordination.txt
// by scikit-bio, coordinates.tsv and eigenvalues.tsv by pandas and numpy, and
// coordinates.tsv by R's read.delim, each with the labels of the input.
// Each test is skipped, with its reason, where the tool is missing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support.hpp"

namespace {

using namespace batch_test;

const std::string PYTHON = "/usr/bin/python3";  // Debian's, where python3-skbio installs
const std::string SCRIPT = std::string(PCOA_BATCH_SOURCE) + "/tests/batch/readback.py";

bool has_module(const std::string& module) {
  return exists(PYTHON) && run({PYTHON, "-c", "import " + module}).status == 0;
}

struct Readback {
  const char* fixture;
  std::vector<std::string> args;
};

const std::vector<Readback> RUNS = {
    {"r-write-csv.csv", {"--correction", "lingoes"}},
    {"pandas-to-csv.csv", {"--correction", "none"}},
    {"r-raw.csv", {"--raw", "--transform", "sqrt", "--correction", "cailliez"}},
};

void read_back(const std::string& tool) {
  for (const auto& c : RUNS) {
    TempDir dir;
    std::vector<std::string> args = {DATA + "/" + c.fixture, "-o", dir / "out", "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = batch(args);
    ASSERT_EQ(r.status, 0) << r.err;
    Result back = run({PYTHON, SCRIPT, dir / "out", DATA + "/" + c.fixture, tool});
    EXPECT_EQ(back.status, 0) << c.fixture << ": " << back.out << back.err;
    EXPECT_EQ(back.out, "readback: ok\n") << c.fixture;
  }
}

TEST(ReadBack, OrdinationByScikitBio) {
  if (!has_module("skbio")) GTEST_SKIP() << "scikit-bio is missing (apt-get install python3-skbio)";
  read_back("skbio");
}

// Objects that coincide have no axis, but scikit-bio's format needs one: it
// is read as one axis of eigenvalue 0 on which every object lies at 0.
TEST(ReadBack, NoAxisByScikitBio) {
  if (!has_module("skbio")) GTEST_SKIP() << "scikit-bio is missing (apt-get install python3-skbio)";
  TempDir dir;
  spill(dir / "zero.tsv", "\ta\tb\tc\na\t0\t0\t0\nb\t0\t0\t0\nc\t0\t0\t0\n");
  const Result r = batch({dir / "zero.tsv", "-o", dir / "out", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Result back =
      run({PYTHON, "-c",
           "import sys, skbio\n"
           "o = skbio.OrdinationResults.read(sys.argv[1])\n"
           "print(list(o.eigvals), list(o.proportion_explained), list(o.samples.index),\n"
           "      o.samples.values.tolist())\n",
           dir / "out/ordination.txt"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, "[0.0] [0.0] ['a', 'b', 'c'] [[0.0], [0.0], [0.0]]\n");
}

TEST(ReadBack, CoordinatesAndEigenvaluesByPandasAndNumpy) {
  if (!has_module("pandas")) GTEST_SKIP() << "pandas is missing (apt-get install python3-pandas)";
  read_back("pandas");
}

TEST(ReadBack, CoordinatesByR) {
  const std::string rscript = "/usr/bin/Rscript";
  if (!exists(rscript)) GTEST_SKIP() << "R is missing (apt-get install r-base-core)";
  TempDir dir;
  Result r = batch({DATA + "/r-write-table-numbers.txt", "-o", dir / "out", "--quiet",
                    "--correction", "cailliez"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Sites named by numbers stay names, not data.
  Result back = run({rscript, "-e",
                     "x <- read.delim('" + (dir / "out/coordinates.tsv") +
                         "', row.names = 1); cat(dim(x), rownames(x)[c(1, 10)], "
                         "colnames(x)[1], class(x[[1]]), '\\n')"});
  EXPECT_EQ(back.status, 0) << back.err;
  const int axes = nlohmann::json::parse(slurp(dir / "out/summary.json"))["axes"];
  EXPECT_EQ(back.out, "10 " + std::to_string(axes) + " 1 10 PC1 numeric \n");
}

}  // namespace

namespace {

using namespace batch_test;

// Labels with quotes, apostrophes, hashes, commas, semicolons, inner and
// trailing blanks, backslashes and non-ASCII letters, and labels that look
// like numbers among words: written so that each reader gets them back as
// they were.  The input is a distance matrix as R's write.csv writes it,
// every label quoted and its quotes doubled.
const std::vector<std::string> AWKWARD = {
    "a\"b",  "\"quoted\"", "it's", "#hash", "x,y",      "semi;colon",  "naïve", "日本語", "trail ",
    "end\"", "b\\s",       "007",  "1e5",   "'single'", "two  blanks", "plain", "🦠 x"};

// The folder of results for the awkward labels, and the file of the
// expected labels, one a line.
void awkward_results(const TempDir& dir) {
  std::string csv;
  auto quoted = [](const std::string& l) {
    std::string q = "\"";
    for (char c : l) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  const auto n = AWKWARD.size();
  csv += "\"\"";
  for (const auto& l : AWKWARD) csv += "," + quoted(l);
  csv += "\n";
  std::string expected;
  for (std::size_t i = 0; i < n; ++i) {
    csv += quoted(AWKWARD[i]);
    for (std::size_t j = 0; j < n; ++j) {
      // Distances between points 1, 2, ... n on a line, and a bend.
      const double d =
          std::fabs(static_cast<double>(i) - static_cast<double>(j)) + (i % 3 == j % 3 ? 0.0 : 0.5);
      csv += "," + (i == j ? std::string("0") : std::to_string(d));
    }
    csv += "\n";
    expected += AWKWARD[i] + "\n";
  }
  spill(dir / "awkward.csv", csv);
  spill(dir / "expected.txt", expected);
  Result r = batch({dir / "awkward.csv", "-o", dir / "out", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(ReadBack, AwkwardLabelsByPandasAndScikitBio) {
  const std::string script = std::string(PCOA_BATCH_SOURCE) + "/tests/batch/labels_back.py";
  TempDir dir;
  awkward_results(dir);
  for (const std::string tool : {"pandas", "skbio"}) {
    if (!has_module(tool == "skbio" ? "skbio" : "pandas")) {
      ADD_FAILURE() << tool << " is missing (apt-get install python3-pandas python3-skbio)";
      continue;
    }
    Result back = run({PYTHON, script, dir / "out", dir / "expected.txt", tool});
    EXPECT_EQ(back.out, "ok\n") << tool << ": " << back.err;
  }
}

// Variable names, fitted columns and factor levels with the same awkward
// labels: variables.tsv and fit.tsv read back by pandas and R's read.delim
// give each name and level as it was written in the input.
TEST(ReadBack, AwkwardVariableNamesAndLevelsByPandasAndR) {
  TempDir dir;
  auto quoted = [](const std::string& l) {
    std::string q = "\"";
    for (char c : l) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  const int n = 8;
  std::string table = "\"\"";
  for (const auto& l : AWKWARD) table += "," + quoted(l);
  table += "\n";
  std::string env = "\"\",\"it's\",\"#hash\"\n";
  for (int i = 0; i < n; ++i) {
    const std::string id = "s" + std::to_string(i + 1);
    table += id;
    for (std::size_t j = 0; j < AWKWARD.size(); ++j)
      table += "," + std::to_string(1 + (i * 7 + static_cast<int>(j) * 3) % 5);
    table += "\n";
    env += id + "," + std::to_string(i * i % 7) + "," + (i % 2 == 0 ? "\"a\"\"b\"" : "\"trail \"") +
           "\n";
  }
  spill(dir / "y.csv", table);
  spill(dir / "env.csv", env);
  Result r = batch({dir / "y.csv", "--raw", "--fit", dir / "env.csv", "--permutations", "9", "-o",
                    dir / "out", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string names;
  for (const auto& l : AWKWARD) names += (names.empty() ? "" : "\x1f") + l;
  const std::string want_vars = names + "\x1f" + names;  // the two scores, each name once
  const std::string want_fit = std::string("it's\x1f#hash\x1f#hash|\x1f") + "a\"b\x1ftrail ";
  if (has_module("pandas")) {
    Result back =
        run({PYTHON, "-c",
             "import sys, pandas as pd\n"
             "v = pd.read_csv(sys.argv[1] + '/variables.tsv', sep='\\t')\n"
             "f = pd.read_csv(sys.argv[1] + '/fit.tsv', sep='\\t', keep_default_na=False)\n"
             "print('\\x1f'.join(v['id']))\n"
             "print('\\x1f'.join(f['variable']) + '|' + '\\x1f'.join(f['level']))\n",
             dir / "out"});
    EXPECT_EQ(back.out, want_vars + "\n" + want_fit + "\n") << back.err;
  } else {
    ADD_FAILURE() << "pandas is missing (apt-get install python3-pandas)";
  }
  const std::string rscript = "/usr/bin/Rscript";
  if (!exists(rscript)) return;
  Result back =
      run({rscript, "-e",
           "d <- tail(commandArgs(TRUE), 1)\n"
           "v <- read.delim(file.path(d, 'variables.tsv'), encoding = 'UTF-8')\n"
           "f <- read.delim(file.path(d, 'fit.tsv'), encoding = 'UTF-8', na.strings = NULL)\n"
           "cat(paste(enc2utf8(v$id), collapse = '\\x1f'), '\\n', sep = '')\n"
           "cat(paste(f$variable, collapse = '\\x1f'), '|', paste(f$level, collapse = '\\x1f'),"
           " '\\n', sep = '')\n",
           dir / "out"});
  EXPECT_EQ(back.out, want_vars + "\n" + want_fit + "\n") << back.err;
}

TEST(ReadBack, AwkwardLabelsByRsReaders) {
  const std::string rscript = "/usr/bin/Rscript";
  if (!exists(rscript)) GTEST_SKIP() << "R is missing (apt-get install r-base-core)";
  TempDir dir;
  awkward_results(dir);
  const std::string f = "'" + (dir / "out/coordinates.tsv") + "'";
  RunOptions o;
  Result back =
      run({rscript, "-e",
           "want <- readLines('" + (dir / "expected.txt") +
               "', encoding = 'UTF-8')\n"
               "got <- list(delim = rownames(read.delim(" +
               f +
               ", row.names = 1, encoding = 'UTF-8')),\n"
               "  csv = read.csv(" +
               f +
               ", sep = '\\t', encoding = 'UTF-8')$id,\n"
               "  table = rownames(read.table(" +
               f +
               ", header = TRUE, sep = '\\t', row.names = 1, encoding = 'UTF-8')))\n"
               "for (k in names(got)) cat(k, identical(enc2utf8(got[[k]]), want), '\\n')\n"});
  EXPECT_EQ(back.out, "delim TRUE \ncsv TRUE \ntable TRUE \n") << back.err;
}

}  // namespace
