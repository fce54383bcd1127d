/*
 * Turns the menu numbers typed in the dialogue into typed options by table lookup, and the core's
 * error and status values into stop texts.
 */
#include "run/codes.hpp"

#include "shared/names.hpp"

namespace pcoa {

Transform transformation_of_code(int transf) {
  constexpr Transform BY_CODE[] = {Transform::sqrt, Transform::root4, Transform::ln,
                                   Transform::ln1,  Transform::log10, Transform::log10_1};
  if (transf < 1) return Transform::none;
  // Menu codes start at 1 and the table at 0, so code 3 reads entry 2, the natural logarithm; code
  // 7 is past the table and becomes a square root.
  return transf > 6 ? Transform::sqrt : BY_CODE[transf - 1];
}

Coefficient coefficient_of_code(int coef) {
  constexpr Coefficient BY_CODE[] = {Coefficient::bray_curtis, Coefficient::sqrt_bray_curtis,
                                     Coefficient::chi_square, Coefficient::hellinger,
                                     Coefficient::euclidean};
  // Needs a code of 1 to 5, as nothing is checked here; ask_coefficient repeats its question until
  // it has one.
  return BY_CODE[coef - 1];
}

Method method_of_code(int method) {
  constexpr Method BY_CODE[] = {Method::lingoes, Method::cailliez, Method::none};
  return BY_CODE[method - 1];
}

std::string_view stop_text(DomainError error) {
  switch (error) {
    case DomainError::none: return {};
    case DomainError::root_of_negative: return "Cannot take the root of negative values.";
    case DomainError::log_of_nonpositive: return "Cannot log-transform zero or negative values.";
    case DomainError::zero_sum_row:
      return "Cannot compute chi-square or Hellinger distances: an object's values sum to zero.";
    case DomainError::interrupted: return {};  // the console gives no flag
  }
  return {};
}

std::string_view stop_text(Status status) { return title_of(STATUSES, status); }

}  // namespace pcoa
