// What an eigen-solver reports to its caller, which decides what it means.
#pragma once

namespace pcoa {

enum class SolverStatus {
  converged,
  no_convergence,     // the iterations allowed ran out
  scratch_too_small,  // the order is beyond what the scratch was made for; nothing was changed
  interrupted,        // the caller's interrupt flag was set; the results are incomplete
};

}  // namespace pcoa
