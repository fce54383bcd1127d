// The iterations an eigenvalue iteration may spend.  Each eigenvalue (or
// pair) has a count of its own that it may always use; past that count it
// goes on as long as the whole reduction is within its budget.  Data with
// repeated eigenvalues of defective structure (duplicated objects, for one)
// converge slowly but surely, and the budget lets them finish while still
// ending an iteration that makes no progress.
#pragma once

namespace pcoa {

struct IterationBudget {
  int per_eigenvalue;  // iterations any one eigenvalue may take
  int total;           // iterations of the whole reduction past which none goes on
  int used = 0;        // iterations of the whole reduction so far

  // Whether one more iteration may be made, its iterations so far being the
  // current eigenvalue's count.
  bool allows(int its) const { return its < per_eigenvalue || used < total; }
  void spend() { ++used; }
};

}  // namespace pcoa
