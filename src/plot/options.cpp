/*
 * Turns the argument list into an Options value in one left-to-right pass. Options that take a
 * value find it after an equals sign or in the next argument, and the axis options pass theirs to
 * small parsers that fill in the Options object only once the text has been checked. Errors leave
 * through a function that does not return, so the code after a check can rely on it.
 */
#include "plot/options.hpp"

#include <charconv>

#include "plot/failure.hpp"

namespace pcoa::plot {

namespace {

[[noreturn]] void usage(const std::string& message) { fail(STATUS_USAGE, message); }

// A whole number written with digits only.
bool whole_number(std::string_view text, int& value) {
  // The digit test comes first because from_chars alone would accept a minus sign. A number too
  // large for int passes that test but comes back with an error code, so it is refused as well.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

void parse_axes(std::string_view text, Options& o) {
  std::size_t comma = text.find(',');
  int i = 0, j = 0;
  // The comma test must come first, since both substr calls depend on its position. In "1,3,5" the
  // second part is "3,5", which is not a whole number, so a third axis is refused.
  if (comma == std::string_view::npos || !whole_number(text.substr(0, comma), i) ||
      !whole_number(text.substr(comma + 1), j) || i < 1 || j < 1) {
    usage("--axes takes two axis numbers from 1 up, as I,J (for example 1,3), not \"" +
          std::string(text) + "\"");
  }
  if (i == j) usage("--axes needs two different axes, not " + std::to_string(i) + " twice");
  o.axis_x = i;
  o.axis_y = j;
  o.axes_given = true;
}

void parse_axes_count(std::string_view text, Options& o) {
  int k = 0;
  if (!whole_number(text, k)) {
    usage("--axes-count takes the number of axes of every object, not \"" + std::string(text) +
          "\"");
  }
  o.axes_count = k;
}

}  // namespace

Options parse_options(std::span<const std::string_view> args) {
  Options o;
  bool have_input = false, seen_axes = false, seen_count = false;
  bool options_end = false;
  for (std::size_t a = 0; a < args.size(); ++a) {
    std::string_view arg = args[a];
    // An empty argument or a lone "-" counts as the file name, and so does everything after "--",
    // even with a leading dash.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      if (have_input) {
        usage("one coordinates file only: \"" + o.input + "\" and \"" + std::string(arg) + "\"");
      }
      o.input = std::string(arg);
      have_input = true;
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      // Returning here means a help request needs no input file, and later arguments are not
      // looked at.
      o.help = true;
      return o;
    }
    // The option's name and its value, given as "--name=value" or as the
    // next argument.
    std::string_view name = arg, value;
    bool inline_value = false;
    // Only long options are split, so "-o=x" stays whole and is reported as unknown.
    if (arg.starts_with("--")) {
      std::size_t eq = arg.find('=');
      if (eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        inline_value = true;
      }
    }
    if (name != "--axes" && name != "--labels" && name != "--axes-count" && name != "-o" &&
        name != "--output") {
      usage("unknown option \"" + std::string(arg) + "\"");
    }
    if (!inline_value) {
      if (a + 1 >= args.size()) usage(std::string(name) + " needs a value");
      // The next argument is taken whatever it looks like, and the increment keeps the loop from
      // reading it again.
      value = args[++a];
    }
    if (name == "--axes") {
      if (seen_axes) usage("--axes given twice");
      seen_axes = true;
      parse_axes(value, o);
    } else if (name == "--axes-count") {
      if (seen_count) usage("--axes-count given twice");
      seen_count = true;
      parse_axes_count(value, o);
    } else if (name == "--labels") {
      // The optional itself records that the option was seen.
      if (o.labels) usage("--labels given twice");
      if (value.empty()) usage("--labels needs a file name");
      o.labels = std::string(value);
    } else {
      if (o.output) usage("-o given twice");
      if (value.empty()) usage("-o needs a file name");
      o.output = std::string(value);
    }
  }
  if (!have_input) usage("no coordinates file given");
  return o;
}

}  // namespace pcoa::plot
