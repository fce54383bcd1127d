#include "batch/options.hpp"

#include <CLI/CLI.hpp>

#include "batch/failure.hpp"
#include "shared/names.hpp"

#ifndef PCOA_VERSION
#define PCOA_VERSION "0"
#endif

namespace pcoa::batch {

namespace {

// CLI11's check of a name against a table of names.
template <class T, std::size_t N>
CLI::IsMember one_of(const Named<T> (&table)[N]) {
  return CLI::IsMember(names_of(table));
}

}  // namespace

bool parse_options(int argc, char** argv, Config& c, int& status) {
  CLI::App app{
      "Principal coordinate analysis of a distance or similarity matrix, or of a raw table of "
      "objects by variables, with labelled results at full precision."};
  app.name("pcoa-batch");
  app.footer(
      std::string("Results: DIR/listing.txt (the console program's listing), coordinates.tsv, "
                  "eigenvalues.tsv, ordination.txt (scikit-bio), summary.json.\n") +
      std::string(STATUS_HELP) +
      "Example: pcoa-batch dune.csv --raw --transform sqrt --coefficient bray "
      "--correction cailliez -o dune-pcoa");
  app.set_version_flag("--version", std::string("pcoa-batch ") + PCOA_VERSION);
  std::string format = "auto";
  app.add_option("input", c.input, "Input file (- for standard input)")->required();
  app.add_option("-o,--output", c.output, "New folder for the results (it must not exist)");
  app.add_flag("--replace", c.replace,
               "With -o: an existing folder of results gives way to the new results, in one step "
               "once they are complete; a failed or interrupted run leaves it as it was");
  app.add_flag("--stdout", c.to_stdout, "Write coordinates.tsv to standard output");
  app.add_option("--format", format, "Input format (default: found from the content)")
      ->check(one_of(FORMATS));
  app.add_flag("--raw", c.read.raw, "The input is a table of objects (rows) by variables");
  app.add_flag("--similarity", c.similarity, "The input is a similarity matrix (d = 1 - s)");
  app.add_flag("--lower", c.lower, "Take the lower triangle of the matrix, whatever lies above");
  app.add_flag("--decimal-comma", c.read.decimal_comma, "Numbers have a decimal comma");
  app.add_option("--transform", c.transform_name, "Transformation of a raw table")
      ->check(one_of(TRANSFORMS));
  app.add_option("--coefficient", c.coefficient_name, "Distance coefficient of a raw table")
      ->check(one_of(COEFFICIENTS));
  app.add_option("--correction", c.correction_name, "Correction for negative eigenvalues")
      ->check(one_of(CORRECTIONS));
  app.add_flag("--intermediate", c.intermediate, "Print the intermediate matrices in the listing");
  app.add_flag("-q,--quiet", c.quiet, "No notes and no progress line on the error stream");
  app.add_option("--threads", c.threads,
                 "Threads the reading and the analysis divide their work among (default: one "
                 "per core); the results are the same bits for every number")
      ->check(CLI::Range(1, 1024));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    status = app.exit(e);
    return false;
  } catch (const CLI::CallForVersion& e) {
    status = app.exit(e);
    return false;
  } catch (const CLI::ParseError& e) {
    fail(STATUS_INPUT, std::string(e.what()) + "; see pcoa-batch --help");
  }
  const bool raw_only = app.count("--transform") > 0 || app.count("--coefficient") > 0;
  if (raw_only && !c.read.raw) {
    fail(STATUS_INPUT, "--transform and --coefficient apply to raw tables; add --raw");
  }
  if (c.read.raw && (c.similarity || c.lower)) {
    fail(STATUS_INPUT, "--similarity and --lower apply to matrices, not to a raw table (--raw)");
  }
  if (c.replace && c.output.empty()) {
    fail(STATUS_INPUT, "--replace applies to the folder of -o DIR; give -o DIR");
  }
  if (c.output.empty() && !c.to_stdout) {
    fail(STATUS_INPUT, "no place for the results; give -o DIR (a new folder) or --stdout");
  }
  c.read.format = *find_name(FORMATS, format);
  c.transform = *find_name(TRANSFORMS, c.transform_name);
  c.coefficient = *find_name(COEFFICIENTS, c.coefficient_name);
  c.method = *find_name(CORRECTIONS, c.correction_name);
  return true;
}

}  // namespace pcoa::batch
