/*
 * Runs one plot from the arguments to the written picture or page. The options come first, then
 * the output is set up, the coordinates are read, and the shares, labels, metadata and biplot
 * variables are gathered around them. Metadata rows are matched to the objects' ids, so the ids
 * have to be settled before the metadata is read. The path then splits: a name ending in .html or
 * .htm gets the interactive page, anything else an SVG followed by notes on what it had to leave
 * out or repeat. Errors leave through fail(), while note() only informs.
 */
#include "plot/command.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "plot/biplot.hpp"
#include "plot/coordinates.hpp"
#include "plot/failure.hpp"
#include "plot/files.hpp"
#include "plot/labelled.hpp"
#include "plot/metadata.hpp"
#include "plot/options.hpp"
#include "plot/page.hpp"
#include "plot/shares.hpp"
#include "plot/svg.hpp"
#include "shared/groups.hpp"

namespace pcoa::plot {

// Goes to the error stream because standard output may be carrying the SVG.
void note(const std::string& message) { std::fprintf(stderr, "pcoa-plot: %s\n", message.c_str()); }

namespace {

// run() prints this between USAGE and STATUS_HELP; the empty line at its end sets the statuses
// apart.
constexpr std::string_view HELP =
    "Draws the principal coordinates of a coordinates file as one SVG picture:\n"
    "the objects on two axes and the scree plot of all axes.\n"
    "\n"
    "  --axes I,J        the axes of the scatter (default 1,2)\n"
    "  --labels auto     each object's id or number where it overlaps nothing (default)\n"
    "  --labels all      every label; --labels none: no label\n"
    "  --labels FILE     line i of FILE labels object i, placed as auto places them\n"
    "  --metadata FILE   a TSV or CSV table, its first column the objects' ids\n"
    "                    (QIIME 2 metadata files too); every object needs a row\n"
    "  --colour-by COL   colour the points by a metadata column: groups, or a\n"
    "                    continuous scale for a numeric column\n"
    "  --shape-by COL    a shape for each group of a metadata column\n"
    "  --ellipses        each group's 95 % dispersion ellipse (standard deviations)\n"
    "  --hulls           each group's convex hull\n"
    "  --title TEXT      the heading (default: the file's name and size)\n"
    "  --width W, --height H   the picture's size in pixels (default: as the\n"
    "                    panels need)\n"
    "  --biplot [K]      arrows for the K variables (default 10) of largest r^2 of\n"
    "                    fit.tsv beside the input (fitted vectors; factors' centroids\n"
    "                    as crosses), else the K longest of variables.tsv (the\n"
    "                    descriptors' biplot scores), scaled to fill 3/4 of the plot\n"
    "  --biplot-from FILE  the fit.tsv or variables.tsv to draw (implies --biplot)\n"
    "  --axes-count K    every object has K axes (when every line holds 8 values)\n"
    "  -o OUTPUT.svg     write to this new file (default: standard output)\n"
    "  -o OUTPUT.html    write the interactive page instead: any two or three axes,\n"
    "                    hover, zoom and pan, colour by any metadata column; one\n"
    "                    file that works offline\n"
    "  --replace         with -o: an existing picture gives way to the new one, in one\n"
    "                    step once it is drawn whole; a failed run leaves it as it was\n"
    "                    (default: never over an existing name)\n"
    "\n"
    "The file is pcoa-batch's coordinates.tsv when its first line begins with \"id\":\n"
    "its first column labels the points, and the shares of the axes come from the\n"
    "eigenvalues.tsv beside it.  Anything else is read as pcoa's coordinates file\n"
    "(fields of 10 characters, 8 to a line), its objects numbered from 1.\n"
    "\n"
    "Examples:\n"
    "  pcoa-plot dune-pcoa/coordinates.tsv -o dune.svg --replace\n"
    "  pcoa-plot dune-pcoa/coordinates.tsv --metadata env.tsv --colour-by Management \\\n"
    "      --ellipses --axes 1,3 -o dune13.svg\n"
    "The manual: man pcoa-plot (man ./man/pcoa-plot.1 in the source tree).\n"
    "\n";

// Trailing slashes are dropped first: "a/b/" gives "b", and "/" stays "/".
std::string_view base_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// Whether the output is the interactive page: a name ending in .html or
// .htm, in any case.
bool is_page(std::string_view path) {
  std::string tail;
  // The last five characters are enough for ".html", and a shorter path is taken whole. "X.HTM"
  // becomes "x.htm" and counts as a page.
  for (char ch : path.substr(path.size() > 5 ? path.size() - 5 : 0)) {
    tail += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return tail.ends_with(".html") || tail.ends_with(".htm");
}

// The groups of a categorical column, its levels sorted as numbers when
// every one is a number, else as text.
Grouping grouping(const MetadataColumn& column, const std::vector<std::size_t>& rows) {
  // Levels are gathered from the objects' own rows, so a value found only in unused rows of the
  // metadata makes no group.
  Grouping g;
  g.column = column.name;
  std::vector<std::string> levels;
  for (std::size_t r : rows) {
    // An empty cell is a missing value: it makes no level, and its object gets -1 below.
    if (!column.text[r].empty()) levels.push_back(column.text[r]);
  }
  // std::unique removes only neighbours that are equal, so the sort has to come first.
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  auto number = [](const std::string& t, double& v) {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text has to be used up, so "10a" is not a number.
    return ec == std::errc() && end == t.data() + t.size();
  };
  std::vector<double> values(levels.size());
  bool numbers = true;
  // Stops at the first level that is not a number, as one is enough to keep the text order.
  for (std::size_t k = 0; k < levels.size() && numbers; ++k) numbers = number(levels[k], values[k]);
  if (numbers) {
    std::vector<std::size_t> order(levels.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Text order "1", "10", "2" becomes "1", "2", "10". Levels of equal value, such as "1" and
    // "1.0", stay separate groups and keep their text order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<std::string> sorted;
    sorted.reserve(order.size());
    for (std::size_t k : order) sorted.push_back(levels[k]);
    levels = std::move(sorted);
  }
  g.levels = levels;
  for (std::size_t r : rows) {
    const std::string& t = column.text[r];
    // The search cannot miss, since the levels came from these same rows. With levels "2", "10" a
    // cell "10" gives 1.
    g.level.push_back(
        t.empty() ? -1
                  : static_cast<int>(std::find(levels.begin(), levels.end(), t) - levels.begin()));
  }
  return g;
}

// The reference points into m, so m has to outlive it and keep its columns unchanged. An unknown
// name fails with a list of the names there are.
const MetadataColumn& named_column(const Options& o, const Metadata& m, const std::string& name) {
  const MetadataColumn* column = m.column(name);
  if (column == nullptr) {
    std::string names;
    for (const MetadataColumn& c : m.columns) names += (names.empty() ? "" : ", ") + c.name;
    fail(STATUS_USAGE, *o.metadata + " has no column \"" + name + "\"; its columns: " + names);
  }
  return *column;
}

// Reads the metadata and adds the colours, shapes and groups it gives.
// m and rows receive the table and each object's row in it.
void add_metadata(const Options& o, const std::vector<std::string>& ids, Picture& picture,
                  Metadata& m, std::vector<std::size_t>& rows) {
  m = parse_metadata(*o.metadata, read_file(*o.metadata));
  // rows[i] is the row of object i; everything below goes through it, as the table may have
  // another order than the objects.
  rows = match_rows(*o.metadata, m, ids);
  if (o.colour_by) {
    const MetadataColumn& column = named_column(o, m, *o.colour_by);
    // A numeric column gives a continuous shade and leaves picture.colour unset, which the choice
    // of groups for ellipses and hulls relies on.
    if (column.numeric) {
      Gradient g;
      g.column = column.name;
      for (std::size_t r : rows) g.value.push_back(column.value[r]);
      picture.shade = std::move(g);
    } else {
      picture.colour = grouping(column, rows);
    }
  }
  if (o.shape_by) picture.shape = grouping(named_column(o, m, *o.shape_by), rows);
  picture.ellipses = o.ellipses;
  picture.hulls = o.hulls;
  if (o.ellipses || o.hulls) {
    // Colour groups come before shape groups. With a numeric colour column the shapes' groups are
    // used, and without those there is nothing to outline.
    picture.spread = picture.colour ? picture.colour : picture.shape;
    if (!picture.spread) {
      fail(STATUS_USAGE, (o.ellipses ? std::string("--ellipses") : std::string("--hulls")) +
                             " draws the spread of groups, and " + *o.colour_by +
                             " is numeric: give the groups with --shape-by");
    }
    if (o.ellipses) {
      // Counts the points of each group; objects without a value (level -1) belong to none.
      std::vector<int> size(picture.spread->levels.size(), 0);
      for (int level : picture.spread->level) {
        if (level >= 0) ++size[static_cast<std::size_t>(level)];
      }
      for (std::size_t g = 0; g < size.size(); ++g) {
        // Only a note: the run goes on, so that one small group does not cost the others their
        // ellipses.
        if (static_cast<std::size_t>(size[g]) < ELLIPSE_LEAST_POINTS) {
          note("no ellipse for " + picture.spread->column + " " + picture.spread->levels[g] + ": " +
               std::to_string(size[g]) + (size[g] == 1 ? " point" : " points") +
               ", and an ellipse needs " + std::to_string(ELLIPSE_LEAST_POINTS));
        }
      }
    }
  }
}

// The table of the biplot: that of --biplot-from, else fit.tsv beside a
// labelled input, else its variables.tsv; name receives its file.
BiplotTable biplot_table(const Options& o, bool labelled, std::string& name) {
  std::optional<std::string> text;
  if (o.biplot_from) {
    name = *o.biplot_from;
    text = read_file(name);
  } else {
    // Without a labelled input there is no pcoa-batch folder to search, so the table has to be
    // named.
    if (!labelled) {
      fail(STATUS_USAGE,
           "--biplot finds fit.tsv or variables.tsv beside pcoa-batch's "
           "coordinates.tsv; for " +
               o.input + " name the table with --biplot-from FILE");
    }
    // The order matters: fit.tsv wins where both are there.
    for (const char* file : {"fit.tsv", "variables.tsv"}) {
      std::string trouble;
      name = beside(o.input, file);
      text = read_beside(name, trouble);
      // A file that is there but cannot be read stops the run. Passing on to variables.tsv would
      // quietly draw other variables than those of fit.tsv.
      if (!trouble.empty()) fail(STATUS_INPUT, "cannot read " + name + ": " + trouble);
      if (text) break;
    }
    if (!text) {
      fail(STATUS_INPUT, "--biplot draws the variables of fit.tsv or variables.tsv beside " +
                             o.input +
                             ", and there is neither; run pcoa-batch with --fit FILE "
                             "or --raw, or give --biplot-from FILE");
    }
    std::string trouble;
    // variables.tsv is read just to learn whether the hint applies; trouble with it is ignored, as
    // the table to draw is already in hand.
    if (name.ends_with("fit.tsv") && read_beside(beside(o.input, "variables.tsv"), trouble)) {
      note("the biplot draws the fitted variables of " + name + "; --biplot-from " +
           beside(o.input, "variables.tsv") + " draws the descriptors instead");
    }
  }
  return parse_biplot(name, *text);
}

}  // namespace

int run(std::span<const std::string_view> args, bool stdout_closed) {
  Options o = parse_options(args);
  // Answered before an input or output is touched, so --help works without either.
  if (o.help) {
    std::string text = std::string(USAGE) + std::string(HELP) + std::string(STATUS_HELP);
    write_standard_output(text);
    return STATUS_OK;
  }

  // Refused before the input is read, so that no work goes into a picture with nowhere to go.
  if (stdout_closed && !o.output) {
    fail(STATUS_OUTPUT, "standard output is closed; send it to a file or a pipe, or give -o");
  }
  // Set up before the input is read but written only once the picture or page is complete. Stays
  // empty when the picture goes to standard output.
  std::optional<OutputFile> output;
  if (o.output) output.emplace(*o.output, o.replace);

  // pcoa-batch's labelled coordinates.tsv, or pcoa's coordinates file.
  const std::string text = read_file(o.input);
  // Filled only by the labelled reader; for pcoa's own format it stays empty and the objects are
  // numbered further down.
  std::vector<std::string> ids;
  const bool labelled = is_labelled_table(text);
  Coordinates c = labelled ? parse_labelled(o.input, text, ids)
                           : parse_coordinates(o.input, text, o.axes_count);
  // A labelled header states the number of axes itself, so the option may only agree with it.
  if (labelled && o.axes_count != UNKNOWN_AXES && o.axes_count != c.axes) {
    fail(STATUS_INPUT,
         o.input + ": --axes-count " + std::to_string(o.axes_count) + ", but the header names " +
             std::to_string(c.axes) + (c.axes == 1 ? " axis" : " axes") +
             " for every object; give --axes-count " + std::to_string(c.axes) + " or leave it out");
  }
  if (c.axes == 0) {
    fail(STATUS_UNDRAWABLE, o.input + ": every line is empty: the objects have no axes to plot");
  }
  // Only axes that were asked for are checked. The default 1,2 passes even with a single axis, so
  // that such a file still gets its scree plot.
  if (o.axes_given) {
    for (int axis : {o.axis_x, o.axis_y}) {
      if (axis > c.axes) {
        fail(STATUS_USAGE, "axis " + std::to_string(axis) + " is out of range: " + o.input +
                               " holds " + std::to_string(c.axes) +
                               (c.axes == 1 ? " axis" : " axes"));
      }
    }
  }
  // The format puts 8 fields on a line, so a full line can be a whole object or a piece of a
  // longer one, and the text alone does not tell which.
  if (c.ambiguous) {
    note("every line of " + o.input +
         " holds 8 values: read as one object of 8 axes per line (--axes-count says otherwise)");
  }
  // The shares come from eigenvalues.tsv beside a labelled table, when it
  // is there.
  std::optional<AxisShares> from_file;
  if (labelled) {
    const std::string eigenvalues = beside(o.input, "eigenvalues.tsv");
    std::string trouble;
    // A missing file is passed over in silence and an unreadable one gets a note; in both cases
    // the shares are worked out from the coordinates instead.
    if (std::optional<std::string> table = read_beside(eigenvalues, trouble)) {
      from_file = shares_from_eigenvalues(eigenvalues, *table, c);
    } else if (!trouble.empty()) {
      note("left " + eigenvalues + " unread (" + trouble +
           "): the shares are those of the axes in " + o.input);
    }
  }
  const AxisShares s = from_file ? *from_file : axis_shares(c);

  Picture picture;
  picture.heading = o.title ? *o.title
                            : "Principal coordinates of " + std::string(base_name(o.input)) + ": " +
                                  std::to_string(c.objects) +
                                  (c.objects == 1 ? " object, " : " objects, ") +
                                  std::to_string(c.axes) + (c.axes == 1 ? " axis" : " axes");
  picture.width = o.width;
  picture.height = o.height;
  picture.axis_x = o.axis_x;
  picture.axis_y = o.axis_y;
  picture.labels = ids;
  picture.label_mode = o.label_mode;
  // The lines of the file take the place of the ids, both as drawn labels and, through object_ids,
  // as the names that metadata rows are matched with.
  if (o.labels) picture.labels = parse_labels(*o.labels, read_file(*o.labels), c.objects);
  // The objects' ids: their labels, else their numbers.
  std::vector<std::string> object_ids = picture.labels;
  // Without labels this makes one empty entry per object, which the loop then numbers. Labels "a",
  // "", "c" become "a", "2", "c", while picture.labels keeps its gap.
  object_ids.resize(static_cast<std::size_t>(c.objects));
  for (std::size_t k = 0; k < object_ids.size(); ++k) {
    if (object_ids[k].empty()) object_ids[k] = std::to_string(k + 1);
  }
  Metadata metadata;
  std::vector<std::size_t> rows;
  // Needs object_ids complete, since each object has to find its row by that name.
  if (o.metadata) add_metadata(o, object_ids, picture, metadata, rows);

  std::optional<BiplotTable> biplot;
  std::string biplot_name;
  // A count of 0 means that no biplot was asked for.
  if (o.biplot > 0) biplot = biplot_table(o, labelled, biplot_name);

  // The page returns from inside this branch, so the notes about labels, colours and shapes
  // further down concern the SVG alone.
  if (o.output && is_page(*o.output)) {
    // Checked before the write: the page needs two axes, whereas the SVG below can fall back to
    // the scree plot.
    if (c.axes < 2) {
      fail(STATUS_UNDRAWABLE, o.input + " holds only one axis: the page shows two or three");
    }
    PageView view;
    view.heading = picture.heading;
    view.ids = object_ids;
    view.axis_x = o.axis_x;
    view.axis_y = o.axis_y;
    if (o.colour_by) view.colour_by = *o.colour_by;
    if (biplot) {
      // The axes asked for must be in the table; others the page offers
      // show no arrows.
      choose_biplot(biplot_name, *biplot, o.axis_x, o.axis_y, o.biplot);
      // Points at the local table, which lives until the page has been rendered. The page gets the
      // whole table rather than a choice for two axes, because its reader can switch axes.
      view.biplot = &*biplot;
      view.biplot_count = o.biplot;
    }
    // A null pointer tells the renderer that there is no metadata; rows is empty then.
    output->write(render_page(c, s, view, o.metadata ? &metadata : nullptr, rows));
    return STATUS_OK;
  }

  // The SVG has fixed axes, so the choice of variables is made once, here.
  if (biplot) picture.biplot = choose_biplot(biplot_name, *biplot, o.axis_x, o.axis_y, o.biplot);
  Drawing drawing = render_svg(c, s, picture);
  if (output) {
    output->write(drawing.svg);
  } else {
    write_standard_output(drawing.svg);
  }
  // With 12 labels wanted and 9 drawn the note counts 3 left out. It comes after the write, so the
  // picture is out before the remarks on it.
  if (o.label_mode == LabelMode::automatic && drawing.labels_drawn < drawing.labels_wanted) {
    const int left_out = drawing.labels_wanted - drawing.labels_drawn;
    note("left out " + std::to_string(left_out) + " of " + std::to_string(drawing.labels_wanted) +
         " labels that would overlap a point or another label (--labels all draws every one)");
  }
  if (drawing.colours_repeated > 0) {
    // With 12 groups and 10 colours, for example, the last 2 would share a colour with earlier
    // groups.
    note(picture.colour->column + " has " + std::to_string(picture.colour->levels.size()) +
         " groups for " + std::to_string(std::size(GROUP_COLOURS)) + " colours: the last " +
         std::to_string(drawing.colours_repeated) +
         " repeat colours (--shape-by tells them apart)");
  }
  if (drawing.shapes_repeated > 0) {
    note(picture.shape->column + " has " + std::to_string(picture.shape->levels.size()) +
         " groups for 8 shapes: the last " + std::to_string(drawing.shapes_repeated) +
         " repeat shapes");
  }

  // The picture has been written by now; failing here gives the run a status that tells a script
  // the scatter is not in it.
  if (c.axes < 2) {
    fail(STATUS_UNDRAWABLE,
         o.input +
             " holds only one axis: no scatter of two axes, the picture shows the "
             "scree plot alone");
  }
  return STATUS_OK;
}

}  // namespace pcoa::plot
