// The dialogue's integer codes and stop texts, turned into the core's typed
// options and from its reports.  Only the dialogue knows these codes.
#pragma once

#include <string_view>

#include "data/distance.hpp"
#include "data/domain.hpp"
#include "data/transform.hpp"
#include "ordination/analysis.hpp"

namespace pcoa {

// Transformation menu: 1 to 6 in the menu's order, every code above 6 a
// square root like 1, and below 1 none.
Transform transformation_of_code(int transf);
// Coefficient menu, codes 1 to 5.
Coefficient coefficient_of_code(int coef);
// Correction menu, codes 1 to 3.
Method method_of_code(int method);

// The stop text of a value outside a formula's domain, and of an analysis
// that could not finish; empty for none and done.
std::string_view stop_text(DomainError error);
std::string_view stop_text(Status status);

}  // namespace pcoa
