// Environmental variables fitted to an ordination: how well each one
// follows the first k axes, and whether more than by chance.
//
// A numeric variable is fitted as a vector: its centred values regressed on
// the centred coordinates by least squares.  Its direction is the unit
// vector of the regression's coefficients (the direction cosines of the
// arrow), its r^2 the share of its sum of squares that the fit explains.
//
// A categorical variable (codes 0 .. L-1) is fitted as a factor: its
// centroids are the mean coordinates of each level's objects, its r^2 is
// 1 - W / T, with W the sum of squares of the coordinates about their
// level's centroid and T about the overall centroid, over the k axes.
//
// Significance: the variables' values are shuffled over the objects by
// permutations 0 .. N-1 of the seed (core/permutations.hpp), the same
// permutations for every variable; p = (m + 1) / (N + 1), m being how many
// permutations reach an r^2 of at least r^2 - 2^-26 (so that a permutation
// that gives back the same r^2 up to rounding counts as reaching it).  The
// counts are whole numbers, so the p-values do not depend on the order in
// which the permutations are tried.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/matrix.hpp"

namespace pcoa {

inline constexpr double FIT_REACH = 1.0 / 67108864.0;  // 2^-26

// The scratch of a fit for n objects, k axes, the vectors and factors of up
// to max_levels levels, made once before the fit.
struct FitSpace {
  FitSpace(int n, int k, int vectors, int max_levels);
  std::vector<double> q;        // n x k: the centred axes made orthonormal
  std::vector<double> r;        // k x k: their triangular factor
  std::vector<double> t;        // k
  std::vector<double> centred;  // n x vectors: the centred values
  std::vector<double> squares;  // vectors: their sums of squares
  std::vector<int> order;       // n
  std::vector<int> groups;      // n
  std::vector<double> sums;     // max_levels x k
  std::vector<int> counts;      // max_levels
};

struct FitProblem {
  MatrixView x;  // the coordinates: n objects (rows) by k axes
  int n = 0;
  int k = 0;
  int vectors = 0;
  const double* values = nullptr;  // n x vectors, column by column: (i, v) at v * n + i
  int factors = 0;
  const int* codes = nullptr;   // n x factors, column by column, codes 0 .. levels[f] - 1
  const int* levels = nullptr;  // levels of each factor
  int permutations = 0;
  std::uint64_t seed = 0;
  const std::atomic<bool>* interrupt = nullptr;  // checked between permutations
};

// Where the results go; the caller owns the arrays.
struct FitResults {
  double* direction = nullptr;  // vectors x k, row by row
  double* vector_r2 = nullptr;  // vectors
  double* vector_p = nullptr;   // vectors; NaN without permutations
  double* centroid = nullptr;   // (sum of levels) x k, row by row, factor by factor
  double* factor_r2 = nullptr;  // factors
  double* factor_p = nullptr;   // factors
};

struct FitOutcome {
  enum class Kind {
    done,
    axes_dependent,   // axis `index` (from 0) is constant or a combination of the others
    constant_vector,  // vector `index` has one value only
    interrupted,
  };
  Kind kind = Kind::done;
  int index = 0;
  explicit operator bool() const { return kind == Kind::done; }
};

FitOutcome fit_variables(const FitProblem& problem, FitSpace& space, const FitResults& out);

}  // namespace pcoa
