#include "batch/run.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <thread>

#include "batch/checks.hpp"
#include "batch/failure.hpp"
#include "batch/files.hpp"
#include "batch/listing.hpp"
#include "batch/outputs.hpp"
#include "core/workspace.hpp"
#include "data/similarity.hpp"
#include "platform/signals.hpp"
#include "run/codes.hpp"
#include "shared/analysis.hpp"
#include "shared/names.hpp"
#include "textio/writer.hpp"

#ifndef PCOA_VERSION
#define PCOA_VERSION "0"
#endif

namespace pcoa::batch {

namespace {

std::atomic<bool>& interrupted = ending_signal_seen();

void check_interrupt() {
  if (interrupted.load()) fail(STATUS_INTERRUPTED, "interrupted; nothing was written");
}

void note(const Config& c, const std::string& text) {
  if (!c.quiet) std::fprintf(stderr, "pcoa-batch: note: %s\n", text.c_str());
}

// The workspace for n objects, or a clear failure when the machine lacks
// the memory.
std::unique_ptr<Workspace> make_workspace(int n, int nvar) {
  const std::size_t bytes = Workspace::bytes(n, nvar, Workspace::leading_dimension(n));
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  char text[200];
  std::snprintf(text, sizeof text,
                "%d objects need %.0f MiB of memory (48 n^2 bytes), more than this machine has; "
                "analyse fewer objects or use a larger machine",
                n, mib);
  if (pages > 0 && page > 0 &&
      static_cast<double>(bytes) > static_cast<double>(pages) * static_cast<double>(page)) {
    fail(STATUS_INPUT, text);
  }
  try {
    return std::make_unique<Workspace>(n, nvar);
  } catch (const std::bad_alloc&) {
    std::snprintf(text, sizeof text,
                  "%d objects need %.0f MiB of memory (48 n^2 bytes), which could not be had; "
                  "free memory or analyse fewer objects",
                  n, mib);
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
    case DomainError::none: break;
  }
  return {};
}

}  // namespace

int run(const Config& c) {
  catch_ending_signals();
  if (c.to_stdout && c.stdout_closed) {
    fail(STATUS_INPUT, "standard output is closed; send it to a file or a pipe, or use -o DIR");
  }
  std::optional<OutputFolder> folder;
  if (!c.output.empty()) folder.emplace(c.output, c.replace);

  Progress progress(!c.quiet && ::isatty(STDERR_FILENO), ::dup(STDERR_FILENO));
  progress.show("reading");
  const std::string name = c.input == "-" ? std::string("(standard input)") : c.input;
  const unsigned cores = std::thread::hardware_concurrency();
  const int threads = c.threads > 0 ? c.threads : static_cast<int>(cores > 0 ? cores : 1);
  ReadOptions read = c.read;
  read.threads = threads;
  // The file's text goes once it is read: a large matrix's text is as large
  // as its table.
  Table table = read_table(name, read_file(c.input, interrupted), read);
  check_interrupt();

  std::vector<std::string> labels = c.read.raw ? check_raw(name, table, c.coefficient)
                                               : check_matrix(name, table, c.similarity, c.lower);
  const int n = table.rows;
  const int nvar = c.read.raw ? table.columns : 0;

  std::unique_ptr<Workspace> ws = make_workspace(n, c.read.raw ? nvar : n);
  ws->scratch.interrupt = &interrupted;
  try {
    ws->set_threads(threads);
  } catch (const std::system_error&) {
    // Without the threads the analysis runs on this one, with the same bits.
  }

  // The listing is made only for a folder of results.
  std::optional<ListingStream> listing;
  if (!c.output.empty()) listing.emplace();
  const int out = listing ? listing->unit() : -1;
  if (c.read.raw) {
    copy_from_rows(table.values.data(), n, nvar, ws->alpha);
    if (listing && c.intermediate) titled_matrix(out, "Raw data:", ws->alpha, n, nvar);
    const DomainCheck t = transform(ws->alpha, n, nvar, c.transform);
    if (!t) {
      const int i = t.row - 1;
      const int j = t.column > 0 ? t.column - 1 : 0;
      fail(STATUS_INPUT, at(name, table.line[static_cast<std::size_t>(i)], table.col_of(i, j),
                            domain_message(t.error, c)));
    }
    const DomainCheck d = distance(ws->alpha, ws->d, ws->colsum, ws->rowsum, n, nvar, c.coefficient,
                                   ws->scratch.team);
    if (!d) {
      const int i = d.row - 1;
      const int j = d.column > 0 ? d.column - 1 : 0;
      fail(STATUS_INPUT, at(name, table.line[static_cast<std::size_t>(i)],
                            d.column > 0 ? table.col_of(i, j) : 1, domain_message(d.error, c)));
    }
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
  const Outcome outcome =
      analyse_distances(*ws, n, c.method, c.intermediate && listing.has_value(), observer);
  const Analysis& a = outcome.analysis;
  progress.clear();
  if (a.status == Status::interrupted) check_interrupt();
  if (a.status != Status::done) {
    fail(STATUS_STOPPED,
         "the analysis stopped: " + std::string(a.status == Status::overflow
                                                    ? EIGENVALUES_OVERFLOW
                                                    : title_of(STATUSES, a.status)));
  }
  std::string listing_text = listing ? listing->finish() : std::string();
  listing.reset();
  check_interrupt();

  const Axes axes = axes_of(ws->eigval, n, a.axes, outcome.figures);
  std::string coordinates = coordinates_tsv(labels, ws->alpha, a.axes, threads);

  if (c.method == Method::none && a.pass[0].negative > 0) {
    note(c, std::to_string(a.pass[0].negative) +
                " negative eigenvalues were left uncorrected (the coordinates are those of the "
                "positive ones); --correction lingoes or cailliez corrects them");
  }
  if (a.complex) {
    note(c, "the largest eigenvalue of the Special matrix is complex (imaginary part " +
                shortest(a.imaginary) + "); the Cailliez correction may not be the one you want");
  }

  // The folder's texts are made, then written; coordinates.tsv moves in
  // there, and standard output takes it from where it is.
  FileTexts files;
  const std::string* shown = &coordinates;
  if (!c.output.empty()) {
    nlohmann::ordered_json s;
    s["program"] = "pcoa-batch";
    s["version"] = PCOA_VERSION;
    s["input"] = {{"file", c.input}, {"format", format}};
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
                    {"intermediate", c.intermediate}};
    s["passes"] = a.passes;
    const bool corrected = a.passes == 2;
    s["c1"] = corrected && c.method == Method::lingoes ? nlohmann::ordered_json(-a.lambda)
                                                       : nlohmann::ordered_json(nullptr);
    s["c2"] = corrected && c.method == Method::cailliez ? nlohmann::ordered_json(a.c2)
                                                        : nlohmann::ordered_json(nullptr);
    s["complex"] = a.complex;
    s["imaginary"] =
        a.complex ? nlohmann::ordered_json(a.imaginary) : nlohmann::ordered_json(nullptr);
    s["eigenvalues"] = {{"positive", axes.positive},
                        {"negative", axes.negative},
                        {"zero", axes.zero},
                        {"negative_before_correction", a.pass[0].negative}};
    s["axes"] = a.axes;
    files.reserve(5);
    files.emplace_back("listing.txt", std::move(listing_text));
    std::string ordination = ordination_txt(
        std::string_view(coordinates).substr(coordinates.find('\n') + 1), labels.size(), axes);
    files.emplace_back("coordinates.tsv", std::move(coordinates));
    shown = &files.back().second;
    files.emplace_back("eigenvalues.tsv", eigenvalues_tsv(axes));
    files.emplace_back("ordination.txt", std::move(ordination));
    files.emplace_back("summary.json", s.dump(2) + "\n");
    folder->write(files, interrupted);
  }
  if (c.to_stdout) write_stdout(*shown);
  return STATUS_OK;
}

}  // namespace pcoa::batch
