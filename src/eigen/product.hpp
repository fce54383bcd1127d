// The products of the iterative road: a symmetric matrix, held by blocks of
// rows, times a vector, and the dot product of two vectors.  Each element of
// a product is its row's dot product with the vector, summed in one fixed
// order: eight running sums, the term of column j going to sum j mod 8,
// each sum taking its terms in the order of j, and the eight added pairwise
// at the end.  That order does not depend on the number of threads nor on
// the instruction set, so the results are the same bits for every team and
// in both forms.  A team's members take whole blocks of rows.
#pragma once

#include "core/matrix.hpp"
#include "core/team.hpp"

namespace pcoa {

// The running sums of a dot product, and the rows of a block of a product.
inline constexpr int PRODUCT_LANES = 8;
inline constexpr int PRODUCT_BLOCK = 64;

// x(1..n) . y(1..n) in the fixed order above.
double dot(const double* x, const double* y, int n);

// y = m x for the symmetric n x n matrix m: y(i) is the dot product of
// column i of m (row i, read where it lies contiguous) with x.  x and y must
// not overlap.
void symmetric_product(MatrixView m, int n, const double* x, double* y, Team* team);

// ya = a x and yb = b x in one pass over the rows of both.
void symmetric_products(MatrixView a, MatrixView b, int n, const double* x, double* ya, double* yb,
                        Team* team);

}  // namespace pcoa
