#include "batch/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "batch/failure.hpp"
#include "batch/table.hpp"
#include "platform/signals.hpp"

namespace pcoa::batch {

namespace {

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

}  // namespace

OutputFolder::OutputFolder(const std::string& given, bool replace)
    : given_(given), replace_(replace) {
  if (int err = place_.open(given); err != 0) {
    fail(STATUS_INPUT, err == ENOENT || err == ENOTDIR
                           ? given + ": the folder " + place_.parent() +
                                 " that should hold it does not exist; make it first"
                           : given + ": the folder " + place_.parent() +
                                 " that should hold it cannot be opened: " + why(err));
  }
  const Occupant there = place_.occupant();
  if (there == Occupant::none) return;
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
  if (std::string other = foreign_entry(place_.folder(), place_.name()); !other.empty()) {
    fail(STATUS_INPUT, given + ": holds " + other +
                           ", which pcoa-batch did not write; --replace replaces only a folder "
                           "of results, so move it away or choose a new name");
  }
}

void OutputFolder::write(const FileTexts& files, const std::atomic<bool>& interrupt) const {
  const int folder = place_.folder();
  const std::string& tmp = place_.hidden();
  const std::string dir = given_;
  const std::string kept = replace_ && place_.occupant() != Occupant::none
                               ? "; the old results are kept as they were"
                               : "; nothing was written";
  if (::mkdirat(folder, tmp.c_str(), 0777) != 0) {
    fail(STATUS_INPUT, dir + ": cannot make the folder beside it: " + why(errno));
  }
  int into = ::openat(folder, tmp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  auto give_up = [&](int status, const std::string& message) {
    if (into >= 0) ::close(into);
    remove_results(folder, tmp);
    fail(status, message);
  };
  if (into < 0) give_up(STATUS_INPUT, dir + ": cannot open the folder beside it: " + why(errno));
  for (const auto& [name, text] : files) {
    int fd = ::openat(into, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) give_up(STATUS_INPUT, dir + "/" + name + ": cannot create: " + why(errno) + kept);
    int err = write_all(fd, text, &interrupt);
    // The old results go only once the new ones are on the disk.
    if (err == 0 && replace_ && ::fsync(fd) != 0 && errno != EINVAL) err = errno;
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    if (interrupt.load()) give_up(STATUS_INTERRUPTED, "interrupted" + kept);
    if (err != 0) {
      give_up(STATUS_INPUT, dir + "/" + name + ": write failed: " + why(err) + kept +
                                "; make room and run again");
    }
  }
  if (replace_) ::fsync(into);
  ::close(into);
  into = -1;
  if (interrupt.load()) give_up(STATUS_INTERRUPTED, "interrupted" + kept);
  bool old_at_hidden = false;
  if (int err = place_.put(replace_, true, old_at_hidden); err != 0) {
    if (err == EEXIST || err == ENOTEMPTY) {
      give_up(STATUS_INPUT,
              given_ + ": appeared while the run went on; nothing was written over it");
    }
    give_up(STATUS_INPUT, given_ + ": cannot put the results in place: " + why(err) + kept);
  }
  // The old results, now under the hidden name, go; only result files are
  // removed, so a file put there meanwhile keeps the folder.
  if (old_at_hidden) remove_results(folder, tmp);
  if (replace_) place_.sync_folder();
}

void write_stdout(const std::string& text) {
  struct stat st {};
  const bool regular = ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
  // Where the text begins: the end of a file opened for appending, since
  // every write goes there whatever the offset says.
  const bool appending = (::fcntl(STDOUT_FILENO, F_GETFL) & O_APPEND) != 0;
  const off_t start = !regular ? -1 : appending ? st.st_size : ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  std::size_t written = 0;
  const int err = write_all(STDOUT_FILENO, text, &ending_signal_seen(), &written);
  if (err == 0) return;
  if (err == EPIPE) end_as_closed_pipe();
  if (regular && start >= 0) {
    // Cut a regular file back to the last whole line written.
    std::size_t keep = written;
    while (keep > 0 && text[keep - 1] != '\n') --keep;
    if (::ftruncate(STDOUT_FILENO, start + static_cast<off_t>(keep)) == 0) {
      ::lseek(STDOUT_FILENO, start + static_cast<off_t>(keep), SEEK_SET);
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
    check_text(name, std::string_view(buffer, static_cast<std::size_t>(n)), text.size());
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return text;
}

}  // namespace pcoa::batch
