// The iterative road as every front end other than the console program runs
// it: which road an analysis takes, the memory it needs, the analysis of the
// distances at a power-of-two scale, and the figures of its leading axes.
// pcoa-batch, the Python module and the R package all come here, so that
// the same data give them the same bits on this road too.
//
// Like the dense road's shared analysis (shared/analysis.hpp) it analyses
// the distances times 2^-e, e the exponent of the largest, so that the
// solvers always see distances in [1, 2): data that differ by a power of two
// give the same bits, and the results are scaled back exactly (eigenvalues,
// traces and c1 by 2^2e; coordinates, c2 and the imaginary part by 2^e).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ordination/iterative.hpp"
#include "shared/figures.hpp"

namespace pcoa {

// From this many objects on, the automatic choice takes the iterative road
// for the leading axes of a Cailliez analysis; below, the dense road with
// the constant by Arnoldi is the faster (measured to 4,000 objects).
inline constexpr int AUTO_ITERATIVE_CAILLIEZ_OBJECTS = 5000;

// Whether an analysis of n objects takes the iterative road: asked for with
// the first `axes` axes, or chosen by Solver::automatic from
// AUTO_ITERATIVE_OBJECTS objects on (AUTO_ITERATIVE_CAILLIEZ_OBJECTS for
// the Cailliez correction) when only the first `axes` axes are wanted (0:
// every axis) and none of the dense road's matrices is to be listed.
bool takes_iterative_road(Solver solver, Method method, int n, int axes, bool intermediate);

// What a front end tells when the iterative road is asked for every axis;
// each adds how its users give the number of axes.
inline constexpr std::string_view LEADING_AXES_ONLY =
    "the iterative solver finds the leading axes only";

// From this many objects on, the automatic choice takes the Cailliez
// constant of the dense road from the Arnoldi iteration.
inline constexpr int AUTO_ARNOLDI_OBJECTS = 500;

// Whether the dense road takes its Cailliez constant from the Arnoldi
// iteration: with Solver::iterative when every axis is wanted (axes 0), or
// by Solver::automatic from AUTO_ARNOLDI_OBJECTS objects on; never with
// the intermediate matrices, which list the Special matrix's eigenvalues.
bool takes_arnoldi_constant(Solver solver, Method method, int n, int axes, bool intermediate);

// What the iterative road's storage is, in words: the matrices it holds.
const char* iterative_memory_formula(Method method);

struct LeadingOutcome {
  IterativeAnalysis analysis;  // its values scaled back
  LeadingFigures figures;      // of the K leading eigenvalues; empty unless done
  int exponent = 0;            // the distances were analysed times 2^-exponent
};

// Analyses the distances in ws.a (n x n, finite, not negative, zero
// diagonal).  On return ws.eigval(1..K) and columns 1..axes of
// ws.coordinates hold the results scaled back.  Where the analysis says
// fallback, the caller runs the dense road on the distances again.
LeadingOutcome analyse_leading(IterativeWorkspace& ws, int n, const IterativeOptions& options);

// What a front end tells when the iterative road gives way to the dense one.
std::string fallback_note(const IterativeAnalysis& a);

}  // namespace pcoa
