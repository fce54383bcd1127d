// A run of 1,000 objects, beyond the console's capacity, against an
// independent decomposition (Eigen's symmetric solver) of the same
// Bray-Curtis distances computed by an independent loop: the Lingoes
// constant, the eigenvalues of the corrected pass and the coordinates of its
// leading axes.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include "support.hpp"
#include "support/counts.hpp"

namespace {

using namespace batch_test;

constexpr int N = 1000;
constexpr int P = 30;

// Drops the header and splits each line into an id, kept if ids is given, and the numbers after
// it. Row and column indices of the result therefore count from 0 without header or id.
std::vector<std::vector<double>> tsv_numbers(const std::string& text,
                                             std::vector<std::string>* ids) {
  std::vector<std::vector<double>> rows;
  std::stringstream in(text);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::stringstream l(line);
    std::string cell;
    std::getline(l, cell, '\t');
    if (ids != nullptr) ids->push_back(cell);
    std::vector<double> v;
    while (std::getline(l, cell, '\t')) v.push_back(std::strtod(cell.c_str(), nullptr));
    rows.push_back(v);
  }
  return rows;
}

// Squares the distances, scales by -1/2 and centres with C = I - 1/n on both sides, so that rows
// and columns sum to zero. The eigenvectors of the result, scaled by the roots of its eigenvalues,
// are the coordinates.
Eigen::MatrixXd gower_centred(const Eigen::MatrixXd& d) {
  const Eigen::MatrixXd a = -0.5 * d.array().square().matrix();
  const Eigen::MatrixXd c = Eigen::MatrixXd::Identity(d.rows(), d.rows()) -
                            Eigen::MatrixXd::Constant(d.rows(), d.rows(), 1.0 / d.rows());
  return c * a * c;
}

TEST(Large, ThousandObjectsAgainstAnIndependentDecomposition) {
  const std::vector<double> y = pcoa_test::sparse_counts(N, P, 2026, 0.4, 40.0, 2);
  TempDir dir;
  std::string csv = "site";
  for (int k = 1; k <= P; ++k) csv += ",sp" + std::to_string(k);
  csv += "\n";
  char label[16];
  for (int i = 0; i < N; ++i) {
    std::snprintf(label, sizeof label, "obj%04d", i + 1);
    csv += label;
    // The cast relies on the counts being whole: then the program reads exactly the values that
    // bray_curtis gets below.
    for (int k = 0; k < P; ++k) csv += "," + std::to_string(static_cast<int>(y[i * P + k]));
    csv += "\n";
  }
  spill(dir / "counts.csv", csv);
  Result r = batch({dir / "counts.csv", "--raw", "--coefficient", "bray", "--correction", "lingoes",
                    "-o", dir / "out", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;

  const std::vector<double> bc = pcoa_test::bray_curtis(y, N, P);
  // Eigen maps by columns; the matrix is symmetric, so either order gives the same d.
  Eigen::MatrixXd d = Eigen::Map<const Eigen::MatrixXd>(bc.data(), N, N);
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> first(gower_centred(d), Eigen::EigenvaluesOnly);
  const double c1 = -first.eigenvalues()(0);  // ascending: the most negative first
  ASSERT_GT(c1, 0.0);
  const auto summary = nlohmann::json::parse(slurp(dir / "out/summary.json"));
  EXPECT_EQ(summary["objects"], N);
  EXPECT_EQ(summary["passes"], 2);
  EXPECT_NEAR(summary["c1"].get<double>(), c1, 1e-9 * c1);

  Eigen::MatrixXd corrected = (d.array().square() + 2.0 * c1).sqrt().matrix();
  // The constant was added to every cell, the diagonal included, but an object's distance to
  // itself stays 0. Off it, with c1 = 0.1, a distance of 0.4 becomes the root of 0.16 + 0.2, which
  // is 0.6.
  corrected.diagonal().setZero();
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> second(gower_centred(corrected));
  // Eigen sorts ascending and the files descend, so values and vectors are reversed alike to keep
  // the pairs together.
  const Eigen::VectorXd lambda = second.eigenvalues().reverse();
  const Eigen::MatrixXd vectors = second.eigenvectors().rowwise().reverse();

  const auto eig = tsv_numbers(slurp(dir / "out/eigenvalues.tsv"), nullptr);
  ASSERT_EQ(eig.size(), static_cast<std::size_t>(N));
  for (int k = 0; k < N; ++k) {
    // Scaled by the largest eigenvalue, as those near zero cannot meet a tolerance relative to
    // themselves.
    EXPECT_NEAR(eig[static_cast<std::size_t>(k)][0], lambda(k), 1e-9 * lambda(0))
        << "axis " << k + 1;
  }

  std::vector<std::string> ids;
  const auto coords = tsv_numbers(slurp(dir / "out/coordinates.tsv"), &ids);
  ASSERT_EQ(coords.size(), static_cast<std::size_t>(N));
  EXPECT_EQ(ids.front(), "obj0001");
  EXPECT_EQ(ids.back(), "obj1000");
  // The leading axes, each up to its sign.
  for (int j = 0; j < 5; ++j) {
    const Eigen::VectorXd expected = vectors.col(j) * std::sqrt(lambda(j));
    // The first object settles the sign: if its two coordinates disagree, the whole axis is
    // flipped before comparing.
    const double sign =
        (expected(0) < 0) == (coords[0][static_cast<std::size_t>(j)] < 0) ? 1.0 : -1.0;
    double worst = 0.0;
    for (int i = 0; i < N; ++i) {
      worst = std::max(
          worst, std::fabs(sign * coords[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] -
                           expected(i)));
    }
    EXPECT_LT(worst, 1e-7 * expected.cwiseAbs().maxCoeff()) << "axis " << j + 1;
  }
}

}  // namespace
