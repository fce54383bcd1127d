/*
 * Turns the program's arguments into one Options, in a single pass from left to right, and throws
 * a Failure at the first argument it cannot accept. An argument is taken as the input file, a
 * flag, or an option whose value stands after an equals sign or in the next argument. Small
 * parsers check the text of a value before it reaches its field. Rules that join two options, such
 * as a colouring that needs a metadata table, wait until the pass is over, so the order of the
 * options does not matter to them.
 */
#include "plot/options.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

#include "platform/suggest.hpp"
#include "plot/failure.hpp"
#include "shared/biplot.hpp"

namespace pcoa::plot {

namespace {

// Does not return, so the code after a test that calls it may rely on that test having passed.
[[noreturn]] void usage(const std::string& message) { throw Failure{STATUS_USAGE, message, true}; }

// A whole number written with digits only.
bool whole_number(std::string_view text, int& value) {
  // The digit test comes first because from_chars would accept a minus sign: "-3", "+3" and " 3"
  // all stop here.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number past int's range, such as 99999999999, fails here and leaves value as it was.
  return ec == std::errc() && end == text.data() + text.size();
}

void parse_axes(std::string_view text, Options& o) {
  // Split at the first comma: "1,3" gives 1 and 3, while "1,2,3" leaves "2,3" as the second number
  // and is refused.
  std::size_t comma = text.find(',');
  int i = 0, j = 0;
  if (comma == std::string_view::npos || !whole_number(text.substr(0, comma), i) ||
      !whole_number(text.substr(comma + 1), j) || i < 1 || j < 1) {
    usage("--axes takes two axis numbers from 1 up, as I,J (for example 1,3), not \"" +
          std::string(text) + "\"");
  }
  // Compared as numbers, so "1,01" counts as the same axis twice.
  if (i == j) usage("--axes needs two different axes, not " + std::to_string(i) + " twice");
  o.axis_x = i;
  o.axis_y = j;
  // Lets a caller tell a written "1,2" from the default, which has the same numbers.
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
  // These fields have defaults that a given value may equal, or may be empty, so a repeat could
  // not be seen from the field itself.
  bool have_input = false, seen_axes = false, seen_count = false, seen_labels = false;
  bool options_end = false;
  for (std::size_t a = 0; a < args.size(); ++a) {
    std::string_view arg = args[a];
    // A lone "-" and an empty argument are too short for an option and become the input; after
    // "--" a name that starts with a dash does too.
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
      // Returns at once: later arguments go unread, and the checks after the loop, the missing
      // input among them, are skipped.
      o.help = true;
      return o;
    }
    if (arg == "--replace") {
      o.replace = true;
      continue;
    }
    // The option's name and its value, given as "--name=value" or as the
    // next argument.
    std::string_view name = arg, value;
    bool inline_value = false;
    // A single-dash option is not split at "=", so "-o=x.svg" is looked up whole and found
    // unknown.
    if (arg.starts_with("--")) {
      std::size_t eq = arg.find('=');
      if (eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        inline_value = true;
      }
    }
    if (name == "--ellipses" || name == "--hulls") {
      if (inline_value) usage(std::string(name) + " takes no value");
      bool& flag = name == "--ellipses" ? o.ellipses : o.hulls;
      if (flag) usage(std::string(name) + " given twice");
      flag = true;
      continue;
    }
    if (name == "--biplot") {
      // A count of its own, or the next argument when it is one.
      if (o.biplot != 0) usage("--biplot given twice");
      std::string_view count = inline_value ? value : std::string_view();
      // In "--biplot 5 a.txt" the 5 is taken as the count; in "--biplot a.txt" the next argument
      // is left for the next turn of the loop. A file named with digits alone would be read as the
      // count.
      if (!inline_value && a + 1 < args.size() &&
          args[a + 1].find_first_not_of("0123456789") == std::string_view::npos) {
        count = args[++a];
      }
      // The default goes in first and a good count replaces it. "--biplot=" and "--biplot 0" are
      // both refused below.
      o.biplot = BIPLOT_COUNT;
      if ((inline_value || !count.empty()) && (!whole_number(count, o.biplot) || o.biplot < 1)) {
        usage("--biplot takes the number of variables to draw, from 1 up, not \"" +
              std::string(count) + "\"");
      }
      continue;
    }
    // Folded before the lookup, so both spellings fill one field and using both counts as given
    // twice.
    if (name == "--color-by") name = "--colour-by";
    // The options that take a value. A new one needs an entry here and a branch below, since the
    // last branch treats any name left over as -o.
    static constexpr std::string_view valued[] = {
        "--axes",      "--labels",   "--axes-count", "-o",      "--output",      "--metadata",
        "--colour-by", "--shape-by", "--title",      "--width", "--biplot-from", "--height"};
    if (std::find(std::begin(valued), std::end(valued), name) == std::end(valued)) {
      std::vector<std::string> known(std::begin(valued), std::end(valued));
      known.insert(known.end(),
                   {"--help", "--replace", "--ellipses", "--hulls", "--color-by", "--biplot"});
      const std::string near = closest(name, known);
      usage("unknown option \"" + std::string(arg) + "\"" +
            (near.empty() ? std::string() : " (did you mean " + near + "?)"));
    }
    if (!inline_value) {
      if (a + 1 >= args.size()) usage(std::string(name) + " needs a value");
      // Taken as it stands, even when it starts with a dash: "--title --replace" sets the title.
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
      if (seen_labels) usage("--labels given twice");
      seen_labels = true;
      if (value.empty()) usage("--labels needs auto, all, none or a file name");
      if (value == "auto") {
        o.label_mode = LabelMode::automatic;
      } else if (value == "all") {
        o.label_mode = LabelMode::all;
      } else if (value == "none") {
        o.label_mode = LabelMode::none;
      } else {
        o.labels = std::string(value);
      }
    } else if (name == "--metadata" || name == "--colour-by" || name == "--shape-by" ||
               name == "--title" || name == "--biplot-from") {
      std::optional<std::string>& field = name == "--metadata"      ? o.metadata
                                          : name == "--colour-by"   ? o.colour_by
                                          : name == "--shape-by"    ? o.shape_by
                                          : name == "--biplot-from" ? o.biplot_from
                                                                    : o.title;
      if (field) usage(std::string(name) + " given twice");
      // An empty title is kept as a given value, distinct from no title at all.
      if (value.empty() && name != "--title") usage(std::string(name) + " needs a value");
      field = std::string(value);
    } else if (name == "--width" || name == "--height") {
      bool across = name == "--width";
      int& field = across ? o.width : o.height;
      const int least = across ? LEAST_WIDTH : LEAST_HEIGHT;
      if (field != 0) usage(std::string(name) + " given twice");
      // whole_number writes straight into the field; a value refused afterwards does no harm, as
      // usage throws and the Options is lost.
      if (!whole_number(value, field) || field < least || field > 20000) {
        usage(std::string(name) + " takes a number of pixels from " + std::to_string(least) +
              " to 20000, not \"" + std::string(value) + "\"");
      }
    } else {
      if (o.output) usage("-o given twice");
      if (value.empty()) usage("-o needs a file name");
      o.output = std::string(value);
    }
  }
  if (!have_input) usage("no coordinates file given");
  if (!o.metadata) {
    for (const auto& [given, option] : {std::pair{o.colour_by.has_value(), "--colour-by"},
                                        std::pair{o.shape_by.has_value(), "--shape-by"}}) {
      if (given)
        usage(std::string(option) + " needs --metadata FILE, the table it names a column of");
    }
  }
  if ((o.ellipses || o.hulls) && !o.colour_by && !o.shape_by) {
    usage(std::string(o.ellipses ? "--ellipses" : "--hulls") +
          " draws the spread of groups: name the grouping with --colour-by or --shape-by");
  }
  // Done after the loop, so that a --biplot following --biplot-from is not taken for a repeat.
  if (o.biplot_from && o.biplot == 0) o.biplot = BIPLOT_COUNT;
  if (o.replace && !o.output) usage("--replace applies to the file of -o; give -o OUTPUT.svg");
  return o;
}

}  // namespace pcoa::plot
