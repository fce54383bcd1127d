#include "textio/streams.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "textio/ending.hpp"

namespace pcoa {

namespace {

constexpr std::size_t IN_BUFFER = 1 << 16;
constexpr std::size_t OUT_BUFFER = 1 << 16;

enum class Access { none, read_write, read_only, write_only };

// The flags that open a file with an access.
int open_flags(Access access) {
  switch (access) {
    case Access::read_write: return O_RDWR;
    case Access::write_only: return O_WRONLY;
    default: return O_RDONLY;
  }
}

int open_as(const char* path, Access access, int extra = 0) {
  return ::open(path, open_flags(access) | O_CLOEXEC | extra, 0666);
}

// Input and output buffers are fixed, one for each stream number that the
// program reads or writes.
struct InBuffer {
  unsigned char data[IN_BUFFER];
};

struct OutBuffer {
  char data[OUT_BUFFER];
  // Bytes of whole lines; the signal handlers write out exactly these.
  std::atomic<std::size_t> committed{0};
};

struct Entry {
  int fd = -1;  // -1: not connected
  char name[NAME_LENGTH + 1] = {};
  int name_length = 0;
  bool named = false;
  Access access = Access::none;
  bool end_of_input = false;
  // A regular file: a write to it never blocks and a partial line at its
  // end can be cut off.  A pipe (or socket) is written a few whole lines at
  // a time (write_lines).
  bool regular = false;
  bool pipe = false;
  bool created = false;            // a new file of this run
  bool remove_unfinished = false;  // removed by every ending before its closing
  InBuffer* in = nullptr;
  OutBuffer* out = nullptr;
};

Entry table[MAX_UNIT + 1];
InBuffer in_buffers[3];
OutBuffer out_buffers[3];

// Last transfer, for the failure report.
int last_unit = UNIT_CONSOLE_IN;
bool last_reading = true;
bool list_marker = false;

// Nesting depth of block_signals(true).
int signal_block_depth = 0;

// The bytes a write of the main flow is handing to a stream.  A signal
// handler that runs meanwhile leaves them alone: it cannot know how many
// of them have gone through (see emergency_close).
struct InFlight {
  std::atomic<int> unit{-1};  // -1: no write under way
  off_t base = -1;            // the file's offset before it, for a regular file
  const char* data = nullptr;
  std::size_t length = 0;
};
InFlight flight;

InBuffer* in_buffer_for(int unit) {
  switch (unit) {
    case UNIT_RAW_DATA: return &in_buffers[0];
    case UNIT_SQUARE_MATRIX: return &in_buffers[1];
    case UNIT_CONSOLE_IN: return &in_buffers[2];
    default: return nullptr;
  }
}

OutBuffer* out_buffer_for(int unit) {
  switch (unit) {
    case UNIT_CONSOLE_OUT: return &out_buffers[0];
    case UNIT_RESULTS: return &out_buffers[1];
    case UNIT_COORDINATES: return &out_buffers[2];
    default: return nullptr;
  }
}

void reset(Entry& e) {
  e.fd = -1;
  e.name_length = 0;
  e.name[0] = '\0';
  e.named = false;
  e.access = Access::none;
  e.end_of_input = false;
  e.regular = false;
  e.pipe = false;
  e.created = false;
  e.remove_unfinished = false;
  stream_detail::cursors[&e - table] = stream_detail::Cursor{};
  if (e.out != nullptr) e.out->committed.store(0, std::memory_order_relaxed);
}

// Writes all of [data, data + length) to fd; returns 0 or an error number.
// On a short write to a regular file, the file is cut back to its last whole
// line, so that no partial line stays behind.  An interrupted write is taken
// up again only for a signal whose handler returns; the signals that end
// the run never return to it.
int write_all(int fd, const char* data, std::size_t length) noexcept {
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(fd, data + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      if (done > 0) {
        off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (end >= 0) {
          std::size_t keep = done;
          while (keep > 0 && data[keep - 1] != '\n') --keep;
          if (::ftruncate(fd, end - static_cast<off_t>(done - keep)) == 0) {
            ::lseek(fd, end - static_cast<off_t>(done - keep), SEEK_SET);
          }
        }
      }
      return err;
    }
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// How long a signal handler waits for a pipe or terminal to take more.
constexpr int HANDLER_WAIT_MS = 100;

// Writes [data, data + length) in pieces of whole lines of at most PIPE_BUF
// bytes each (a longer line in pieces of its own), so that on a pipe every
// piece arrives whole or not at all: a run ended while such a write waits
// leaves no partial line.  With wait_ms >= 0 (a signal handler, on anything
// but a regular file) a piece is written only once the descriptor takes it
// within wait_ms; otherwise the rest is dropped and EAGAIN returned, so that
// a console nobody reads cannot hold the ending up.
int write_lines(int fd, const char* data, std::size_t length, int wait_ms) noexcept {
  std::size_t done = 0;
  while (done < length) {
    std::size_t piece = length - done;
    if (piece > PIPE_BUF) {
      piece = PIPE_BUF;
      while (piece > 0 && data[done + piece - 1] != '\n') --piece;
      if (piece == 0) piece = PIPE_BUF;
    }
    if (wait_ms >= 0) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, wait_ms) != 1 || (p.revents & POLLOUT) == 0) return EAGAIN;
    }
    int err = write_all(fd, data + done, piece);
    if (err != 0) return err;
    done += piece;
  }
  return 0;
}

// The main flow's writes of a stream's bytes, marked in flight.
void begin_flight(int unit, const Entry& e, const char* data, std::size_t length) {
  flight.base = e.regular ? ::lseek(e.fd, 0, SEEK_CUR) : -1;
  flight.data = data;
  flight.length = length;
  std::atomic_signal_fence(std::memory_order_release);
  flight.unit.store(unit, std::memory_order_relaxed);
}

void end_flight() {
  std::atomic_signal_fence(std::memory_order_release);
  flight.unit.store(-1, std::memory_order_relaxed);
}

int write_stream(const Entry& e, const char* data, std::size_t length) {
  return e.pipe ? write_lines(e.fd, data, length, -1) : write_all(e.fd, data, length);
}

// Writes out the whole lines of a stream's buffer; returns an error number.
int flush_entry(Entry& e) {
  if (e.out == nullptr || e.fd < 0) return 0;
  std::size_t n = e.out->committed.load(std::memory_order_relaxed);
  if (n == 0) return 0;
  begin_flight(static_cast<int>(&e - table), e, e.out->data, n);
  int err = write_stream(e, e.out->data, n);
  e.out->committed.store(0, std::memory_order_relaxed);
  end_flight();
  return err;
}

void fail_write(int unit, int err) {
  last_unit = unit;
  last_reading = false;
  fail_system("write", err);
}

// The table's entry of a stream number.  Every number the program reads or
// writes is fixed at build time and connected before its first transfer.
Entry& entry(int unit) { return table[unit]; }

// Switches a stream that was created write-only to reading, as a first read
// of a missing input file does: the file is opened again, read-only.
void reopen_for_reading(Entry& e) {
  off_t pos = ::lseek(e.fd, 0, SEEK_CUR);
  int fd = open_as(e.name, Access::read_only);
  if (fd < 0) fail("read start", "can't read file");
  if (pos > 0) ::lseek(fd, pos, SEEK_SET);
  block_signals(true);
  ::close(e.fd);
  e.fd = fd;
  block_signals(false);
  e.access = Access::read_only;
}

// Fills the input buffer; false at the end of the stream.
bool refill(Entry& e, stream_detail::Cursor& c) {
  for (;;) {
    ssize_t n = ::read(e.fd, e.in->data, IN_BUFFER);
    if (n > 0) {
      c.begin = e.in->data;
      c.next = e.in->data;
      c.end = e.in->data + n;
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    fail_system("list in", errno);
  }
}

int raw_char(Entry& e, stream_detail::Cursor& c) {
  if (c.next == c.end && !refill(e, c)) return END_OF_STREAM;
  return *c.next++;
}

// Trims trailing blanks; the result is the stored name of an opening.
void store_name(Entry& e, const FileName& name) {
  std::string_view t = trimmed(name);
  std::memcpy(e.name, t.data(), t.size());
  e.name[t.size()] = '\0';
  e.name_length = static_cast<int>(t.size());
  e.named = true;
}

void connect(int unit, int fd, Access access) {
  Entry& e = table[unit];
  e.in = in_buffer_for(unit);
  e.out = out_buffer_for(unit);
  reset(e);
  e.access = access;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    e.regular = S_ISREG(st.st_mode);
    e.pipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  }
  block_signals(true);
  e.fd = fd;
  block_signals(false);
}

}  // namespace

FileName blank_name() {
  FileName n;
  n.fill(' ');
  return n;
}

FileName make_name(std::string_view text) {
  FileName n = blank_name();
  std::size_t k = text.size() < n.size() ? text.size() : n.size();
  std::memcpy(n.data(), text.data(), k);
  return n;
}

std::string_view trimmed(const FileName& name) {
  std::size_t k = name.size();
  while (k > 0 && name[k - 1] == ' ') --k;
  return {name.data(), k};
}

void connect_console() {
  connect(UNIT_ERROR, STDERR_FILENO, Access::write_only);
  connect(UNIT_CONSOLE_IN, STDIN_FILENO, Access::read_only);
  connect(UNIT_CONSOLE_OUT, STDOUT_FILENO, Access::write_only);
  for (int u : {UNIT_ERROR, UNIT_CONSOLE_IN, UNIT_CONSOLE_OUT}) table[u].named = false;
}

void note_opening(int unit, std::string_view name) {
  last_unit = unit;
  Entry& e = table[unit];
  std::size_t k = name.size() < NAME_LENGTH ? name.size() : NAME_LENGTH;
  if (e.fd < 0) {
    std::memcpy(e.name, name.data(), k);
    e.name[k] = '\0';
    e.name_length = static_cast<int>(k);
    e.named = true;
  }
}

namespace {

// The common start of both openings: the trimmed name becomes the path, and
// the stream being opened the one a failure report names.
struct Path {
  char text[NAME_LENGTH + 1];
};

Path opening_path(int unit, const FileName& name) {
  std::string_view t = trimmed(name);
  note_opening(unit, t);
  if (t.empty()) fail("open", "null file name");
  Path path;
  std::memcpy(path.text, t.data(), t.size());
  path.text[t.size()] = '\0';
  return path;
}

}  // namespace

void open_new(int unit, const FileName& name) {
  const Path path = opening_path(unit, name);
  // One exclusive creation: an existing name, a dangling link included, is
  // never written through.
  int fd = open_as(path.text, Access::read_write, O_CREAT | O_EXCL);
  if (fd < 0) {
    if (errno == EEXIST) fail("open", "'new' file exists");
    fail_system("open", errno);
  }
  connect(unit, fd, Access::read_write);
  store_name(table[unit], name);
  table[unit].created = true;
}

void connect_output(int unit, int fd, const FileName& name) {
  connect(unit, fd, Access::write_only);
  store_name(table[unit], name);
}

void remove_if_unfinished(int unit) {
  Entry& e = table[unit];
  if (e.fd >= 0 && e.created) e.remove_unfinished = true;
}

void open_existing_or_new(int unit, const FileName& name) {
  const Path path = opening_path(unit, name);
  // An existing input is only ever read: a pipe or a device opened so is
  // not its own writer, and sees the end of its data.
  Access access = Access::read_only;
  int fd = open_as(path.text, access);
  if (fd < 0) {
    int err = errno;
    access = Access::write_only;
    fd = open_as(path.text, access, O_CREAT | O_EXCL);
    // Something of that name exists: report why it could not be read.
    if (fd < 0 && errno != EEXIST) err = errno;
    if (fd < 0) fail_system("open", err);
  }
  connect(unit, fd, access);
  store_name(table[unit], name);
}

void inquire_name(int unit, FileName& name) {
  const Entry& e = table[unit];
  if (e.fd < 0 || !e.named) return;
  name = make_name({e.name, static_cast<std::size_t>(e.name_length)});
}

void close_unit(int unit) {
  Entry& e = table[unit];
  if (e.fd < 0) return;
  int err = flush_entry(e);
  if (err != 0) fail_write(unit, err);
  block_signals(true);
  int fd = e.fd;
  e.fd = -1;
  int rc = ::close(fd);
  int cerr = errno;
  if (rc != 0 && cerr != EINTR && e.remove_unfinished) ::unlink(e.name);
  block_signals(false);
  if (rc != 0 && cerr != EINTR) {
    // The report names the stream, so its entry stays until the end.
    last_unit = unit;
    e.remove_unfinished = false;
    fail_system("close", cerr);
  }
  reset(e);
}

void begin_read(int unit) {
  Entry& e = entry(unit);
  last_unit = unit;
  last_reading = true;
  list_marker = true;
  if (unit == UNIT_CONSOLE_IN) flush_console();
  if (e.end_of_input) fail("read start", "end of file");
  if (e.access == Access::write_only) reopen_for_reading(e);
}

namespace stream_detail {

Cursor cursors[MAX_UNIT + 1];

int next_char_slow(int unit) {
  Entry& e = table[unit];
  Cursor& cur = cursors[unit];
  if (cur.pushed) {
    cur.pushed = false;
    return cur.last;
  }
  if (e.end_of_input) return cur.last = END_OF_STREAM;
  int c = raw_char(e, cur);
  if (c == '\r') {
    int n = raw_char(e, cur);
    if (n == '\n') {
      c = '\n';
    } else if (n != END_OF_STREAM) {
      --cur.next;  // the character after a lone carriage return stays
    }
  }
  if (c == END_OF_STREAM) e.end_of_input = true;
  return cur.last = c;
}

}  // namespace stream_detail

bool end_reached(int unit) { return table[unit].end_of_input; }

void begin_write(int unit) {
  last_unit = unit;
  last_reading = false;
}

void put_line(int unit, const char* text, std::size_t length) {
  Entry& e = entry(unit);
  OutBuffer& b = *e.out;
  std::size_t used = b.committed.load(std::memory_order_relaxed);
  if (used + length + 1 > OUT_BUFFER) {
    int err = flush_entry(e);
    if (err != 0) fail_write(unit, err);
    used = 0;
    if (length + 1 > OUT_BUFFER) {
      // A line longer than the buffer goes out on its own.
      begin_flight(unit, e, text, length + 1);
      err = write_stream(e, text, length);
      if (err == 0) err = write_stream(e, "\n", 1);
      end_flight();
      if (err != 0) fail_write(unit, err);
      return;
    }
  }
  std::memcpy(b.data + used, text, length);
  b.data[used + length] = '\n';
  std::atomic_signal_fence(std::memory_order_release);
  b.committed.store(used + length + 1, std::memory_order_relaxed);
}

void flush_console() {
  int err = flush_entry(table[UNIT_CONSOLE_OUT]);
  if (err != 0) fail_write(UNIT_CONSOLE_OUT, err);
}

void set_list_marker(bool on) { list_marker = on; }

namespace {

CloseError close_error(int unit, int err, const char* place) {
  CloseError c;
  c.unit = unit;
  c.error = err;
  c.place = place;
  c.named = table[unit].named;
  std::memcpy(c.name, table[unit].name, sizeof c.name);
  return c;
}

}  // namespace

CloseError flush_console_quietly() {
  CloseError first;
  int err = flush_entry(table[UNIT_CONSOLE_OUT]);
  if (err != 0) first = close_error(UNIT_CONSOLE_OUT, err, "write");
  return first;
}

CloseError close_all() {
  CloseError first;
  for (int unit = 1; unit <= MAX_UNIT; ++unit) {
    Entry& e = table[unit];
    if (e.fd < 0) continue;
    int err = flush_entry(e);
    if (err != 0 && first.unit < 0) first = close_error(unit, err, "write");
    if (unit == UNIT_CONSOLE_IN || unit == UNIT_CONSOLE_OUT) continue;
    block_signals(true);
    int fd = e.fd;
    e.fd = -1;
    int rc = ::close(fd);
    int cerr = errno;
    // Still open at the end of the run: it was never finished.
    if (e.remove_unfinished) ::unlink(e.name);
    block_signals(false);
    if (rc != 0 && cerr != EINTR && first.unit < 0) first = close_error(unit, cerr, "close");
    reset(e);
  }
  return first;
}

TransferState transfer_state() {
  const Entry& e = table[last_unit];
  return {last_unit,
          last_reading,
          list_marker,
          {e.name, static_cast<std::size_t>(e.name_length)},
          e.named};
}

namespace {

// Cuts a file of this run that a write of the main flow was filling back to
// the last line end among the bytes that reached it.
void cut_back_in_flight(const Entry& e) noexcept {
  if (!e.regular || !e.created || flight.base < 0) return;
  off_t end = ::lseek(e.fd, 0, SEEK_CUR);
  if (end < flight.base) return;
  std::size_t written = static_cast<std::size_t>(end - flight.base);
  if (written >= flight.length) return;
  std::size_t keep = written;
  while (keep > 0 && flight.data[keep - 1] != '\n') --keep;
  if (keep < written) ::ftruncate(e.fd, flight.base + static_cast<off_t>(keep));
}

}  // namespace

void emergency_close(std::string_view line) noexcept {
  const int flying = flight.unit.load(std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_acquire);
  // Console output first, so that its lines precede the signal's line.
  int order[MAX_UNIT + 1];
  int k = 0;
  order[k++] = UNIT_CONSOLE_OUT;
  for (int unit = 1; unit <= MAX_UNIT; ++unit) {
    if (unit != UNIT_CONSOLE_OUT) order[k++] = unit;
  }
  for (int i = 0; i < k; ++i) {
    Entry& e = table[order[i]];
    if (e.fd < 0) continue;
    if (order[i] == flying) {
      // The line being written is not completed, nor written twice.
      cut_back_in_flight(e);
    } else if (e.out != nullptr) {
      std::size_t n = e.out->committed.load(std::memory_order_relaxed);
      std::atomic_signal_fence(std::memory_order_acquire);
      if (n > 0) {
        if (e.regular) {
          write_all(e.fd, e.out->data, n);
        } else {
          write_lines(e.fd, e.out->data, n, HANDLER_WAIT_MS);
        }
      }
    }
    if (e.out != nullptr) e.out->committed.store(0, std::memory_order_relaxed);
    if (order[i] != UNIT_CONSOLE_IN && order[i] != UNIT_CONSOLE_OUT) {
      ::close(e.fd);
      e.fd = -1;
      if (e.remove_unfinished) ::unlink(e.name);
    }
  }
  const Entry& err = table[UNIT_ERROR];
  if (err.regular) {
    write_all(STDERR_FILENO, line.data(), line.size());
  } else {
    write_lines(STDERR_FILENO, line.data(), line.size(), HANDLER_WAIT_MS);
  }
}

void block_signals(bool on) noexcept {
  // Nested uses block once and unblock when the outermost one ends.
  if (on ? signal_block_depth++ > 0 : --signal_block_depth > 0) return;
  sigset_t set;
  sigemptyset(&set);
  for (int sig : ENDING_SIGNALS) sigaddset(&set, sig);
  sigprocmask(on ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void reset_streams_for_testing() {
  signal_block_depth = 1;
  for (int unit = 0; unit <= MAX_UNIT; ++unit) {
    Entry& e = table[unit];
    bool console = unit == UNIT_ERROR || unit == UNIT_CONSOLE_IN || unit == UNIT_CONSOLE_OUT;
    if (e.fd >= 0 && !console) ::close(e.fd);
    reset(e);
  }
  last_unit = UNIT_CONSOLE_IN;
  last_reading = true;
  list_marker = false;
  block_signals(false);
  connect_console();
}

}  // namespace pcoa
