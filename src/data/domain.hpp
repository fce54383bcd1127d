// What the raw-data procedures report when a value lies outside the domain
// of their formula; the caller decides what it means for the run.
#pragma once

namespace pcoa {

enum class DomainError {
  none,
  root_of_negative,    // a root of a negative value
  log_of_nonpositive,  // a logarithm of zero or a negative value
  zero_sum_row,        // an object whose values sum to zero (no profile)
  interrupted,         // the caller's interrupt flag was seen before this row
};

// The error and where it arose: the object (row) and, where one variable is
// to blame, the variable (column); 0 where none applies.
struct DomainCheck {
  DomainError error = DomainError::none;
  int row = 0;
  int column = 0;

  bool failed() const { return error != DomainError::none; }
};

}  // namespace pcoa
