#include "batch/run.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "batch/checks.hpp"
#include "batch/failure.hpp"
#include "batch/files.hpp"
#include "batch/listing.hpp"
#include "batch/outputs.hpp"
#include "core/workspace.hpp"
#include "data/similarity.hpp"
#include "ordination/iterative.hpp"
#include "platform/memory.hpp"
#include "platform/signals.hpp"
#include "run/codes.hpp"
#include "shared/analysis.hpp"
#include "shared/labels.hpp"
#include "shared/leading.hpp"
#include "shared/names.hpp"
#include "textio/writer.hpp"

#ifndef PCOA_VERSION
#define PCOA_VERSION "0"
#endif

namespace pcoa::batch {

static_assert(ITERATIVE_TOLERANCE == RELATIVE_TOLERANCE, "one relative tolerance");

namespace {

std::atomic<bool>& interrupted = ending_signal_seen();

// Its message promises that nothing was written, so it may be called only before write_folder and
// write_stdout.
void check_interrupt() {
  if (interrupted.load()) fail(STATUS_INTERRUPTED, "interrupted; nothing was written");
}

void note(const Config& c, const std::string& text) {
  if (!c.quiet) std::fprintf(stderr, "pcoa-batch: note: %s\n", text.c_str());
}

// Bytes of text made at a time while the results are written, beside the
// workspace: a block of rows in its pieces and as one text, twice where
// ordination.txt needs its labels without quotes, and the files' buffers.
constexpr double WRITING_BYTES = 8.0 * 4 * 1024 * 1024;

// Refuses a run whose memory (the analysis's storage, the tables held beside
// it and what the results are made in) is more than the machine, or the
// group of processes the run is in, has; checked before anything is
// allocated.
void check_memory(double bytes, int n, const char* figure, const char* road) {
  if (bytes <= static_cast<double>(memory_available())) return;
  char text[300];
  std::snprintf(text, sizeof text,
                "%d objects need %.0f MiB of memory%s (%s, with the tables and the results), more "
                "than this machine has; analyse fewer objects or use a larger machine",
                n, bytes / (1024.0 * 1024.0), road, figure);
  fail(STATUS_INPUT, text);
}

// The workspace for n objects, or a clear failure when the machine lacks
// the memory; beside is what the rest of the run holds with it.
std::unique_ptr<Workspace> make_workspace(int n, int nvar, double beside) {
  const std::size_t bytes = Workspace::bytes(n, nvar, Workspace::leading_dimension(n));
  check_memory(static_cast<double>(bytes) + beside, n, "48 n^2 bytes", "");
  try {
    return std::make_unique<Workspace>(n, nvar);
  } catch (const std::bad_alloc&) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%d objects need %.0f MiB of memory (48 n^2 bytes), which could not be had; "
                  "free memory or analyse fewer objects",
                  n, static_cast<double>(bytes) / (1024.0 * 1024.0));
    fail(STATUS_INPUT, text);
  }
}

std::string domain_message(DomainError e, const Config& c) {
  switch (e) {
    case DomainError::root_of_negative:
      return "a root of a negative value; the transformation or coefficient needs values of 0 or "
             "more";
    case DomainError::log_of_nonpositive:
      return "a logarithm of zero or a negative value under --transform " + c.transform_name +
             "; use ln1 or log10-1 for data with zeros";
    case DomainError::zero_sum_row:
      return "this object's values sum to zero, so it has no profile for the " +
             c.coefficient_name + " coefficient; remove the object or use another coefficient";
    case DomainError::interrupted:
    case DomainError::none: break;
  }
  return {};
}

// The distances of the raw table x (n x nvar, transformed in place) into d,
// or the failure that names the offending value.
void raw_distances(const Config& c, const std::string& name, const Table& table, MatrixView x,
                   MatrixView d, VectorView colsum, VectorView rowsum, Team* team) {
  const int n = table.rows;
  const int nvar = table.columns;
  const DomainCheck t = transform(x, n, nvar, c.transform);
  if (t.failed()) {
    const int i = t.row - 1;
    const int j = t.column > 0 ? t.column - 1 : 0;
    fail(STATUS_INPUT,
         at(name, table.line_of(i, j), table.col_of(i, j), domain_message(t.error, c)));
  }
  const DomainCheck e = distance(x, d, colsum, rowsum, n, nvar, c.coefficient, team, &interrupted);
  if (e.error == DomainError::interrupted) check_interrupt();
  if (e.failed()) {
    const int i = e.row - 1;
    const int j = e.column > 0 ? e.column - 1 : 0;
    fail(STATUS_INPUT, at(name, table.line_of(i, j), e.column > 0 ? table.col_of(i, j) : 1,
                          domain_message(e.error, c)));
  }
}

// What summary.json says of the input and the options, on either road.
nlohmann::ordered_json summary_head(const Config& c, const std::string& format, int n, int nvar) {
  nlohmann::ordered_json s;
  s["program"] = "pcoa-batch";
  s["version"] = PCOA_VERSION;
  nlohmann::ordered_json input;
  file_name(input, c.input);
  input["format"] = format;
  s["input"] = input;
  s["objects"] = n;
  s["variables"] = c.read.raw ? nlohmann::ordered_json(nvar) : nlohmann::ordered_json(nullptr);
  s["options"] = {{"raw", c.read.raw},
                  {"similarity", c.similarity},
                  {"lower", c.lower},
                  {"decimal_comma", c.read.decimal_comma},
                  {"transform", c.read.raw ? c.transform_name : "none"},
                  {"coefficient", c.read.raw ? nlohmann::ordered_json(c.coefficient_name)
                                             : nlohmann::ordered_json(nullptr)},
                  {"correction", std::string(name_of(CORRECTIONS, c.method))},
                  {"intermediate", c.intermediate},
                  {"solver", std::string(name_of(SOLVERS, c.solver))},
                  {"requested_axes",
                   c.axes > 0 ? nlohmann::ordered_json(c.axes) : nlohmann::ordered_json(nullptr)}};
  return s;
}

// The passes, the constants and the complex warning in summary.json.
void summary_constants(nlohmann::ordered_json& s, const Config& c, int passes, double lambda,
                       double c2, bool complex, double imaginary) {
  s["passes"] = passes;
  const bool corrected = passes == 2;
  s["c1"] = corrected && c.method == Method::lingoes ? nlohmann::ordered_json(-lambda)
                                                     : nlohmann::ordered_json(nullptr);
  s["c2"] = corrected && c.method == Method::cailliez ? nlohmann::ordered_json(c2)
                                                      : nlohmann::ordered_json(nullptr);
  s["complex"] = complex;
  s["imaginary"] = complex ? nlohmann::ordered_json(imaginary) : nlohmann::ordered_json(nullptr);
}

// The tables that go with the objects: descriptors to place on the axes,
// variables to fit to them.
struct Extras {
  const Descriptors* descriptors = nullptr;
  const Environment* environment = nullptr;
};

// What the run holds beside its workspace: the table as read (until it is
// copied in), the tables that go with the objects, the descriptors' scores
// on up to k axes and the text made at a time.
double held_beside(const Table& table, const Extras& e, int k) {
  double bytes = 8.0 * static_cast<double>(table.values.size()) + WRITING_BYTES;
  if (e.descriptors) {
    const auto p = static_cast<double>(e.descriptors->names.size());
    bytes += 8.0 * static_cast<double>(e.descriptors->values.size()) + 16.0 * p * k;
  }
  if (e.environment) {
    bytes += 8.0 * static_cast<double>(e.environment->values.size()) +
             4.0 * static_cast<double>(e.environment->codes.size());
  }
  return bytes;
}

// The message of an interrupt while the results are written.
[[noreturn]] void interrupted_writing(const std::optional<OutputFolder>& folder,
                                      const std::optional<StandardOutput>& out) {
  if (out && out->started()) {
    fail(STATUS_INTERRUPTED, "interrupted while writing to standard output" +
                                 (folder ? folder->not_made() : std::string()));
  }
  fail(STATUS_INTERRUPTED, "interrupted" + (folder ? folder->kept() : "; nothing was written"));
}

// Rows of coordinates.tsv made at a time: about 4 MiB of text.
int rows_per_block(int kept) { return std::max(1, (4 << 20) / (24 * kept + 32)); }

// Writes the results as they are made, so that no whole file is held in
// memory: listing.txt (unless the listing went there as it was made), then
// coordinates.tsv, ordination.txt and standard output a block of rows at a
// time, eigenvalues.tsv, variables.tsv and fit.tsv one after the other,
// summary.json; then the folder takes its place.  written: the axes of
// coordinates.tsv and ordination.txt; listed: those of eigenvalues.tsv.
void write_results(const Config& c, std::optional<OutputFolder>& folder, const std::string* listing,
                   const std::vector<std::string>& labels, MatrixView coords, VectorView eigval,
                   const Axes& written, const Axes& listed, Team* team, nlohmann::ordered_json& s,
                   const Extras& extras) {
  std::optional<StandardOutput> out;
  if (c.to_stdout) out.emplace(folder.has_value());
  const auto interrupt = [&] {
    if (interrupted.load()) interrupted_writing(folder, out);
  };
  try {
    if (folder && listing) {
      ResultFile file(*folder, "listing.txt");
      file.add(*listing);
      file.finish();
    }
    const auto n = static_cast<int>(labels.size());
    const int kept = written.kept;
    std::optional<ResultFile> coordinates, ordination;
    const std::string header = coordinates_header(kept);
    if (folder) {
      coordinates.emplace(*folder, "coordinates.tsv");
      ordination.emplace(*folder, "ordination.txt");
      coordinates->add(header);
      ordination->add(ordination_head(labels.size(), written));
    }
    if (out) out->add(header);
    const int rows = rows_per_block(kept);
    for (int first = 0; first < n; first += rows) {
      interrupt();
      const int last = std::min(n, first + rows);
      const std::string block = coordinate_rows(labels, coords, first, last, kept, team);
      if (out) out->add(block);
      if (!folder) continue;
      coordinates->add(block);
      // scikit-bio's format takes every label as it is.
      const bool quoted =
          std::any_of(labels.begin() + first, labels.begin() + last,
                      [](const std::string& l) { return quoted_label(l).size() != l.size(); });
      if (quoted) {
        ordination->add(
            ordination_rows(coordinate_rows(labels, coords, first, last, kept, team, false), kept));
      } else if (kept == 0) {
        ordination->add(ordination_rows(block, kept));
      } else {
        ordination->add(block);
      }
    }
    interrupt();
    if (folder) {
      coordinates->finish();
      ordination->add(ORDINATION_TAIL);
      ordination->finish();
      ResultFile eigenvalues(*folder, "eigenvalues.tsv");
      eigenvalues.add(eigenvalues_tsv(listed));
      eigenvalues.finish();
      if (extras.descriptors) {
        nlohmann::ordered_json record;
        ResultFile file(*folder, "variables.tsv");
        file.add(variables_tsv(*extras.descriptors, coords, eigval, n, kept, record));
        file_name(record, c.project.empty() ? c.input : c.project);
        s["descriptors"] = record;
        file.finish();
      }
      if (extras.environment) {
        nlohmann::ordered_json record;
        ResultFile file(*folder, "fit.tsv");
        file.add(fit_tsv(*extras.environment, coords, n, kept, c.fitting, record));
        s["fit"] = record;
        file.finish();
      }
      interrupt();
      ResultFile summary(*folder, "summary.json");
      // Names that are not UTF-8 text, which only the file names keep
      // exactly (file_bytes), are shown with U+FFFD in their place.
      summary.add(s.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
      summary.finish();
      folder->put();
    }
  } catch (const Failure& f) {
    // A failed or interrupted write to standard output says that the folder
    // was not made.
    const bool on_stdout = f.message.starts_with("standard output") ||
                           f.message == "interrupted while writing to standard output";
    if (folder && on_stdout) fail(f.status, f.message + folder->not_made());
    throw;
  }
  if (out && out->reader_gone()) end_as_closed_pipe();
}

// The iterative road's storage, or a clear failure when the machine lacks
// the memory: checked before anything is allocated.
std::unique_ptr<IterativeWorkspace> make_iterative_workspace(int n, int k, Method method,
                                                             double beside) {
  const std::size_t bytes = IterativeWorkspace::bytes(n, k, method);
  const char* figure = iterative_memory_formula(method);
  check_memory(static_cast<double>(bytes) + beside, n, figure, " on the iterative road");
  try {
    return std::make_unique<IterativeWorkspace>(n, k, method);
  } catch (const std::bad_alloc&) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "%d objects need %.0f MiB of memory on the iterative road (%s), which could not "
                  "be had; free memory or analyse fewer objects",
                  n, static_cast<double>(bytes) / (1024.0 * 1024.0), figure);
    fail(STATUS_INPUT, text);
  }
}

// The leading axes with their figures, as eigenvalues.tsv lists them.
Axes iterative_axes(const IterativeWorkspace& ws, const LeadingOutcome& o) {
  Axes x;
  x.kept = o.analysis.axes;
  x.positive = o.analysis.axes;
  const auto kept = static_cast<std::size_t>(x.kept);
  x.eigenvalue.assign(ws.eigval.data, ws.eigval.data + kept);
  x.proportion.assign(o.figures.proportion.begin(), o.figures.proportion.begin() + x.kept);
  x.cumulative.assign(o.figures.cumulative.begin(), o.figures.cumulative.begin() + x.kept);
  x.broken_stick.assign(o.figures.broken_stick.begin(), o.figures.broken_stick.begin() + x.kept);
  return x;
}

std::string iterative_listing(const Config& c, const IterativeAnalysis& a, const Axes& x, int n) {
  std::string out = "Principal coordinate analysis on the iterative road: " + std::to_string(n) +
                    " objects, the " + std::to_string(x.kept) + " leading axes\n\n";
  out += "Pass 1: trace " + shortest(a.trace[0]) + ", largest eigenvalue " + shortest(a.largest) +
         ", smallest eigenvalue " + shortest(a.smallest) + "\n";
  if (a.passes == 1) {
    out += a.negative ? "Negative eigenvalues left uncorrected\n" : "No negative eigenvalues\n";
  } else if (c.method == Method::lingoes) {
    out += "Lingoes constant c1 = " + shortest(-a.lambda) + "\n";
  } else {
    out += "Cailliez constant c2 = " + shortest(a.c2) +
           ", certified: smallest eigenvalue after the correction " +
           shortest(a.certified_smallest) + ", and at c2 (1 - " + shortest(ITERATIVE_TOLERANCE) +
           ") a vector with v'Bv = " + shortest(a.below) + "\n";
  }
  if (a.passes == 2) out += "Pass 2: trace " + shortest(a.trace[1]) + "\n";
  out += "\naxis\teigenvalue\tproportion of the trace\n";
  for (int k = 0; k < x.kept; ++k) {
    out += std::to_string(k + 1) + "\t" + shortest(x.eigenvalue[static_cast<std::size_t>(k)]) +
           "\t" + shortest(x.proportion[static_cast<std::size_t>(k)]) + "\n";
  }
  out += "\nMatrix-vector products: " + std::to_string(a.products) + "\n";
  return out;
}

// The run on the iterative road, from the table as read.  False when the
// road gave no certified result: the caller runs the dense road.
bool run_iterative(const Config& c, const std::string& name, const Table& table,
                   const std::vector<std::string>& labels, Team* team, const Progress& progress,
                   std::optional<OutputFolder>& folder, const Extras& extras) {
  const int n = table.rows;
  const int k = std::min(c.axes, n);
  // A raw table is copied once more, to be transformed.
  const double copy = c.read.raw ? 8.0 * static_cast<double>(table.values.size()) : 0.0;
  std::unique_ptr<IterativeWorkspace> ws =
      make_iterative_workspace(n, k, c.method, held_beside(table, extras, k) + copy);
  ws->scratch.interrupt = &interrupted;
  ws->scratch.team = team;
  if (c.read.raw) {
    const int nvar = table.columns;
    std::vector<double> x(static_cast<std::size_t>(n) * static_cast<std::size_t>(nvar));
    std::vector<double> colsum(static_cast<std::size_t>(nvar)), rowsum(static_cast<std::size_t>(n));
    const MatrixView raw{x.data(), n};
    copy_from_rows(table.values.data(), n, nvar, raw);
    raw_distances(c, name, table, raw, ws->a, VectorView{colsum.data()}, VectorView{rowsum.data()},
                  ws->scratch.team);
  } else {
    copy_from_rows(table.values.data(), n, n, ws->a);
    to_distances(ws->a, n, c.similarity);
  }
  progress.show("the iterative solvers");
  const LeadingOutcome outcome = analyse_leading(*ws, n, IterativeOptions{c.method, k});
  const IterativeAnalysis& a = outcome.analysis;
  progress.clear();
  if (a.status == Status::interrupted) check_interrupt();
  if (a.status != Status::done) {
    fail(STATUS_STOPPED,
         "the analysis stopped: " + std::string(a.status == Status::overflow
                                                    ? EIGENVALUES_OVERFLOW
                                                    : title_of(STATUSES, a.status)));
  }
  if (a.fallback) {
    note(c, fallback_note(a));
    return false;
  }
  check_interrupt();
  const Axes axes = iterative_axes(*ws, outcome);
  if (c.method == Method::none && a.negative) {
    note(c, "negative eigenvalues were left uncorrected (the smallest " + shortest(a.smallest) +
                "); --correction lingoes or cailliez corrects them");
  }
  if (a.complex) {
    note(c, "the rightmost eigenvalue for the Cailliez constant is complex (imaginary part " +
                shortest(a.imaginary) + "); the Cailliez correction may not be the one you want");
  }
  nlohmann::ordered_json s = summary_head(c, table.format, n, table.columns);
  s["solver"] = "iterative";
  summary_constants(s, c, a.passes, a.lambda, a.c2, a.complex, a.imaginary);
  s["eigenvalues"] = {{"computed", k},
                      {"smallest_before_correction", a.smallest},
                      {"negative_before_correction", a.negative},
                      {"trace", outcome.figures.trace},
                      {"proportions_over", "trace"},
                      {"broken_stick_axes", outcome.figures.stick_axes}};
  s["axes"] = a.axes;
  s["products"] = a.products;
  std::vector<double> eigval(axes.eigenvalue.begin(), axes.eigenvalue.begin() + a.axes);
  const std::string listing = iterative_listing(c, a, axes, n);
  write_results(c, folder, &listing, labels, ws->coordinates, VectorView{eigval.data()}, axes, axes,
                team, s, extras);
  return true;
}

}  // namespace

int run(const Config& c) {
  catch_ending_signals();
  if (c.to_stdout && c.stdout_closed) {
    fail(STATUS_INPUT, "standard output is closed; send it to a file or a pipe, or use -o DIR");
  }
  if (c.input == "-" && c.stdin_closed) {
    fail(STATUS_INPUT, "standard input is closed; give the input file's name, or send it in");
  }
  std::optional<OutputFolder> folder;
  if (!c.output.empty()) folder.emplace(c.output, c.replace);

  Progress progress(!c.quiet && ::isatty(STDERR_FILENO), ::dup(STDERR_FILENO));
  progress.show("reading");
  const std::string name = c.input == "-" ? std::string("(standard input)") : c.input;
  const unsigned cores = std::thread::hardware_concurrency();
  const int threads = c.threads > 0 ? c.threads : static_cast<int>(cores > 0 ? cores : 1);
  // One team for the run, with as many threads as the system grants: the
  // reading, the analysis and the writing divide their work among its
  // members, with the same bits for any number of them.
  Team whole_run(threads);
  Team* const team = whole_run.size() > 1 ? &whole_run : nullptr;
  ReadOptions read = c.read;
  read.team = team;
  // The file's text goes once it is read: a large matrix's text is as large
  // as its table.
  Table table = read_table(name, read_file(c.input, interrupted), read);
  check_interrupt();
  for (const std::string& text : table.notes) note(c, text);

  std::vector<std::string> labels = c.read.raw ? check_raw(name, table, c.coefficient)
                                               : check_matrix(name, table, c.similarity, c.lower);
  if (c.read.raw && looks_like_distances(table)) {
    note(c,
         "the table is square, symmetric and 0 on its diagonal, as a distance matrix is; it is "
         "analysed as a raw table, as --raw asks; without --raw it is analysed as distances");
  }
  const int n = table.rows;
  const int nvar = c.read.raw ? table.columns : 0;
  // The tables that go with the objects are read and checked before the
  // analysis, so that a fault in them costs no analysis.
  std::optional<Descriptors> descriptors;
  if (!c.project.empty()) {
    descriptors = read_descriptors(c.project, labels, c.read);
  }
  std::optional<Environment> environment;
  if (!c.fit.empty()) environment = read_environment(c.fit, labels);
  if (c.read.raw && !descriptors && folder) descriptors = descriptors_of(table);
  const Extras extras{descriptors ? &*descriptors : nullptr, environment ? &*environment : nullptr};
  check_interrupt();
  if (takes_iterative_road(c.solver, c.method, n, c.axes, c.intermediate) &&
      run_iterative(c, name, table, labels, team, progress, folder, extras)) {
    return STATUS_OK;
  }

  std::unique_ptr<Workspace> ws =
      make_workspace(n, c.read.raw ? nvar : n, held_beside(table, extras, n));
  ws->scratch.interrupt = &interrupted;
  ws->lend(team);

  // The listing is made only for a folder of results.
  std::optional<ListingStream> listing;
  if (folder) listing.emplace(folder->create("listing.txt"), c.replace);
  const int out = listing ? listing->unit() : -1;
  if (c.read.raw) {
    copy_from_rows(table.values.data(), n, nvar, ws->alpha);
    if (listing && c.intermediate) titled_matrix(out, "Raw data:", ws->alpha, n, nvar);
    raw_distances(c, name, table, ws->alpha, ws->d, ws->colsum, ws->rowsum, ws->scratch.team);
  } else {
    copy_from_rows(table.values.data(), n, n, ws->d);
    to_distances(ws->d, n, c.similarity);
  }
  const std::string format = table.format;
  table = Table{};
  if (listing && c.intermediate) titled_matrix(out, "Original matrix D", ws->d, n, n);

  BatchListing with_listing(out, progress);
  ProgressOnly without_listing(progress);
  Observer& observer = listing ? static_cast<Observer&>(with_listing) : without_listing;
  const bool arnoldi = takes_arnoldi_constant(c.solver, c.method, n, c.axes, c.intermediate);
  const Outcome outcome =
      analyse_distances(*ws, n, c.method, c.intermediate && listing.has_value(), observer, arnoldi);
  const Analysis& a = outcome.analysis;
  progress.clear();
  if (a.status == Status::interrupted) check_interrupt();
  if (a.status != Status::done) {
    fail(STATUS_STOPPED,
         "the analysis stopped: " + std::string(a.status == Status::overflow
                                                    ? EIGENVALUES_OVERFLOW
                                                    : title_of(STATUSES, a.status)));
  }
  if (listing) listing->finish();
  listing.reset();
  check_interrupt();

  const Axes axes = axes_of(ws->eigval, n, a.axes, outcome.figures);
  const int written = c.axes > 0 ? std::min(c.axes, a.axes) : a.axes;

  if (c.method == Method::none && a.pass[0].negative > 0) {
    note(c, std::to_string(a.pass[0].negative) +
                " negative eigenvalues were left uncorrected (the coordinates are those of the "
                "positive ones); --correction lingoes or cailliez corrects them");
  }
  if (a.complex) {
    note(c, "the largest eigenvalue of the Special matrix is complex (imaginary part " +
                shortest(a.imaginary) + "); the Cailliez correction may not be the one you want");
  }

  nlohmann::ordered_json s = summary_head(c, format, n, nvar);
  s["solver"] = "dense";
  if (a.passes == 2 && c.method == Method::cailliez) {
    s["cailliez_constant_by"] = a.constant_products > 0 ? "arnoldi" : "special matrix";
    if (a.constant_products > 0) s["constant_products"] = a.constant_products;
  }
  summary_constants(s, c, a.passes, a.lambda, a.c2, a.complex, a.imaginary);
  s["eigenvalues"] = {{"positive", axes.positive},
                      {"negative", axes.negative},
                      {"zero", axes.zero},
                      {"negative_before_correction", a.pass[0].negative}};
  s["axes"] = a.axes;
  Axes written_axes = axes;
  written_axes.kept = written;
  write_results(c, folder, nullptr, labels, ws->alpha, ws->eigval, written_axes, axes, team, s,
                extras);
  return STATUS_OK;
}

}  // namespace pcoa::batch
