// What follows from the eigenvalues of an analysis, defined once for every
// front end (pcoa-batch's files, the Python and R results, pcoa-plot's
// panels):
//
//   tolerance     t = 2^-26 max_k |e_k| (RELATIVE_TOLERANCE), as the analysis
//                 decides in its scale-free form.  2^-26 is the square root of the
//                 double's rounding unit: far above the rounding error of
//                 the eigenvalues (about n eps max |e|), far below any
//                 negative eigenvalue that the data give, and a power of
//                 two, so that scaling the distances by a power of two
//                 scales t exactly and changes no decision.
//   positive      e_k >  t;  negative  e_k < -t;  zero  the others.
//   proportion    e_k / S for a positive e_k, S the sum of the positive
//                 eigenvalues taken largest first; 0 for the others
//                 (negative and zero axes carry no share).
//   cumulative    (e_1 + ... + e_k over the positive ones) / S: the same
//                 partial sums as S, so it rises to exactly 1 at the last
//                 positive axis and never passes it.
//   broken stick  b_k = (1/p) (1/k + 1/(k+1) + ... + 1/p) for the p positive
//                 axes, summed from the smallest term; 0 beyond.
//
// Every figure is 0 when no eigenvalue is positive.
//
// When only the K leading eigenvalues of a pass are known (the iterative
// road), T the trace of the pass's centred matrix, which is the sum of all
// its eigenvalues, known without them:
//
//   tolerance     t = 2^-26 |e_1|.
//   proportion    e_k / T for e_k > t, 0 for the others.  After a correction
//                 no eigenvalue is negative, so T is S above and the shares
//                 are those of every eigenvalue; without one T is S less the
//                 magnitudes of the negative eigenvalues, and each share is
//                 larger than its share of S.
//   cumulative    (the positive e_1 + ... + e_k) / T, taken no higher than 1.
//   broken stick  as above over p axes, p the positive axes there can be:
//                 n - 2 after a correction (the centring and the constant
//                 each leave a zero eigenvalue), n - 1 without one; for the
//                 leading eigenvalues above t, 0 for the others.
#pragma once

#include <vector>

#include "ordination/analysis.hpp"

namespace pcoa {

// t of the eigenvalues e[0..n-1].
double eigen_tolerance(const double* e, int n);

struct Figures {
  double tolerance = 0.0;
  int positive = 0;
  int negative = 0;
  int zero = 0;
  std::vector<double> proportion;    // n values, for e[0..n-1]
  std::vector<double> cumulative;    // n values
  std::vector<double> broken_stick;  // n values
};

// The figures of the eigenvalues e[0..n-1], largest first.
Figures derive_figures(const double* e, int n);

struct LeadingFigures {
  double tolerance = 0.0;
  double trace = 0.0;                // T, what the shares are taken over
  int stick_axes = 0;                // p of the broken stick
  std::vector<double> proportion;    // K values, for e[0..K-1]
  std::vector<double> cumulative;    // K values
  std::vector<double> broken_stick;  // K values
};

// p of the broken stick of n objects' leading axes, with or without a
// correction.
int leading_stick_axes(int n, bool corrected);

// The figures of the K leading eigenvalues e[0..K-1] of a pass whose
// centred matrix has the trace T, over p broken-stick axes.
LeadingFigures derive_leading_figures(const double* e, int k, double trace, int p);

}  // namespace pcoa
