/*
 * Decides whether a table already read in can be analysed, and gives back one label per object.
 * For a matrix the shape is checked first, then the labels, the range of the values, the diagonal
 * and the symmetry; for a raw table the labels and then the signs. The first problem met throws a
 * Failure with status 3 that names file, line and column, so labels come back only when the checks
 * have passed. With lower set, check_matrix also rewrites the table it is given.
 */
#include "batch/checks.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "batch/failure.hpp"

namespace pcoa::batch {

namespace {

std::string number(double v) {
  char buf[32];
  // to_chars writes the shortest digits that read back as the same double, so 0.1 is shown as 0.1.
  // That takes at most 24 characters, so the buffer of 32 cannot run out.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The labels of the rows: their own, else the header's, else 1 to n.
std::vector<std::string> labels_of(const std::string& name, const Table& t, bool matrix) {
  std::vector<std::string> labels = t.row_labels;
  // Column labels may stand in for row labels only in a matrix, where both name the objects; in a
  // raw table the columns are variables.
  if (labels.empty() && matrix && !t.column_labels.empty()) labels = t.column_labels;
  if (labels.empty()) {
    for (int i = 1; i <= t.rows; ++i) labels.push_back(std::to_string(i));
    return labels;
  }
  std::unordered_map<std::string, int> seen;
  const bool own = !t.row_labels.empty();
  for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
    const std::string& l = labels[static_cast<std::size_t>(i)];
    const int line = own ? t.line[static_cast<std::size_t>(i)] : t.header_line;
    if (l.empty()) {
      fail(STATUS_INPUT,
           at(name, line, 1,
              "object " + std::to_string(i + 1) + " has an empty label; give every object a name"));
    }
    if (l.find_first_of("\t\r\n") != std::string::npos) {
      fail(STATUS_INPUT, at(name, line, 1,
                            "the label of object " + std::to_string(i + 1) +
                                " holds a tab or a line end; remove it"));
    }
    // emplace leaves an existing entry alone and returns it, so it->second is the first object of
    // that name: for the labels a, b, a the third insert finds index 0, and the message names
    // objects 1 and 3.
    auto [it, fresh] = seen.emplace(l, i);
    if (!fresh) {
      fail(STATUS_INPUT,
           at(name, line, 1,
              "duplicate label \"" + l + "\": objects " + std::to_string(it->second + 1) + " and " +
                  std::to_string(i + 1) + " have the same name; give each object its own"));
    }
  }
  return labels;
}

}  // namespace

std::vector<std::string> check_matrix(const std::string& name, Table& t, bool similarity,
                                      bool lower) {
  // This comes before all else, since the lambda value finds entry (i, j) at i * n + j and needs
  // rows and columns to be the same n.
  if (t.rows != t.columns) {
    fail(STATUS_INPUT,
         at(name, t.line.empty() ? 1 : t.line[0], 1,
            "the matrix is not square: " + std::to_string(t.rows) + " rows of " +
                std::to_string(t.columns) + " values; is this a raw table? use --raw"));
  }
  const int n = t.rows;
  if (!t.row_labels.empty() && !t.column_labels.empty()) {
    for (int j = 0; j < n; ++j) {
      const std::string& c = t.column_labels[static_cast<std::size_t>(j)];
      const std::string& r = t.row_labels[static_cast<std::size_t>(j)];
      if (c != r) {
        fail(STATUS_INPUT, at(name, t.header_line, 1,
                              "column " + std::to_string(j + 1) + " is labelled \"" + c +
                                  "\" but row " + std::to_string(j + 1) + " \"" + r +
                                  "\"; rows and columns must name the objects in one order"));
      }
    }
  }
  std::vector<std::string> labels = labels_of(name, t, true);

  auto where = [&](int i, int j) {
    return std::pair{t.line[static_cast<std::size_t>(i)], t.col_of(i, j)};
  };
  auto value = [&](int i, int j) -> double& {
    return t.values[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                    static_cast<std::size_t>(j)];
  };
  if (lower) {
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        // Each entry above the diagonal is overwritten with its mirror image, (0, 2) with (2, 0),
        // so the values the upper triangle held play no part in the checks that follow.
        value(i, j) = value(j, i);
        t.column[static_cast<std::size_t>(i) * n + j] = t.col_of(j, i);
      }
    }
  }

  double largest = 0.0;
  for (double v : t.values) largest = std::max(largest, std::fabs(v));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double v = value(i, j);
      // The test states what is accepted, so a NaN, for which these comparisons are false, is
      // refused as well.
      if (similarity ? v >= 0.0 && v <= 1.0 : v >= 0.0) continue;
      auto [line, col] = where(i, j);
      if (similarity) {
        // A largest value of 85 suggests percentages; one of 250, or one of 0.9 beside a negative
        // entry, gets the plain hint.
        std::string hint = largest <= 100.0 && largest > 1.0 ? "; in percent? divide by 100"
                                                             : "; similarities lie in [0, 1]";
        fail(STATUS_INPUT,
             at(name, line, col, "similarity " + number(v) + " is outside [0, 1]" + hint));
      }
      fail(STATUS_INPUT,
           at(name, line, col,
              "negative distance " + number(v) +
                  "; distances are 0 or more (is this a table of raw values? use --raw)"));
    }
  }
  for (int i = 0; i < n; ++i) {
    // The diagonal is compared exactly, without the tolerance that the symmetry check allows.
    const double v = value(i, i);
    auto [line, col] = where(i, i);
    if (similarity && v != 1.0) {
      fail(STATUS_INPUT, at(name, line, col,
                            "the diagonal holds " + number(v) +
                                " where a similarity matrix has 1; is it a distance matrix? drop "
                                "--similarity"));
    }
    if (!similarity && v != 0.0) {
      std::string hint = v == 1.0 ? "; is it a similarity matrix? use --similarity"
                                  : "; a distance matrix has 0 on its diagonal";
      fail(STATUS_INPUT, at(name, line, col, "the diagonal holds " + number(v) + hint));
    }
  }
  // Values written with fewer digits than a double holds may differ by
  // their rounding; anything beyond is an error.
  bool upper_zero = true;
  // This only chooses the hint for an asymmetric matrix: zeros throughout the upper triangle
  // suggest that just the lower one was filled in.
  for (int i = 0; i < n && upper_zero; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (value(i, j) != 0.0) {
        upper_zero = false;
        break;
      }
    }
  }
  const double absolute = 1e-12 * largest;
  const auto asymmetric = [&](int i, int j) {
    const double a = value(j, i);
    const double b = value(i, j);
    // The allowance is 1e-9 of the larger value plus 1e-12 of the largest entry. With a largest
    // entry of 100, 50 and 50.00000004 pass (4e-8 against about 5e-8), while 50 and 50.0000001 do
    // not.
    return !(std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)) + absolute);
  };
  // The pairs (i, j) above the diagonal, square blocks at a time so that the
  // column read beside each row stays in the cache; the first pair out of
  // line, in the order of the rows and then the columns, is the one told.
  constexpr int BLOCK = 64;
  for (int top = 0; top < n; top += BLOCK) {
    const int bottom = std::min(top + BLOCK, n);
    // n stands for no pair found. The search goes on through the blocks to the right, as they may
    // hold an earlier row: after (10, 20) in the first block, (3, 70) in the second takes its
    // place. Rows below fi are skipped because they cannot come first. Bands run from top to
    // bottom, so the first band with a pair settles the answer.
    int fi = n, fj = n;
    for (int left = top; left < n; left += BLOCK) {
      const int right = std::min(left + BLOCK, n);
      for (int i = top; i < bottom && i <= fi; ++i) {
        for (int j = std::max(left, i + 1); j < right; ++j) {
          if (!asymmetric(i, j)) continue;
          if (i < fi || j < fj) {
            fi = i;
            fj = j;
          }
          break;
        }
      }
    }
    if (fi == n) continue;
    const double a = value(fj, fi);
    const double b = value(fi, fj);
    auto [la, ca] = where(fj, fi);
    auto [lb, cb] = where(fi, fj);
    std::string hint = upper_zero ? "; for a lower triangle use --lower"
                                  : "; give a symmetric matrix, or use --lower to take the "
                                    "lower triangle";
    fail(STATUS_INPUT,
         at(name, la, ca,
            "the matrix is not symmetric: (" + std::to_string(fj + 1) + ", " +
                std::to_string(fi + 1) + ") is " + number(a) + " but (" + std::to_string(fi + 1) +
                ", " + std::to_string(fj + 1) + ") at line " + std::to_string(lb) + ", column " +
                std::to_string(cb) + " is " + number(b) + hint));
  }
  return labels;
}

std::vector<std::string> check_raw(const std::string& name, const Table& t, Coefficient coef) {
  std::vector<std::string> labels = labels_of(name, t, false);
  // Euclidean distance is defined for negative values too, so that coefficient needs no scan.
  if (coef != Coefficient::euclidean) {
    const char* title = coef == Coefficient::bray_curtis        ? "Bray-Curtis"
                        : coef == Coefficient::sqrt_bray_curtis ? "sqrt(Bray-Curtis)"
                        : coef == Coefficient::chi_square       ? "chi-square"
                                                                : "Hellinger";
    for (int i = 0; i < t.rows; ++i) {
      for (int j = 0; j < t.columns; ++j) {
        if (t(i, j) < 0.0) {
          fail(STATUS_INPUT, at(name, t.line[static_cast<std::size_t>(i)], t.col_of(i, j),
                                "negative value " + number(t(i, j)) + ": the " + title +
                                    " coefficient needs counts or other values of 0 or more; use "
                                    "--coefficient euclidean, or correct the value"));
        }
      }
    }
  }
  return labels;
}

}  // namespace pcoa::batch
