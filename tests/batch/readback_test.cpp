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
