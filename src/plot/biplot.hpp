// The variables a biplot draws, read from pcoa-batch's variables.tsv (the
// descriptors' biplot scores) or fit.tsv (fitted vectors and factors), and
// the strongest of them chosen for the two axes of the picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shared/groups.hpp"

namespace pcoa::plot {

struct BiplotTable {
  bool fitted = false;  // fit.tsv; otherwise variables.tsv
  int axes = 0;         // the columns PC1 ... PCaxes
  struct Variable {
    std::string name;
    bool factor = false;
    double r2 = 0.0;                  // fit.tsv's r^2; NaN for a descriptor
    std::vector<std::string> levels;  // a factor's
    std::vector<double> x;            // a row of axes values: the arrow's, or one per level
  };
  std::vector<Variable> variables;
};

// Reads either table, found by its header; a Failure (input error) names
// what does not fit.
BiplotTable parse_biplot(std::string_view name, std::string_view text);

struct Biplot {
  struct Arrow {
    std::string name;
    Point end;  // before the multiplier that fits the arrows to the window
  };
  struct Centroid {
    std::string label;  // "factor=level"
    Point at;
  };
  std::vector<Arrow> arrows;
  std::vector<Centroid> centroids;
};

// The count strongest variables on axes (x, y), from 1: fitted variables
// (vectors and factors alike) by r^2, descriptors by the length of their
// arrow on the two axes.  A fitted vector's arrow is its direction times
// sqrt(r^2), a descriptor's its scores.  A Failure (input error) when the
// table lacks an axis; name is the table's file.
Biplot choose_biplot(std::string_view name, const BiplotTable& table, int x, int y, int count);

}  // namespace pcoa::plot
