#include "batch/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "batch/failure.hpp"
#include "batch/table.hpp"
#include "platform/signals.hpp"

namespace pcoa::batch {

namespace {

// Text goes to a file in writes of about this many bytes.
constexpr std::size_t BLOCK = std::size_t{1} << 20;

std::string why(int err) { return std::strerror(err); }

bool result_file(std::string_view name) {
  return std::find(RESULT_FILES.begin(), RESULT_FILES.end(), name) != RESULT_FILES.end();
}

// Removes a folder of results at name in folder: the result files it holds,
// then the folder.  Returns whether the folder is gone.
bool remove_results(int folder, const std::string& name) {
  int dir = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0) {
    for (std::string_view file : RESULT_FILES) ::unlinkat(dir, std::string(file).c_str(), 0);
    ::close(dir);
  }
  return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
}

// The first entry of the folder that is not a result file, or "".
std::string foreign_entry(int folder, const std::string& name) {
  int dir = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return "(it cannot be opened: " + why(errno) + ")";
  DIR* d = ::fdopendir(dir);
  if (d == nullptr) {
    ::close(dir);
    return "(it cannot be read)";
  }
  std::string found;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    struct stat st {};
    if (!result_file(entry) || ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      found = std::string(entry);
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Removes the hidden folders of results in folder that runs which no longer
// exist left behind: the process is gone and nobody holds the folder's
// lock (a process of the same id in another namespace, or a live one that
// took a dead run's id, leaves it alone); a folder that holds anything but
// result files stays.
void remove_leftovers(int folder) {
  // A description of its own, so that the reading moves no offset of
  // folder's.
  const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return;
  DIR* d = ::fdopendir(own);
  if (d == nullptr) {
    ::close(own);
    return;
  }
  std::vector<std::string> leftovers;
  while (const dirent* e = ::readdir(d)) {
    const pid_t owner = partial_owner(e->d_name);
    if (owner == 0 || owner == ::getpid() || !process_gone(owner)) continue;
    struct stat st {};
    if (::fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      leftovers.emplace_back(e->d_name);
    }
  }
  ::closedir(d);
  for (const std::string& name : leftovers) {
    int dir = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) continue;
    if (::flock(dir, LOCK_EX | LOCK_NB) == 0 && foreign_entry(folder, name).empty()) {
      for (std::string_view file : RESULT_FILES) ::unlinkat(dir, std::string(file).c_str(), 0);
      ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
    ::close(dir);
  }
}

}  // namespace

OutputFolder::OutputFolder(const std::string& given, bool replace)
    : given_(given), replace_(replace) {
  if (int err = place_.open(given); err != 0) {
    const std::string& parent = place_.parent();
    switch (err) {
      case ENOENT:
        fail(STATUS_INPUT, given + ": the folder " + parent +
                               " that should hold it does not exist; make it first");
      case ENOTDIR:
        fail(STATUS_INPUT, given + ": " + parent +
                               " is not a folder, so nothing can be made in it; give a path "
                               "whose folders exist");
      case ENAMETOOLONG:
        fail(STATUS_INPUT, given + ": the name " + place_.name() + " is longer than a name in " +
                               parent + " can be; choose a shorter name");
      default:
        fail(STATUS_INPUT, given + ": the folder " + parent +
                               " that should hold it cannot be opened: " + why(err));
    }
  }
  const std::string& name = place_.name();
  const Occupant there =
      name.empty() || name == "." || name == ".." ? Occupant::other : place_.occupant();
  if (there != Occupant::none) {
    if (!replace) {
      fail(STATUS_INPUT, given +
                             ": exists already; pcoa-batch never writes over it: choose a new "
                             "name, or give --replace to put the new results in its place");
    }
    if (there != Occupant::folder) {
      fail(STATUS_INPUT, given +
                             ": is not a folder; --replace puts new results only in the place "
                             "of a folder of results");
    }
    if (std::string other = foreign_entry(place_.folder(), name); !other.empty()) {
      fail(STATUS_INPUT, given + ": holds " + other +
                             ", which pcoa-batch did not write; --replace replaces only a "
                             "folder of results, so move it away or choose a new name");
    }
  }
  remove_leftovers(place_.folder());
  const int folder = place_.folder();
  const char* hidden = place_.hidden().c_str();
  if (::mkdirat(folder, hidden, 0777) != 0) {
    const int err = errno;
    fail(STATUS_INPUT, err == EACCES || err == EPERM || err == EROFS
                           ? given + ": cannot be made in " + place_.parent() + ": " + why(err) +
                                 "; choose a folder you may write in"
                           : given + ": cannot be made: " + why(err));
  }
  into_ = ::openat(folder, hidden, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (into_ < 0) {
    const int err = errno;
    ::unlinkat(folder, hidden, AT_REMOVEDIR);
    fail(STATUS_INPUT, given + ": cannot be made: " + why(err));
  }
  // The lock tells later runs that this one still holds the folder.
  ::flock(into_, LOCK_EX | LOCK_NB);
}

OutputFolder::~OutputFolder() {
  if (!placed_) discard();
  if (into_ >= 0) ::close(into_);
}

void OutputFolder::discard() {
  if (into_ < 0) return;
  for (std::string_view file : RESULT_FILES) ::unlinkat(into_, std::string(file).c_str(), 0);
  ::unlinkat(place_.folder(), place_.hidden().c_str(), AT_REMOVEDIR);
}

std::string OutputFolder::kept() const {
  return replace_ && place_.occupant() != Occupant::none ? "; the old results are kept as they were"
                                                         : "; nothing was written";
}

std::string OutputFolder::not_made() const {
  return replace_ && place_.occupant() != Occupant::none ? "; the old results are kept as they were"
                                                         : "; " + given_ + " was not made";
}

void OutputFolder::put() {
  if (ending_signal_seen().load()) fail(STATUS_INTERRUPTED, "interrupted" + kept());
  if (replace_) ::fsync(into_);
  bool old_at_hidden = false;
  if (int err = place_.put(replace_, true, old_at_hidden); err != 0) {
    if (err == EEXIST || err == ENOTEMPTY) {
      fail(STATUS_INPUT, given_ + ": appeared while the run went on; nothing was written over it");
    }
    fail(STATUS_INPUT, given_ + ": cannot put the results in place: " + why(err) + kept());
  }
  placed_ = true;
  // The old results, now under the hidden name, go; only result files are
  // removed, so a file put there meanwhile keeps the folder.
  if (old_at_hidden) remove_results(place_.folder(), place_.hidden());
  if (replace_) place_.sync_folder();
}

int OutputFolder::create(const std::string& name) const {
  const int fd = ::openat(into_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail(STATUS_INPUT, given_ + "/" + name + ": cannot create: " + why(errno) + kept());
  return fd;
}

ResultFile::ResultFile(const OutputFolder& folder, std::string name)
    : folder_(folder), name_(std::move(name)), fd_(folder.create(name_)) {}

ResultFile::~ResultFile() {
  if (fd_ >= 0) ::close(fd_);
}

void ResultFile::add(std::string_view text) {
  buffer_ += text;
  if (buffer_.size() >= BLOCK) flush();
}

void ResultFile::flush() {
  const int err = write_all(fd_, buffer_, &ending_signal_seen());
  std::string().swap(buffer_);
  if (ending_signal_seen().load()) fail(STATUS_INTERRUPTED, "interrupted" + folder_.kept());
  if (err != 0) {
    fail(STATUS_INPUT, folder_.given() + "/" + name_ + ": write failed: " + why(err) +
                           folder_.kept() + "; make room and run again");
  }
}

void ResultFile::finish() {
  flush();
  int err = 0;
  // The old results go only once the new ones are on the disk.
  if (folder_.replace() && ::fsync(fd_) != 0 && errno != EINVAL) err = errno;
  if (::close(fd_) != 0 && err == 0 && errno != EINTR) err = errno;
  fd_ = -1;
  if (err != 0) {
    fail(STATUS_INPUT, folder_.given() + "/" + name_ + ": write failed: " + why(err) +
                           folder_.kept() + "; make room and run again");
  }
}

StandardOutput::StandardOutput(bool others_to_finish) : others_(others_to_finish) {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0) return;
  regular_ = S_ISREG(st.st_mode);
  pipe_ = S_ISFIFO(st.st_mode);
  // Where the text begins: the end of a file opened for appending, since
  // every write goes there whatever the offset says.
  if (regular_) {
    const bool appending = (::fcntl(STDOUT_FILENO, F_GETFL) & O_APPEND) != 0;
    start_ = appending ? st.st_size : ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  }
}

void StandardOutput::add(std::string_view lines) {
  // Pieces of whole lines: on a pipe of at most PIPE_BUF bytes, which a
  // write hands over whole or not at all, or one longer line alone.
  const std::size_t most = pipe_ ? PIPE_BUF : BLOCK;
  while (!lines.empty() && !gone_) {
    std::size_t end = 0;
    while (end < lines.size()) {
      std::size_t next = lines.find('\n', end);
      next = next == std::string_view::npos ? lines.size() : next + 1;
      if (end > 0 && next > most) break;
      end = next;
      if (end >= most) break;
    }
    write_piece(lines.substr(0, end));
    lines.remove_prefix(end);
  }
}

namespace {

// Waits until a pipe can take size bytes without blocking, so that a write
// of a line longer than PIPE_BUF cannot stop in the middle of it; the pipe
// is made larger where it is too small.  The bytes queued do not tell the
// room: each write may leave the rest of a page unused, so only an empty
// pipe is known to hold its whole capacity.  Returns at once where the room
// cannot be known, and when the reader has gone (the write then fails) or
// an ending signal came (nothing of the line is then written).
void wait_for_room(std::size_t size) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Two pages more: the pages being read and being filled hold less.
  const std::size_t room = size + 2 * page;
  int capacity = ::fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
  if (capacity > 0 && static_cast<std::size_t>(capacity) < room && room < (1u << 30)) {
    const int grown = ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(room));
    if (grown > 0) capacity = grown;
  }
  if (capacity <= 0 || static_cast<std::size_t>(capacity) < room) return;
  for (;;) {
    int queued = 0;
    if (::ioctl(STDOUT_FILENO, FIONREAD, &queued) != 0 || queued < 0) return;
    if (queued == 0) return;
    if (ending_signal_seen().load()) return;
    // No events asked for: only a reader that has gone is reported.  A
    // reader empties the pipe within microseconds, so the wait is short.
    pollfd p{STDOUT_FILENO, 0, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP)) != 0) return;
    const timespec pause{0, 50'000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

void StandardOutput::write_piece(std::string_view piece) {
  if (pipe_ && piece.size() > PIPE_BUF) wait_for_room(piece.size());
  std::size_t done = 0;
  const int err = ending_signal_seen().load()
                      ? EINTR
                      : write_all(STDOUT_FILENO, piece, &ending_signal_seen(), &done);
  written_ += done;
  if (err == 0) return;
  if (err == EPIPE) {
    if (!others_) end_as_closed_pipe();
    gone_ = true;
    return;
  }
  if (regular_ && start_ >= 0) {
    // Cut a regular file back to the last whole line written.
    std::size_t keep = written_ - done;
    std::size_t in_piece = done;
    while (in_piece > 0 && piece[in_piece - 1] != '\n') --in_piece;
    keep += in_piece;
    if (::ftruncate(STDOUT_FILENO, static_cast<off_t>(start_) + static_cast<off_t>(keep)) == 0) {
      ::lseek(STDOUT_FILENO, static_cast<off_t>(start_) + static_cast<off_t>(keep), SEEK_SET);
    }
  }
  if (err == EINTR) fail(STATUS_INTERRUPTED, "interrupted while writing to standard output");
  fail(STATUS_INPUT, "standard output: write failed: " + why(err));
}

std::string read_file(const std::string& name, const std::atomic<bool>& interrupt) {
  int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(STATUS_INPUT, name + ": cannot open: " + why(errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    fail(STATUS_INPUT, name + ": is a folder; give a file");
  }
  std::string text;
  if (S_ISREG(st.st_mode) && st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (interrupt.load()) fail(STATUS_INTERRUPTED, "interrupted; nothing was written");
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(STATUS_INPUT, name + ": cannot read: " + why(errno));
    if (n == 0) break;
    check_text(name, text, std::string_view(buffer, static_cast<std::size_t>(n)));
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return text;
}

}  // namespace pcoa::batch
