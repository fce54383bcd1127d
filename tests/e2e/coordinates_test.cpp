// The coordinates file of whole runs, against the principal coordinates of
// an independent eigen-decomposition: each saved axis must equal the
// eigenvector scaled by the root of its eigenvalue, up to the sign of the
// axis and the rounding of the file.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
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

// Distances between n random points in dim dimensions, as a file and as a
// matrix.
Eigen::MatrixXd points_distances(int n, int dim, unsigned seed, std::string& file) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g;
  Eigen::MatrixXd x(n, dim);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < dim; ++k) x(i, k) = g(rng);
  }
  Eigen::MatrixXd d(n, n);
  std::ostringstream out;
  out.precision(17);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      d(i, j) = (x.row(i) - x.row(j)).norm();
      out << d(i, j) << (j + 1 < n ? " " : "\n");
    }
  }
  file = out.str();
  return d;
}

struct Saved {
  std::vector<std::string> lines;
  std::string listing;
};

Saved run_and_save(const std::string& matrix, int n) {
  pcoa_e2e::Folder folder_of_run;
  const std::string dir = folder_of_run.path();
  write_file(dir + "/d.txt", matrix);
  ProgramRun run(dir);
  run.answer("1\nout.txt\n1\nd.txt\n" + std::to_string(n) + "\n0\n3\n1\ncoords.txt\n");
  run.close_answers();
  EXPECT_EQ(run.status(), 0) << run.errors();
  Saved s;
  std::istringstream in(read_file(dir + "/coords.txt"));
  for (std::string line; std::getline(in, line);) s.lines.push_back(line);
  s.listing = read_file(dir + "/out.txt");
  return s;
}

void check_coordinates(int n, int dim, unsigned seed) {
  std::string file;
  Eigen::MatrixXd d = points_distances(n, dim, seed, file);
  Saved s = run_and_save(file, n);

  // The layout: one record per object, ceil(dim / 8) lines, each a blank and
  // fields of width 10.
  const int per_record = (dim + 7) / 8;
  ASSERT_EQ(static_cast<int>(s.lines.size()), n * per_record);
  Eigen::MatrixXd saved(n, dim);
  for (int i = 0; i < n; ++i) {
    int k = 0;
    for (int l = 0; l < per_record; ++l) {
      const std::string& line = s.lines[static_cast<std::size_t>(i * per_record + l)];
      int fields = l + 1 < per_record ? 8 : dim - 8 * (per_record - 1);
      ASSERT_EQ(line.size(), static_cast<std::size_t>(1 + 10 * fields)) << line;
      ASSERT_EQ(line[0], ' ');
      for (int f = 0; f < fields; ++f) saved(i, k++) = std::stod(line.substr(1 + 10 * f, 10));
    }
  }
  std::string count = " The number of positive eigenvalues is: " + std::to_string(dim) + "\n";
  EXPECT_NE(s.listing.find(count), std::string::npos);

  // Independent principal coordinates.
  Eigen::MatrixXd a = -0.5 * d.cwiseProduct(d);
  Eigen::MatrixXd j = Eigen::MatrixXd::Identity(n, n) - Eigen::MatrixXd::Constant(n, n, 1.0 / n);
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(j * a * j);
  for (int axis = 0; axis < dim; ++axis) {
    int col = n - 1 - axis;  // the solver's order is increasing
    Eigen::VectorXd expected = eig.eigenvectors().col(col) * std::sqrt(eig.eigenvalues()(col));
    double sign = expected.dot(saved.col(axis)) < 0 ? -1.0 : 1.0;
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(saved(i, axis), sign * expected(i), 1e-5 + 1e-6 * std::abs(expected(i)))
          << "object " << i + 1 << ", axis " << axis + 1;
    }
  }
}

// Bray-Curtis distances of sparse random counts: non-Euclidean.
Eigen::MatrixXd bray_curtis(int n, unsigned seed, std::string& file) {
  std::mt19937 rng(seed);
  std::poisson_distribution<int> count(1.0);
  const int p = 8;
  Eigen::MatrixXd x(n, p);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < p; ++k) x(i, k) = count(rng);
    x(i, 0) += 1;
  }
  Eigen::MatrixXd d(n, n);
  std::ostringstream out;
  out.precision(17);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      d(i, j) = (x.row(i) - x.row(j)).cwiseAbs().sum() / (x.row(i) + x.row(j)).sum();
      out << d(i, j) << (j + 1 < n ? " " : "\n");
    }
  }
  file = out.str();
  return d;
}

double value_after(const std::string& listing, const std::string& text) {
  std::size_t at = listing.find(text);
  return at == std::string::npos ? NAN : std::stod(listing.substr(at + text.size(), 15));
}

// The coordinates of the corrected pass: the principal coordinates of the
// corrected distances, with the constant the listing reports.
void check_corrected(int method) {
  const int n = 20;
  std::string file;
  Eigen::MatrixXd d = bray_curtis(n, 8, file);
  pcoa_e2e::Folder folder_of_run;
  const std::string dir = folder_of_run.path();
  write_file(dir + "/d.txt", file);
  ProgramRun run(dir);
  run.answer("1\nout.txt\n1\nd.txt\n20\n0\n" + std::to_string(method) + "\n1\ncoords.txt\n");
  run.close_answers();
  ASSERT_EQ(run.status(), 0) << run.errors();
  std::string listing = read_file(dir + "/out.txt");
  ASSERT_NE(listing.find("*** Results of PcoA on corrected distance matrix ***"),
            std::string::npos);
  Eigen::MatrixXd corrected = d;
  if (method == 1) {
    double c1 = -value_after(listing, " The largest negative eigenvalue is");
    corrected = (d.cwiseProduct(d).array() + 2.0 * c1).sqrt().matrix();
  } else {
    corrected =
        d.array() + value_after(listing, " The largest eigenvalue of the Special matrix is");
  }
  for (int i = 0; i < n; ++i) corrected(i, i) = 0.0;
  Eigen::MatrixXd a = -0.5 * corrected.cwiseProduct(corrected);
  Eigen::MatrixXd j = Eigen::MatrixXd::Identity(n, n) - Eigen::MatrixXd::Constant(n, n, 1.0 / n);
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(j * a * j);

  // With either correction the last two eigenvalues are zero: n - 2 axes,
  // 18 values a record, three lines of 8, 8 and 2.
  std::istringstream in(read_file(dir + "/coords.txt"));
  std::vector<double> values;
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    for (std::size_t f = 1; f + 10 <= line.size(); f += 10)
      values.push_back(std::stod(line.substr(f, 10)));
  }
  ASSERT_EQ(lines, 3 * n);
  ASSERT_EQ(values.size(), static_cast<std::size_t>(n * (n - 2)));
  for (int axis = 0; axis < n - 2; ++axis) {
    int col = n - 1 - axis;
    Eigen::VectorXd expected = eig.eigenvectors().col(col) * std::sqrt(eig.eigenvalues()(col));
    Eigen::VectorXd saved(n);
    for (int i = 0; i < n; ++i) saved(i) = values[static_cast<std::size_t>(i * (n - 2) + axis)];
    double sign = expected.dot(saved) < 0 ? -1.0 : 1.0;
    EXPECT_LT((saved - sign * expected).cwiseAbs().maxCoeff(), 2e-5)
        << "method " << method << ", axis " << axis + 1;
  }
}

// Tied data on which the QR iteration of the Cailliez step converges only
// slowly: duplicated objects, identical groups, one distance apart from the
// rest (3 among 12 objects at 1: c2 = (3 - k)/(k - 1) with k² = 2·11/10,
// worked out by hand from the regular simplex the other objects form).
// Their eigenvalues repeat, so the axes are not unique; the distances
// between the saved rows are, and must be the corrected ones, d + c2.
TEST(CoordinatesFile, CailliezOnTiedDataReproducesTheCorrectedDistances) {
  const double five[5][5] = {{0.0, 0.3, 0.7, 0.9, 0.6},
                             {0.3, 0.0, 0.5, 0.8, 0.9},
                             {0.7, 0.5, 0.0, 0.2, 0.75},
                             {0.9, 0.8, 0.2, 0.0, 0.5},
                             {0.6, 0.9, 0.75, 0.5, 0.0}};
  auto repeated = [&](const std::vector<int>& objects) {
    const int n = static_cast<int>(objects.size());
    Eigen::MatrixXd d(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) d(i, j) = five[objects[i]][objects[j]];
    return d;
  };
  Eigen::MatrixXd apart = Eigen::MatrixXd::Ones(12, 12);
  apart.diagonal().setZero();
  apart(0, 1) = apart(1, 0) = 3.0;
  const double k = std::sqrt(2.0 * 11.0 / 10.0);
  struct Case {
    const char* name;
    Eigen::MatrixXd d;
    double c2;  // by hand, or 0 when only the listing's value is known
  };
  const Case cases[] = {{"duplicated objects", repeated({0, 1, 2, 3, 4, 0, 2, 4}), 0.0},
                        {"identical groups", repeated({0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}), 0.0},
                        {"one distance apart", apart, (3.0 - k) / (k - 1.0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.d.rows());
    std::ostringstream file;
    file.precision(17);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) file << c.d(i, j) << (j + 1 < n ? " " : "\n");
    pcoa_e2e::Folder folder_of_run;
    const std::string dir = folder_of_run.path();
    write_file(dir + "/d.txt", file.str());
    ProgramRun run(dir);
    run.answer("1\nout.txt\n1\nd.txt\n" + std::to_string(n) + "\n0\n2\n1\ncoords.txt\n");
    run.close_answers();
    ASSERT_EQ(run.status(), 0) << run.errors();
    const std::string listing = read_file(dir + "/out.txt");
    const double c2 = value_after(listing, " The largest eigenvalue of the Special matrix is");
    ASSERT_GT(c2, 0.0);
    if (c.c2 > 0.0) {
      EXPECT_NEAR(c2, c.c2, 1e-10);
    }
    // The rows of the file, one object after another.
    const std::string count = "The number of non-zero eigenvalues is: ";
    const std::size_t at = listing.find(count);
    ASSERT_NE(at, std::string::npos);
    const int axes = std::stoi(listing.substr(at + count.size()));
    std::istringstream in(read_file(dir + "/coords.txt"));
    std::vector<double> values;
    for (std::string line; std::getline(in, line);) {
      for (std::size_t f = 1; f + 10 <= line.size(); f += 10)
        values.push_back(std::stod(line.substr(f, 10)));
    }
    ASSERT_EQ(values.size(), static_cast<std::size_t>(n) * axes);
    const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>
        x(values.data(), n, axes);
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j)
        worst = std::max(worst, std::abs((x.row(i) - x.row(j)).norm() - (c.d(i, j) + c2)));
    // Five decimals on each of up to 10 axes.
    EXPECT_LT(worst, 2e-5) << worst;
  }
}

TEST(CoordinatesFile, CorrectedByLingoes) { check_corrected(1); }

TEST(CoordinatesFile, CorrectedByCailliez) { check_corrected(2); }

TEST(CoordinatesFile, TenObjectsThreeAxes) { check_coordinates(10, 3, 3); }

TEST(CoordinatesFile, TwentyObjectsTwelveAxes) { check_coordinates(20, 12, 4); }

}  // namespace
