/*
 * Turns a parsed command line into one SVG picture, sent to a new file or to standard output. The
 * input text is read once and its beginning selects one of two parsers, both of which yield the
 * same Coordinates. Axis shares and labels are then gathered around them, and the renderer gets
 * all three. Errors leave through fail, so the steps after a failing one do not run.
 */
#include "plot/command.hpp"

#include <cstdio>
#include <filesystem>
#include <string>

#include "plot/coordinates.hpp"
#include "plot/failure.hpp"
#include "plot/files.hpp"
#include "plot/labelled.hpp"
#include "plot/options.hpp"
#include "plot/shares.hpp"
#include "plot/svg.hpp"

namespace pcoa::plot {

// Standard error is used because standard output may be carrying the SVG.
void note(const std::string& message) { std::fprintf(stderr, "pcoa-plot: %s\n", message.c_str()); }

namespace {

constexpr std::string_view HELP =
    "Draws the principal coordinates of a coordinates file as one SVG picture:\n"
    "the objects on two axes and the scree plot of all axes.\n"
    "\n"
    "  --axes I,J        the axes of the scatter (default 1,2)\n"
    "  --labels FILE     line i of FILE labels object i (default: object numbers)\n"
    "  --axes-count K    every object has K axes (when every line holds 8 values)\n"
    "  -o OUTPUT.svg     write to this new file (default: standard output)\n"
    "\n"
    "Exit status: 0 done, 1 usage error, 2 input error, 3 output error.\n";

// Trailing slashes are dropped first, so "a/b/" gives "b", while "/" alone stays "/".
std::string_view base_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

}  // namespace

int run(std::span<const std::string_view> args) {
  Options o = parse_options(args);
  if (o.help) {
    std::string text = std::string(USAGE) + std::string(HELP);
    write_standard_output(text);
    return STATUS_OK;
  }

  // pcoa-batch's labelled coordinates.tsv, or pcoa's coordinates file.
  const std::string text = read_file(o.input);
  // Stays empty for the unlabelled format, which is how the later steps tell the two formats
  // apart.
  std::vector<std::string> ids;
  Coordinates c = is_labelled_table(text) ? parse_labelled(o.input, text, ids)
                                          : parse_coordinates(o.input, text, o.axes_count);
  if (c.axes == 0) {
    fail(STATUS_INPUT, o.input + ": every line is empty: the objects have no axes to plot");
  }
  // Only axes named by the user are checked here. The default pair may exceed a file of one axis,
  // which is dealt with after the picture is written.
  if (o.axes_given) {
    for (int axis : {o.axis_x, o.axis_y}) {
      if (axis > c.axes) {
        fail(STATUS_USAGE, "axis " + std::to_string(axis) + " is out of range: " + o.input +
                               " holds " + std::to_string(c.axes) +
                               (c.axes == 1 ? " axis" : " axes"));
      }
    }
  }
  if (c.ambiguous) {
    note("every line of " + o.input +
         " holds 8 values: read as one object of 8 axes per line (--axes-count says otherwise)");
  }
  // The shares come from eigenvalues.tsv beside a labelled table, when it
  // is there.
  const std::string eigenvalues =
      std::string(o.input.substr(0, o.input.size() - base_name(o.input).size())) +
      "eigenvalues.tsv";
  // The directory is the input path minus its base name: "out/coordinates.tsv" leaves "out/".
  // Without labels or without that file, the shares are computed from the coordinates themselves.
  AxisShares s = !ids.empty() && std::filesystem::exists(eigenvalues)
                     ? shares_from_eigenvalues(eigenvalues, read_file(eigenvalues), c.axes)
                     : axis_shares(c);

  Picture picture;
  picture.title = base_name(o.input);
  picture.axis_x = o.axis_x;
  picture.axis_y = o.axis_y;
  picture.labels = ids;
  // A labels file replaces the ids of a labelled table.
  if (o.labels) picture.labels = parse_labels(*o.labels, read_file(*o.labels), c.objects);

  std::string svg = render_svg(c, s, picture);
  if (o.output) {
    write_new_file(*o.output, svg);
  } else {
    write_standard_output(svg);
  }

  // This comes after the writing on purpose: the picture with its scree plot is kept, yet the exit
  // status reports the input error.
  if (c.axes < 2) {
    fail(STATUS_INPUT, o.input +
                           " holds only one axis: no scatter of two axes, the picture shows the "
                           "scree plot alone");
  }
  return STATUS_OK;
}

}  // namespace pcoa::plot
