/*
 * Turns the argument vector into a filled Config, or ends the run early for help and version.
 * Choices are held as text while CLI11 parses, checked against the keys of a map, and looked up in
 * that same map once the options are known to fit together. Bad syntax and clashing options leave
 * as a Failure with STATUS_INPUT, before the input is opened. Options not given keep what the
 * Config already holds, so the caller passes a fresh one.
 */
#include "batch/options.hpp"

#include <CLI/CLI.hpp>
#include <map>

#include "batch/failure.hpp"

#ifndef PCOA_VERSION
// run.cpp has the same fallback for summary.json; keep the two alike so that both name the same
// version.
#define PCOA_VERSION "0"
#endif

namespace pcoa::batch {

namespace {

// The keys are the words the command line accepts as well as the lookup table, so a new entry here
// passes the check by itself; read_table must then know the new value, or it falls back to
// find_delimiter.
const std::map<std::string, Format> FORMATS = {
    {"auto", Format::automatic}, {"csv", Format::csv},     {"tsv", Format::tsv},
    {"csv2", Format::csv2},      {"table", Format::table}, {"skbio", Format::skbio},
    {"phylip", Format::phylip},  {"bare", Format::bare}};
const std::map<std::string, Transform> TRANSFORMS = {
    {"none", Transform::none},      {"sqrt", Transform::sqrt}, {"root4", Transform::root4},
    {"ln", Transform::ln},          {"ln1", Transform::ln1},   {"log10", Transform::log10},
    {"log10-1", Transform::log10_1}};
const std::map<std::string, Coefficient> COEFFICIENTS = {
    {"bray", Coefficient::bray_curtis},
    {"sqrt-bray", Coefficient::sqrt_bray_curtis},
    {"chisq", Coefficient::chi_square},
    {"hellinger", Coefficient::hellinger},
    {"euclidean", Coefficient::euclidean}};
const std::map<std::string, Method> METHODS = {
    {"lingoes", Method::lingoes}, {"cailliez", Method::cailliez}, {"none", Method::none}};

// The keys of a choice map, in sorted order because std::map keeps them so; IsMember checks
// against this list.
template <class T>
std::vector<std::string> names(const std::map<std::string, T>& m) {
  std::vector<std::string> out;
  out.reserve(m.size());
  for (const auto& kv : m) out.push_back(kv.first);
  return out;
}

}  // namespace

bool parse_options(int argc, char** argv, Config& c, int& status) {
  CLI::App app{
      "Principal coordinate analysis of a distance or similarity matrix, or of a raw table of "
      "objects by variables, with labelled results at full precision."};
  app.name("pcoa-batch");
  app.footer(
      "Results: DIR/listing.txt (the console program's listing), coordinates.tsv, "
      "eigenvalues.tsv, ordination.txt (scikit-bio), summary.json.\n"
      "Exit status: 0 done, 1 interrupted, 2 the analysis stopped, 3 bad input or options, or "
      "a file that cannot be written.\n"
      "Example: pcoa-batch dune.csv --raw --transform sqrt --coefficient bray "
      "--correction cailliez -o dune-pcoa");
  app.set_version_flag("--version", std::string("pcoa-batch ") + PCOA_VERSION);
  // A local, since Config keeps only the enum for the format. The default must be a key of
  // FORMATS: an option that is not given is not checked.
  std::string format = "auto";
  app.add_option("input", c.input, "Input file (- for standard input)")->required();
  app.add_option("-o,--output", c.output, "New folder for the results (it must not exist)");
  app.add_flag("--stdout", c.to_stdout, "Write coordinates.tsv to standard output");
  app.add_option("--format", format, "Input format (default: found from the content)")
      ->check(CLI::IsMember(names(FORMATS)));
  app.add_flag("--raw", c.read.raw, "The input is a table of objects (rows) by variables");
  app.add_flag("--similarity", c.similarity, "The input is a similarity matrix (d = 1 - s)");
  app.add_flag("--lower", c.lower, "Take the lower triangle of the matrix, whatever lies above");
  app.add_flag("--decimal-comma", c.read.decimal_comma, "Numbers have a decimal comma");
  app.add_option("--transform", c.transform_name, "Transformation of a raw table")
      ->check(CLI::IsMember(names(TRANSFORMS)));
  app.add_option("--coefficient", c.coefficient_name, "Distance coefficient of a raw table")
      ->check(CLI::IsMember(names(COEFFICIENTS)));
  app.add_option("--correction", c.correction_name, "Correction for negative eigenvalues")
      ->check(CLI::IsMember(names(METHODS)));
  app.add_flag("--intermediate", c.intermediate, "Print the intermediate matrices in the listing");
  app.add_flag("-q,--quiet", c.quiet, "No notes and no progress line on the error stream");
  // The range applies only to a number that is given: without the option threads stays 0, one per
  // core, while --threads 0 itself is refused.
  app.add_option("--threads", c.threads,
                 "Threads the reading and the analysis divide their work among (default: one "
                 "per core); the results are the same bits for every number")
      ->check(CLI::Range(1, 1024));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Help and version requests are ParseErrors too in CLI11, so their handlers must stand before
    // the general one. exit prints the text and returns 0.
    status = app.exit(e);
    return false;
  } catch (const CLI::CallForVersion& e) {
    status = app.exit(e);
    return false;
  } catch (const CLI::ParseError& e) {
    fail(STATUS_INPUT, std::string(e.what()) + "; see pcoa-batch --help");
  }
  // Counts uses, not values: --transform none without --raw is refused as well, although it equals
  // the default.
  const bool raw_only = app.count("--transform") > 0 || app.count("--coefficient") > 0;
  if (raw_only && !c.read.raw) {
    fail(STATUS_INPUT, "--transform and --coefficient apply to raw tables; add --raw");
  }
  if (c.read.raw && (c.similarity || c.lower)) {
    fail(STATUS_INPUT, "--similarity and --lower apply to matrices, not to a raw table (--raw)");
  }
  // Both places may be given; run then writes the folder first and standard output after it.
  if (c.output.empty() && !c.to_stdout) {
    fail(STATUS_INPUT, "no place for the results; give -o DIR (a new folder) or --stdout");
  }
  // at cannot throw here: given words passed IsMember, and the defaults auto, none, bray and none
  // are keys of their maps.
  c.read.format = FORMATS.at(format);
  c.transform = TRANSFORMS.at(c.transform_name);
  c.coefficient = COEFFICIENTS.at(c.coefficient_name);
  c.method = METHODS.at(c.correction_name);
  return true;
}

}  // namespace pcoa::batch
