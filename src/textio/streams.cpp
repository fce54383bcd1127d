#include "textio/streams.hpp"

#include <fcntl.h>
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
  bool written_last = false;
  bool end_of_input = false;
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
  e.written_last = false;
  e.end_of_input = false;
  stream_detail::cursors[&e - table] = stream_detail::Cursor{};
  if (e.out != nullptr) e.out->committed.store(0, std::memory_order_relaxed);
}

// Writes all of [data, data + length) to fd; returns 0 or an error number.
// On a short write to a regular file, the file is cut back to its last whole
// line, so that no partial line stays behind.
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

// Writes out the whole lines of a stream's buffer; returns an error number.
int flush_entry(Entry& e) {
  if (e.out == nullptr || e.fd < 0) return 0;
  std::size_t n = e.out->committed.load(std::memory_order_relaxed);
  if (n == 0) return 0;
  block_signals(true);
  int err = write_all(e.fd, e.out->data, n);
  e.out->committed.store(0, std::memory_order_relaxed);
  block_signals(false);
  return err;
}

void fail_write(int unit, int err) {
  last_unit = unit;
  last_reading = false;
  fail_system("write", err);
}

Entry& connected(int unit) {
  // Every stream number the program uses is fixed at build time, so an
  // unconnected one here is a fault of the program itself.
  return table[unit];
}

// Switches a stream that was created write-only to reading, as a first read
// of a missing input file does.
void reopen_for_reading(int unit, Entry& e) {
  off_t pos = ::lseek(e.fd, 0, SEEK_CUR);
  int fd = ::open(e.name, O_RDWR);
  Access access = Access::read_write;
  if (fd < 0) {
    fd = ::open(e.name, O_RDONLY);
    access = Access::read_only;
  }
  if (fd < 0) fail("read start", "can't read file");
  if (pos > 0) ::lseek(fd, pos, SEEK_SET);
  block_signals(true);
  ::close(e.fd);
  e.fd = fd;
  block_signals(false);
  e.access = access;
  e.written_last = false;
  (void)unit;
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
  e.written_last = access == Access::write_only;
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
  int fd = ::open(path.text, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) fail("open", "'new' file exists");
    fail_system("open", errno);
  }
  connect(unit, fd, Access::read_write);
  store_name(table[unit], name);
}

void open_existing_or_new(int unit, const FileName& name) {
  const Path path = opening_path(unit, name);
  Access access = Access::read_write;
  int fd = ::open(path.text, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    access = Access::read_only;
    fd = ::open(path.text, O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    int err = errno;
    access = Access::write_only;
    fd = ::open(path.text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
  block_signals(false);
  reset(e);
  if (rc != 0 && cerr != EINTR) {
    last_unit = unit;
    fail_system("close", cerr);
  }
}

void begin_read(int unit) {
  Entry& e = connected(unit);
  last_unit = unit;
  last_reading = true;
  list_marker = true;
  if (unit == UNIT_CONSOLE_IN) flush_console();
  if (e.end_of_input) fail("read start", "end of file");
  if (e.access == Access::write_only) reopen_for_reading(unit, e);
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
  table[unit].written_last = true;
}

void put_line(int unit, const char* text, std::size_t length) {
  Entry& e = connected(unit);
  OutBuffer& b = *e.out;
  std::size_t used = b.committed.load(std::memory_order_relaxed);
  if (used + length + 1 > OUT_BUFFER) {
    int err = flush_entry(e);
    if (err != 0) fail_write(unit, err);
    used = 0;
    if (length + 1 > OUT_BUFFER) {
      // A line longer than the buffer goes out on its own.
      block_signals(true);
      err = write_all(e.fd, text, length);
      if (err == 0) err = write_all(e.fd, "\n", 1);
      block_signals(false);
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
    block_signals(false);
    if (rc != 0 && cerr != EINTR && first.unit < 0) first = close_error(unit, cerr, "close");
    reset(e);
  }
  return first;
}

TransferState transfer_state() {
  const Entry& e = table[last_unit];
  return {last_unit, last_reading, list_marker,
          {e.name, static_cast<std::size_t>(e.name_length)}, e.named};
}

void emergency_close() noexcept {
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
    if (e.out != nullptr) {
      std::size_t n = e.out->committed.load(std::memory_order_relaxed);
      std::atomic_signal_fence(std::memory_order_acquire);
      if (n > 0) write_all(e.fd, e.out->data, n);
      e.out->committed.store(0, std::memory_order_relaxed);
    }
    if (order[i] != UNIT_CONSOLE_IN && order[i] != UNIT_CONSOLE_OUT) {
      ::close(e.fd);
      e.fd = -1;
    }
  }
}

void block_signals(bool on) noexcept {
  // Nested uses block once and unblock when the outermost one ends.
  if (on ? signal_block_depth++ > 0 : --signal_block_depth > 0) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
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
