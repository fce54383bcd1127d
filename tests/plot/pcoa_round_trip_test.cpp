// From pcoa's coordinates file back to the eigenvalues of its listing: the
// sum of squares down each column of coordinates is the eigenvalue of that
// axis, within what the rounding of the coordinates to 5 decimals allows.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "plot/coordinates.hpp"
#include "plot/failure.hpp"
#include "plot/shares.hpp"
#include "support.hpp"

namespace {

using plot_test::TempDir;

// Six points of five-dimensional space in general position: five positive
// eigenvalues, and one zero.
const char* EUCLIDEAN =
    "0.0000000000 3.0000000000 2.2360679775 2.2360679775 2.6457513111 2.8722813233\n"
    "3.0000000000 0.0000000000 2.8284271247 3.7416573868 3.1622776602 2.2912878475\n"
    "2.2360679775 2.8284271247 0.0000000000 2.4494897428 2.4494897428 3.0413812651\n"
    "2.2360679775 3.7416573868 2.4494897428 0.0000000000 2.4494897428 3.0413812651\n"
    "2.6457513111 3.1622776602 2.4494897428 2.4494897428 0.0000000000 2.2912878475\n"
    "2.8722813233 2.2912878475 3.0413812651 3.0413812651 2.2912878475 0.0000000000\n";

// A centre 1 to 1.4 away from five objects that are about 2 apart: too far
// apart for any set of points, so one eigenvalue is negative (near -0.30).
const char* STAR =
    "0.00 1.00 1.10 1.20 1.30 1.40\n"
    "1.00 0.00 2.05 2.10 2.15 2.20\n"
    "1.10 2.05 0.00 2.05 2.10 2.15\n"
    "1.20 2.10 2.05 0.00 2.05 2.10\n"
    "1.30 2.15 2.10 2.05 0.00 2.05\n"
    "1.40 2.20 2.15 2.10 2.05 0.00\n";

constexpr int N = 6;
constexpr double HALF_UNIT = 5e-6;  // half of the last decimal shown

// The eigenvalues listed after the first " PCoA eigenvalues" line that
// follows the line `after` (the whole listing when after is empty).
std::vector<double> listed_eigenvalues(const std::string& listing, const std::string& after) {
  std::istringstream in(listing);
  std::string line;
  bool started = after.empty();
  while (std::getline(in, line)) {
    if (!started) {
      started = line.find(after) != std::string::npos;
      continue;
    }
    if (line == " PCoA eigenvalues") break;
  }
  std::vector<double> values;
  while (values.size() < static_cast<std::size_t>(N) && std::getline(in, line)) {
    std::istringstream fields(line);
    double v = 0.0;
    while (fields >> v) values.push_back(v);
  }
  return values;
}

struct PcoaRun {
  const char* name;
  const char* matrix;
  int method;              // 1 Lingoes, 2 Cailliez, 3 none
  const char* pass_title;  // where the eigenvalues of the last pass begin
};

void check_round_trip(const PcoaRun& run) {
  TempDir dir;
  dir.write("d.txt", run.matrix);
  // Results to out.txt, a square distance matrix d.txt of 6 objects, the
  // method, and the coordinates saved to coords.txt.
  dir.write("answers.txt",
            "1\nout.txt\n1\nd.txt\n6\n0\n" + std::to_string(run.method) + "\n1\ncoords.txt\n");
  plot_test::RunResult r =
      plot_test::run_program({PCOA_BINARY}, dir.path(), dir.file("answers.txt"));
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(dir.exists("out.txt") && dir.exists("coords.txt")) << r.out << r.err;

  std::string listing = dir.read("out.txt");
  if (*run.pass_title != '\0') {
    ASSERT_NE(listing.find(run.pass_title), std::string::npos) << "no second pass:\n" << listing;
  }
  std::vector<double> listed = listed_eigenvalues(listing, run.pass_title);
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(N)) << listing;

  pcoa::plot::Coordinates c;
  pcoa::plot::AxisShares s;
  try {
    c = pcoa::plot::parse_coordinates("coords.txt", dir.read("coords.txt"));
    s = pcoa::plot::axis_shares(c);
  } catch (const pcoa::plot::Failure& f) {
    FAIL() << f.message;
  }
  ASSERT_EQ(c.objects, N);
  ASSERT_GE(c.axes, 3);
  ASSERT_LE(c.axes, N);

  // Each coordinate x is off by at most h = 5e-6, so its square by at most
  // 2|x|h + h^2; the listed eigenvalue is itself rounded to 5 decimals, and
  // the scale of an axis is the square root of its eigenvalue in single
  // precision (a relative error of 2^-24, twice over in the square).
  std::vector<double> bound(static_cast<std::size_t>(c.axes));
  double listed_total = 0.0, bound_total = 0.0;
  for (int j = 1; j <= c.axes; ++j) {
    double b = HALF_UNIT;
    for (int i = 1; i <= c.objects; ++i)
      b += 2 * std::fabs(c(i, j)) * HALF_UNIT + HALF_UNIT * HALF_UNIT;
    b += 2.0 * std::ldexp(1.0, -24) * std::fabs(listed[static_cast<std::size_t>(j - 1)]) + 1e-12;
    bound[static_cast<std::size_t>(j - 1)] = b;
    listed_total += listed[static_cast<std::size_t>(j - 1)];
    bound_total += b;
  }
  for (int j = 1; j <= c.axes; ++j) {
    SCOPED_TRACE("axis " + std::to_string(j));
    std::size_t k = static_cast<std::size_t>(j - 1);
    EXPECT_GT(listed[k], 1e-3);
    EXPECT_NEAR(s.eigenvalue[k], listed[k], bound[k]);
    // share = e / total: the error of e, and the share's part of the
    // error of the total, over the smallest total the bounds allow.
    double listed_share = listed[k] / listed_total;
    double share_bound = (bound[k] + listed_share * bound_total) / (listed_total - bound_total);
    EXPECT_NEAR(s.share[k], listed_share, share_bound);
  }
  // The axes left out of the file are those of zero eigenvalues.
  for (std::size_t k = static_cast<std::size_t>(c.axes); k < listed.size(); ++k) {
    EXPECT_LE(std::fabs(listed[k]), 1e-5) << "axis " << k + 1 << " left out";
  }

  // And the picture of it is drawn.
  plot_test::RunResult drawn =
      plot_test::run_program({PCOA_PLOT_BINARY, "coords.txt", "-o", "pic.svg"}, dir.path());
  EXPECT_EQ(drawn.status, 0) << drawn.err;
}

TEST(PcoaRoundTrip, CoordinatesGiveBackTheListedEigenvalues) {
  const std::vector<PcoaRun> runs = {
      {"five axes, no correction", EUCLIDEAN, 3, ""},
      {"Lingoes correction", STAR, 1, "*** Results of PcoA on corrected distance matrix ***"},
      {"Cailliez correction", STAR, 2, "*** Results of PcoA on corrected distance matrix ***"},
  };
  for (const PcoaRun& run : runs) {
    SCOPED_TRACE(run.name);
    check_round_trip(run);
  }
}

}  // namespace
