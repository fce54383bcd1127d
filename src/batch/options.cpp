/*
 * Declares the options to CLI11, which stores most values straight into the Config and checks
 * names against the program's tables. Once the parse is over, combinations of options that CLI11
 * was not told about are refused, and only then are the names turned into enum values. Help and
 * version end in a false return; a refusal goes through fail with a message that says what to give
 * instead. The helpers build the help texts and the error messages from the same tables, so that a
 * name added to a table shows in both.
 */
#include "batch/options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "batch/failure.hpp"
#include "platform/suggest.hpp"
#include "shared/leading.hpp"
#include "shared/names.hpp"

#ifndef PCOA_VERSION
// Stands in when the build defines no version. It has to be a string literal, since it is appended
// to a std::string below; run.cpp has the same fallback for summary.json, and the two should
// agree.
#define PCOA_VERSION "0"
#endif

namespace pcoa::batch {

namespace {

// The separator goes before each name but the first, and the last one gets " or ": three names
// give "a, b or c", two give "a or b", one stands alone and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t k = 0; k < names.size(); ++k) {
    out += k == 0 ? "" : k + 1 == names.size() ? " or " : ", ";
    out += names[k];
  }
  return out;
}

// The names of a table for a help text, the default marked.
template <class T, std::size_t N>
std::string choices(const Named<T> (&table)[N], std::string_view fallback) {
  // fallback is only compared with the names to place the mark; one that is not in the table
  // leaves the list without a default and raises no error.
  std::string out;
  for (const Named<T>& e : table) {
    out += out.empty() ? "" : ", ";
    out += std::string(e.name) + (e.name == fallback ? " (default)" : "");
  }
  return out;
}

// CLI11's check of a name against a table of names, with the likely one
// named for a slip.
template <class T, std::size_t N>
CLI::Validator one_of(const Named<T> (&table)[N], const std::string& what) {
  // The lambda is called during the parse, after this function has returned, so it holds its own
  // copies of the names and of what. CLI11 reads an empty string from it as success and any other
  // text as the error.
  std::vector<std::string> names = names_of(table);
  return CLI::Validator(
      [names, what](std::string& value) -> std::string {
        if (std::find(names.begin(), names.end(), value) != names.end()) return {};
        std::string message = "\"" + value + "\" is not " + what + "; give " + joined(names);
        // An empty result from closest means that there is nothing to suggest, and the message
        // then ends with the list of names.
        if (std::string near = closest(value, names); !near.empty()) {
          message += " (did you mean " + near + "?)";
        }
        return message;
      },
      "");
}

// The first argument that looks like an option and is none of the app's,
// with a suggestion; "" when every one is known.
std::string unknown_option(const CLI::App& app, int argc, char** argv) {
  // CLI11 keeps names without their dashes; they are put back here so that the list can be
  // compared with the arguments as typed, and so that a suggestion can be copied as it is.
  std::vector<std::string> known = {"--help", "--version", "-h"};
  for (const CLI::Option* o : app.get_options()) {
    for (const std::string& l : o->get_lnames()) known.push_back("--" + l);
    for (const std::string& s : o->get_snames()) known.push_back("-" + s);
  }
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    // What follows "--" is positional even when it begins with a dash, so a file named -x after it
    // is not reported.
    if (arg == "--") break;
    // The size test lets a lone "-" through, which is the name for standard input and not an
    // option.
    if (arg.size() < 2 || arg[0] != '-') continue;
    // The value after "=" is cut off before the comparison: --formt=auto is reported as --formt.
    // Without "=", find gives npos and the whole argument is the name.
    const std::string name(arg.substr(0, arg.find('=')));
    const bool is_long = arg[1] == '-';
    if (!is_long && name.size() > 2) continue;  // -ofolder: a short option and its value
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    std::string message = "unknown option " + name;
    if (std::string near = closest(name, known); !near.empty()) {
      message += " (did you mean " + near + "?)";
    }
    return message;
  }
  return {};
}

}  // namespace

bool parse_options(int argc, char** argv, Config& c, int& status) {
  CLI::App app{
      "Principal coordinate analysis of a distance or similarity matrix, or of a raw table of "
      "objects by variables, with labelled results at full precision."};
  app.name("pcoa-batch");
  app.footer(
      std::string(
          "How the format is found (--format forces one): a first line of one whole number\n"
          "is PHYLIP (square or lower-triangular); a first line that begins with a tab is\n"
          "scikit-bio's distance matrix; otherwise tabs, else semicolons (with decimal commas),\n"
          "else commas, else blanks separate the cells, as R's write.csv and write.table and\n"
          "pandas' to_csv write them; a file of numbers alone, separated by blanks, commas\n"
          "or both, is read as pcoa reads it, but for repeat counts (2*1).  Lines that begin\n"
          "with # before the table are comments; #OTU ID begins a BIOM table, read with its\n"
          "samples (the columns) as the objects.\n"
          "How the labels are found: a first row with a word after its first cell, or an\n"
          "empty first cell, or one cell fewer than the rows under it, or words alone over\n"
          "numbers, is a header; a first column of words, or under an empty corner, labels\n"
          "the rows.  A label over numbers is a header when the matrix is square only so; in\n"
          "a raw table, over whole numbers each once, it stops the run and asks (--header).\n"
          "A matrix takes its row labels, else its header's; without labels the objects are\n"
          "numbered from 1.\n"
          "Labels are written back so that R, pandas and scikit-bio read them unchanged.\n"
          "Results: DIR/listing.txt (the console program's listing), coordinates.tsv (id,\n"
          "PC1 ... PCk), eigenvalues.tsv, ordination.txt (scikit-bio), summary.json; with\n"
          "--raw or --project, variables.tsv; with --fit, fit.tsv.\n") +
      std::string(STATUS_HELP) +
      "Examples:\n"
      "  pcoa-batch dune.csv --raw --transform sqrt --correction cailliez -o dune-pcoa\n"
      "  pcoa-batch unifrac.tsv --correction lingoes --stdout > coords.tsv\n"
      "  pcoa-batch unifrac.tsv -o results --replace     (in a Makefile rule run again)\n"
      "The manual: man pcoa-batch (man ./man/pcoa-batch.1 in the source tree).\n");
  app.set_version_flag("--version", std::string("pcoa-batch ") + PCOA_VERSION);
  // format, like row_labels and header below, is held as text because the Config has an enum for
  // it. CLI11 keeps a reference to each of the three, so they must live until app.parse has
  // returned; they are converted at the end of this function.
  std::string format = "auto";
  app.add_option("input", c.input, "Input file (- for standard input)")
      ->required()
      ->type_name("FILE");
  app.add_option("-o,--output", c.output,
                 "New folder for the results; it must not exist (no default: give -o, --stdout "
                 "or both)")
      ->type_name("DIR");
  app.add_flag("--replace", c.replace,
               "With -o: an existing folder of results gives way to the new results, in one step "
               "once they are complete; a failed or interrupted run leaves it as it was "
               "(default: never over an existing name)");
  app.add_flag("--stdout", c.to_stdout, "Write coordinates.tsv to standard output");
  app.add_option("--format", format, "Input format: " + choices(FORMATS, "auto"))
      ->check(one_of(FORMATS, "a format"))
      ->type_name("NAME");
  std::string row_labels = "auto";
  app.add_option("--row-labels", row_labels,
                 "Whether the first column holds the objects' labels: auto (found from the "
                 "content; a named column of whole numbers, each once, stops the run with a "
                 "question), yes or no (default: auto)")
      ->check(CLI::IsMember({"auto", "yes", "no"}))
      ->type_name("WHEN");
  std::string header = "auto";
  app.add_option("--header", header,
                 "Whether the first row names the columns: auto (found from the content; a "
                 "label over whole numbers, each once, in a raw table stops the run with a "
                 "question), yes or no (default: auto)")
      ->check(CLI::IsMember({"auto", "yes", "no"}))
      ->type_name("WHEN");
  app.add_flag("--samples-in-columns,--transpose", c.read.samples_in_columns,
               "With --raw: the objects are the columns and the variables the rows, as in an "
               "OTU table (default: the objects are the rows; BIOM's tables are read with their "
               "samples as the objects without it)");
  app.add_flag("--raw", c.read.raw,
               "The input is a table of objects (rows) by variables (default: a square matrix)");
  app.add_flag("--similarity", c.similarity,
               "The input is a similarity matrix, d = 1 - s (default: distances)");
  app.add_flag("--lower", c.lower, "Take the lower triangle of the matrix, whatever lies above");
  app.add_flag("--decimal-comma", c.read.decimal_comma,
               "Numbers have a decimal comma (default: a point; a comma with semicolons)");
  // The "none" given to choices only marks the default in the help. The value used when the option
  // is absent is the one the Config starts with, so a new default has to be set in both places;
  // the same goes for the coefficient and the correction.
  app.add_option("--transform", c.transform_name,
                 "Transformation of a raw table: " + choices(TRANSFORMS, "none"))
      ->check(one_of(TRANSFORMS, "a transformation"))
      ->type_name("NAME");
  app.add_option("--coefficient", c.coefficient_name,
                 "Distance coefficient of a raw table: " + choices(COEFFICIENTS, "bray"))
      ->check(one_of(COEFFICIENTS, "a coefficient"))
      ->type_name("NAME");
  app.add_option("--correction", c.correction_name,
                 "Correction for negative eigenvalues: " + choices(CORRECTIONS, "none"))
      ->check(one_of(CORRECTIONS, "a correction"))
      ->type_name("NAME");
  app.add_flag("--intermediate", c.intermediate, "Print the intermediate matrices in the listing");
  app.add_flag("-q,--quiet", c.quiet,
               "No notes and no progress line on the error stream (default: notes, and a "
               "progress line on a terminal)");
  app.add_option("--threads", c.threads,
                 "Threads the reading and the analysis divide their work among, 1 to 1024 "
                 "(default: one per core); the results are the same bits for every number")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            // The length and the digits are tested before std::stoi sees the text, so it can
            // neither throw nor overflow: "12345", "-1" and "+4" fail here, while "0" and "2000"
            // pass here and fail on the range.
            const bool digits = !value.empty() && value.size() <= 4 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            if (digits && std::stoi(value) >= 1 && std::stoi(value) <= 1024) return {};
            return "takes a whole number from 1 to 1024, not \"" + value + "\"";
          },
          ""))
      ->type_name("N");
  // The thresholds in this help text are built from the constants themselves, so the text follows
  // when one of them changes.
  app.add_option("--solver", c.solver_name,
                 "dense: every eigenvalue, the console program's bits; iterative: the leading "
                 "axes only (needs --axes), in 8 n^2 bytes (16 n^2 with cailliez), or with "
                 "cailliez and no --axes every eigenvalue after the constant by Arnoldi; auto "
                 "(default): iterative from " +
                     std::to_string(AUTO_ITERATIVE_OBJECTS) + " objects (" +
                     std::to_string(AUTO_ITERATIVE_CAILLIEZ_OBJECTS) +
                     " with cailliez) when --axes is given, the constant by Arnoldi from " +
                     std::to_string(AUTO_ARNOLDI_OBJECTS))
      ->check(one_of(SOLVERS, "a solver"))
      ->type_name("NAME");
  // The lower bound keeps 0 free to mean that --axes was not given, as the solver check below and
  // run take it. A K above the number of axes is no error, since run cuts it down. The empty
  // description keeps the range out of the help.
  app.add_option("--axes", c.axes, "Write the K leading axes (default: every axis)")
      ->check(CLI::Range(1, 1 << 30).description(""))
      ->type_name("K");
  app.add_option("--project", c.project,
                 "A table of descriptors of the same objects (rows matched by label) to place on "
                 "the axes: DIR/variables.tsv (default: with --raw, the table analysed)")
      ->type_name("FILE");
  app.add_option("--fit", c.fit,
                 "A metadata table (ids first): its numeric columns fitted as vectors, the others "
                 "as factors, with permutation tests: DIR/fit.tsv (default: none)")
      ->type_name("FILE");
  app.add_option("--fit-axes", c.fitting.axes, "Axes the variables are fitted to (default 2)")
      ->check(CLI::Range(1, 1 << 30))
      ->type_name("K");
  // Unlike the axes, 0 is a valid value here and asks for no tests.
  app.add_option("--permutations", c.fitting.permutations,
                 "Permutations of the tests of --fit (default 999; 0 for none)")
      ->check(CLI::Range(0, 1 << 30))
      ->type_name("N");
  app.add_option("--seed", c.fitting.seed,
                 "Seed of the permutations (default 1); the same seed gives the same p-values")
      ->type_name("S");
  // In CLI11 the calls for help and version are themselves ParseErrors, so they must be caught
  // first; otherwise --help would end as a bad option. app.exit prints the text and gives the
  // status to return.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    status = app.exit(e);
    return false;
  } catch (const CLI::CallForVersion& e) {
    status = app.exit(e);
    return false;
  } catch (const CLI::ParseError& e) {
    // Whatever CLI11 objected to, an unknown option is named in its place when there is one, since
    // a mistyped option can be the cause of another complaint. CLI11's own message is used when
    // every option is known.
    std::string unknown = unknown_option(app, argc, argv);
    fail(STATUS_INPUT,
         (unknown.empty() ? std::string(e.what()) : unknown) + "; see pcoa-batch --help");
  }
  // The count tells whether an option was typed, which its value cannot: "--transform none" asks
  // for the default, yet it is refused without --raw like any other transformation.
  const bool raw_only = app.count("--transform") > 0 || app.count("--coefficient") > 0;
  if (raw_only && !c.read.raw) {
    fail(STATUS_INPUT, "--transform and --coefficient apply to raw tables; add --raw");
  }
  if (c.read.raw && (c.similarity || c.lower)) {
    fail(STATUS_INPUT, "--similarity and --lower apply to matrices, not to a raw table (--raw)");
  }
  // An empty name, as from an unset shell variable in -o "$DIR", would look the same as no -o at
  // all, and with --stdout the run would go on without a folder. This test comes before those
  // below, which take an empty output to mean that -o was not given.
  if (app.count("--output") > 0 && c.output.empty()) {
    fail(STATUS_INPUT, "-o: the name of the folder is empty; give -o DIR, a new folder");
  }
  if (c.replace && c.output.empty()) {
    fail(STATUS_INPUT, "--replace applies to the folder of -o DIR; give -o DIR");
  }
  // Counted for the same reason: "--seed 1" repeats the default, but without --fit it would have
  // no effect and is refused.
  const bool fit_only =
      app.count("--fit-axes") > 0 || app.count("--permutations") > 0 || app.count("--seed") > 0;
  if (fit_only && c.fit.empty()) {
    fail(STATUS_INPUT, "--fit-axes, --permutations and --seed apply to --fit FILE; give --fit");
  }
  // These results exist only as files in the folder; standard output carries coordinates.tsv
  // alone, so --stdout does not satisfy this.
  if ((!c.fit.empty() || !c.project.empty()) && c.output.empty()) {
    fail(STATUS_INPUT, "--fit and --project write into the folder of results; give -o DIR");
  }
  // Comes after the test for --fit and --project, so that a run with one of them and no -o gets
  // the message that names them. Giving both -o and --stdout is allowed.
  if (c.output.empty() && !c.to_stdout) {
    fail(STATUS_INPUT, "no place for the results; give -o DIR (a new folder) or --stdout");
  }
  // The results of find_name are used without a test. A name typed by the user has passed one_of
  // on the same table, but a default has not been checked, so "auto" here and the names the Config
  // starts with must be in their tables.
  c.read.format = *find_name(FORMATS, format);
  // IsMember has let through only auto, yes and no, so the last branch stands for auto alone.
  c.read.row_labels = row_labels == "yes"  ? RowLabels::yes
                      : row_labels == "no" ? RowLabels::no
                                           : RowLabels::automatic;
  c.read.header = header == "yes" ? Header::yes : header == "no" ? Header::no : Header::automatic;
  c.transform = *find_name(TRANSFORMS, c.transform_name);
  c.coefficient = *find_name(COEFFICIENTS, c.coefficient_name);
  c.method = *find_name(CORRECTIONS, c.correction_name);
  c.solver = *find_name(SOLVERS, c.solver_name);
  // The iterative solver finds leading axes and must know how many, except with cailliez, where it
  // can serve for the constant alone. Solver::auto is not refused here, as the dense solver
  // remains open to it.
  if (c.solver == Solver::iterative && c.axes == 0 && c.method != Method::cailliez) {
    fail(STATUS_INPUT, std::string(LEADING_AXES_ONLY) + "; give --axes K");
  }
  if (c.solver == Solver::iterative && c.intermediate) {
    fail(STATUS_INPUT, "--intermediate lists the dense solver's matrices; use --solver dense");
  }
  return true;
}

}  // namespace pcoa::batch
