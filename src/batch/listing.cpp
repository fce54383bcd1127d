/*
 * Connects the text layer's results unit to a file and shows the step of a run on a terminal line.
 * A ListingStream must exist before the listing is written, and finish() ends it with its errors
 * reported; the destructor only cleans up. While it lives the error stream may point to /dev/null,
 * so Progress writes through a descriptor of its own. The observers receive the analysis's
 * callbacks and pass the step on to Progress.
 */
#include "batch/listing.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "batch/failure.hpp"
#include "textio/ending.hpp"
#include "textio/streams.hpp"
#include "textio/writer.hpp"

namespace pcoa::batch {

namespace {

// The text layer ends the process on a failure unless a hook takes the end
// back; here it becomes a Failure like any other.
[[noreturn]] void listing_failed(const RunEnd& end) {
  throw Failure{STATUS_INPUT, "the listing could not be made: " + std::string(end.place) + ": " +
                                  std::string(end.message) + "; nothing was written"};
}

// Resumes after short writes and interrupts; on another error the rest is dropped, as a lost
// progress line need not stop a run.
void write_text(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

}  // namespace

ListingStream::ListingStream(int fd, bool sync) : fd_(fd), sync_(sync) {
  // Set before the unit is connected, so that a failure while connecting is also thrown.
  set_run_end_hook_for_testing(listing_failed);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  saved_error_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  // Redirected only when a copy was saved, since the error stream could not be restored otherwise.
  if (null >= 0 && saved_error_ >= 0) ::dup2(null, STDERR_FILENO);
  if (null >= 0) ::close(null);
  // The unit gets a duplicate, so fd_ is still open for fsync after the unit is closed.
  const int stream = ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
  if (stream < 0) {
    fail(STATUS_INPUT, std::string("the listing could not be made: ") + std::strerror(errno) +
                           "; nothing was written");
  }
  connect_output(UNIT_RESULTS, stream, make_name("listing.txt"));
  open_ = true;
}

ListingStream::~ListingStream() {
  if (open_) {
    // An exception leaving a destructor would end the process, so a failed close is swallowed
    // here.
    try {
      close_unit(UNIT_RESULTS);
    } catch (...) {
    }
  }
  if (fd_ >= 0) ::close(fd_);
  if (saved_error_ >= 0) {
    ::dup2(saved_error_, STDERR_FILENO);
    ::close(saved_error_);
  }
}

int ListingStream::unit() const { return UNIT_RESULTS; }

void ListingStream::finish() {
  // Cleared first: if closing the unit throws, the destructor does not try it again.
  open_ = false;
  close_unit(UNIT_RESULTS);
  // EINVAL means that the descriptor cannot be synced at all, which counts as success.
  const bool synced = !sync_ || ::fsync(fd_) == 0 || errno == EINVAL;
  // Saved because close may change errno.
  const int err = errno;
  ::close(fd_);
  fd_ = -1;
  if (!synced) {
    fail(STATUS_INPUT, std::string("the listing could not be written: ") + std::strerror(err));
  }
}

void Progress::show(const char* step, int pass) const {
  if (!on_) return;
  char line[160];
  int n = pass > 0
              ? std::snprintf(line, sizeof line, "\rpcoa-batch: pass %d: %s...\033[K", pass, step)
              : std::snprintf(line, sizeof line, "\rpcoa-batch: %s...\033[K", step);
  // snprintf returns the length it wanted, so a cut line is capped at the 159 characters stored.
  if (n > 0) write_text(fd_, line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
  shown_ = true;
}

void Progress::clear() const {
  if (on_ && shown_) write_text(fd_, "\r\033[K", 4);
  shown_ = false;
}

Progress::~Progress() {
  clear();
  if (fd_ >= 0) ::close(fd_);
}

void ProgressOnly::pass_begins(int pass) {
  // Kept because the later callbacks are not told the pass.
  pass_ = pass;
  progress_.show("centring", pass);
}

void ProgressOnly::trace(double /*trace*/) { progress_.show("decomposition", pass_); }

void ProgressOnly::special_matrix_begins() { progress_.show("the Special matrix", pass_); }

void BatchListing::pass_begins(int pass) {
  pass_ = pass;
  Listing::pass_begins(pass);
  progress_.show("centring", pass);
}

void BatchListing::trace(double trace) {
  Listing::trace(trace);
  progress_.show("decomposition", pass_);
}

void BatchListing::special_matrix_begins() {
  Listing::special_matrix_begins();
  progress_.show("the Special matrix", pass_);
}

// Left empty so that the base class's version does not run.
void BatchListing::pass_ends(int /*pass*/) {}

void BatchListing::note(std::string_view text) {
  constexpr std::size_t WIDTH = 72;
  empty_line(unit_);
  std::string line = "Note:";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    // The 5 characters of the opening word and a space leave room for a word of 66. Longer words
    // are never split.
    if (line.size() + 1 + word.size() > WIDTH) {
      list_write(unit_, {std::string_view(line)});
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    at = end + 1;
  }
  if (!line.empty()) list_write(unit_, {std::string_view(line)});
  empty_line(unit_);
}

}  // namespace pcoa::batch
