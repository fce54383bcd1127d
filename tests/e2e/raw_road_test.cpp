// The raw-data road as a user takes it: a table of counts, every distance
// coefficient, the distance matrix of the listing against the textbook
// formulas computed here, and where each printed table goes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.hpp"

namespace {

using pcoa_e2e::ProgramRun;
using pcoa_e2e::read_file;
using pcoa_e2e::write_file;

// The answer strings below spell these sizes out as 30 and 40, so a change here must be made there
// too.
constexpr int kObjects = 30;
constexpr int kVariables = 40;

using Table = std::vector<std::vector<double>>;

// The same seed repeats the same table within one standard library. Another library may draw other
// counts, which does no harm, as the expected values are computed from the table itself.
Table counts(unsigned seed) {
  std::mt19937 rng(seed);
  std::poisson_distribution<int> count(1.5);
  Table x(kObjects, std::vector<double>(kVariables));
  for (auto& row : x) {
    for (double& v : row) v = count(rng);
    row[static_cast<std::size_t>(rng() % kVariables)] += 1;  // no empty object
  }
  // Column 7 then has a zero total, which puts the guard for coefficient 3 in textbook() to use.
  for (auto& row : x) row[7] = 0;  // a species seen nowhere
  return x;
}

// The textbook coefficients, written independently of the program.
double textbook(const Table& x, int i, int j, int coef) {
  const std::size_t p = x[0].size();
  // Row, column and grand totals cover the whole table, not just objects i and j, because
  // coefficient 3 weights each variable by its column total.
  std::vector<double> col(p, 0.0);
  std::vector<double> row(x.size(), 0.0);
  double total = 0;
  for (std::size_t a = 0; a < x.size(); ++a) {
    for (std::size_t k = 0; k < p; ++k) {
      row[a] += x[a][k];
      col[k] += x[a][k];
      total += x[a][k];
    }
  }
  double num = 0, den = 0, sum = 0;
  // For rows (1, 0, 3) and (2, 0, 0), num is 4 and den is 6: coefficient 1 gives 0.667,
  // coefficient 2 gives 0.816, and coefficient 5 gives the root of 1 + 9, 3.162.
  for (std::size_t k = 0; k < p; ++k) {
    double u = x[i][k], v = x[j][k];
    num += std::abs(u - v);
    den += u + v;
    // A column with a zero total would add 0/0, and the NaN would spoil the whole sum.
    if (coef == 3 && col[k] > 0) sum += std::pow(u / row[i] - v / row[j], 2) / col[k];
    if (coef == 4) sum += std::pow(std::sqrt(u / row[i]) - std::sqrt(v / row[j]), 2);
    if (coef == 5) sum += (u - v) * (u - v);
  }
  switch (coef) {
    case 1: return num / den;
    case 2: return std::sqrt(num / den);
    case 3: return std::sqrt(sum * total);
    default: return std::sqrt(sum);
  }
}

std::string as_file(const Table& x) {
  std::ostringstream out;
  for (const auto& row : x) {
    for (std::size_t k = 0; k < row.size(); ++k) out << row[k] << (k + 1 < row.size() ? " " : "\n");
  }
  return out.str();
}

// The rows of the titled matrix that follows title in a listing.
std::vector<std::vector<double>> titled(const std::string& listing, const std::string& title,
                                        int rows, int cols) {
  std::vector<std::vector<double>> m;
  // The match takes in both line ends, so a longer line that merely contains the title is not
  // taken for it. The 3 added below skips the two line ends and the leading space.
  std::size_t at = listing.find("\n " + title + "\n");
  if (at == std::string::npos) return m;
  std::istringstream in(listing.substr(at + title.size() + 3));
  for (int r = 0; r < rows; ++r) {
    std::vector<double> row;
    std::string line;
    // A row may wrap over several lines, so lines are read until cols values are in; blank lines
    // add none. If the text runs out, the row is still pushed, short or empty, so callers must
    // check row lengths as well as the row count.
    while (static_cast<int>(row.size()) < cols && std::getline(in, line)) {
      // Fields are cut by position, ten characters each after one leading column, so numbers that
      // touch still separate. A line of 21 characters yields fields at 1 and 11.
      for (std::size_t f = 1; f + 10 <= line.size(); f += 10)
        row.push_back(std::stod(line.substr(f, 10)));
    }
    m.push_back(row);
  }
  return m;
}

TEST(RawDataRoad, EveryCoefficientAgainstTheTextbookFormulas) {
  const Table x = counts(21);
  for (int coef = 1; coef <= 5; ++coef) {
    pcoa_e2e::Folder folder_of_run;
    const std::string dir = folder_of_run.path();
    write_file(dir + "/counts.txt", as_file(x));
    ProgramRun run(dir);
    run.answer("1\nout.txt\n-2\ncounts.txt\n30\n40\n0\n" + std::to_string(coef) + "\n3\n0\n");
    run.close_answers();
    ASSERT_EQ(run.status(), 0) << run.errors();
    std::string listing = read_file(dir + "/out.txt");
    auto raw = titled(listing, "Raw data:", kObjects, kVariables);
    ASSERT_EQ(raw.size(), static_cast<std::size_t>(kObjects));
    EXPECT_EQ(raw[3][5], x[3][5]);
    auto d = titled(listing, "Original matrix D", kObjects, kObjects);
    ASSERT_EQ(d.size(), static_cast<std::size_t>(kObjects)) << "coefficient " << coef;
    for (int i = 0; i < kObjects; ++i) {
      ASSERT_EQ(d[i].size(), static_cast<std::size_t>(kObjects));
      for (int j = 0; j < kObjects; ++j) {
        double want = i == j ? 0.0 : textbook(x, i, j, coef);
        // Five printed decimals can be off by 5e-6 through rounding; the rest is slack for
        // floating-point error.
        EXPECT_NEAR(d[i][j], want, 5.1e-6)
            << "coefficient " << coef << ", " << i + 1 << "," << j + 1;
      }
    }
  }
}

TEST(RawDataRoad, TransformedTableOnTheConsoleRawTableInTheListing) {
  const Table x = counts(22);
  pcoa_e2e::Folder folder_of_run;
  const std::string dir = folder_of_run.path();
  write_file(dir + "/counts.txt", as_file(x));
  ProgramRun run(dir);
  // The 1 after the table sizes asks for the square-root transformation, where the test above
  // answers 0; the 5 is the coefficient.
  run.answer("1\nout.txt\n-2\ncounts.txt\n30\n40\n1\n5\n3\n0\n");
  run.close_answers();
  ASSERT_EQ(run.status(), 0) << run.errors();
  std::string listing = read_file(dir + "/out.txt");
  std::string console = run.console();
  EXPECT_EQ(console.find("Raw data:"), std::string::npos);
  EXPECT_EQ(listing.find("Transformed data:"), std::string::npos);
  auto raw = titled(listing, "Raw data:", kObjects, kVariables);
  auto transformed = titled(console, "Transformed data:", kObjects, kVariables);
  ASSERT_EQ(transformed.size(), static_cast<std::size_t>(kObjects));
  for (int i = 0; i < kObjects; ++i) {
    for (int k = 0; k < kVariables; ++k) {
      EXPECT_EQ(raw[i][k], x[i][k]);
      EXPECT_NEAR(transformed[i][k], std::sqrt(x[i][k]), 5.1e-6);
    }
  }
  // Euclidean distances of the square roots.
  Table roots = x;
  for (auto& row : roots) {
    for (double& v : row) v = std::sqrt(v);
  }
  auto d = titled(listing, "Original matrix D", kObjects, kObjects);
  EXPECT_NEAR(d[4][9], textbook(roots, 4, 9, 5), 5.1e-6);
}

}  // namespace
