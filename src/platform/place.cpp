/*
 * Splits a path into its holding folder and last part, keeps the folder open, and looks up,
 * renames and syncs names relative to that descriptor. open() has to succeed before occupant(),
 * put() or sync_folder() is called, as it sets the descriptor and both names they use. Two free
 * functions read a hidden name back to the process that made it and ask whether that process still
 * exists. write_all() stands apart and works on a descriptor of the caller's.
 */
#include "platform/place.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace pcoa {

int Place::open(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  // "a" gives "." and "a", "/a" gives "/" and "a", and "x/y/" gives "x" and "y".
  parent_ = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  name_ = slash == std::string::npos ? p : p.substr(slash + 1);
  folder_ = ::open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return errno;
  const long longest = ::fpathconf(folder_, _PC_NAME_MAX);
  const std::size_t most = longest > 0 ? static_cast<std::size_t>(longest) : 255;
  if (name_.size() > most) return ENAMETOOLONG;
  // The hidden name keeps as much of the name as fits beside its ending,
  // cut before a character that UTF-8 continues.
  const std::string ending = std::string(PARTIAL) + std::to_string(::getpid());
  // One byte goes to the leading dot. With a limit of 255 and the ending ".partial-1234" of 13
  // bytes, at most 241 bytes of the name stay.
  std::size_t keep =
      std::min(name_.size(), most > ending.size() + 1 ? most - 1 - ending.size() : 0);
  while (keep > 0 && keep < name_.size() && (name_[keep] & 0xC0) == 0x80) --keep;
  hidden_ = "." + name_.substr(0, keep) + ending;
  return 0;
}

pid_t partial_owner(std::string_view entry) {
  if (!entry.starts_with('.')) return 0;
  // The last ".partial-" counts, so a NAME that contains one itself is still read correctly.
  const std::size_t at = entry.rfind(PARTIAL);
  if (at == std::string_view::npos) return 0;
  const std::string_view digits = entry.substr(at + PARTIAL.size());
  // Nine digits cannot overflow a 32-bit pid_t, and an id written by std::to_string has no leading
  // zero.
  if (digits.empty() || digits.size() > 9 || digits.front() == '0') return 0;
  pid_t pid = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return 0;
    pid = pid * 10 + (ch - '0');
  }
  return pid;
}

// Signal 0 sends nothing and only checks; EPERM means that the process exists.
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

Place::~Place() {
  if (folder_ >= 0) ::close(folder_);
}

Occupant Place::occupant() const {
  struct stat st {};
  if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Only ENOENT means a free name; another error must not pass for one.
    return errno == ENOENT ? Occupant::none : Occupant::other;
  }
  if (S_ISREG(st.st_mode)) return Occupant::file;
  if (S_ISDIR(st.st_mode)) return Occupant::folder;
  return Occupant::other;
}

int Place::put(bool replace, bool is_folder, bool& old_at_hidden) const {
  old_at_hidden = false;
  const char* from = hidden_.c_str();
  const char* to = name_.c_str();
  if (!replace) {
    // The kernel checks and renames in one step, so a name created meanwhile gives EEXIST instead
    // of being overwritten.
    return ::renameat2(folder_, from, folder_, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
  }
  if (!is_folder) return ::renameat(folder_, from, folder_, to) == 0 ? 0 : errno;
  // A plain rename cannot replace a folder that holds entries, hence the exchange.
  if (::renameat2(folder_, from, folder_, to, RENAME_EXCHANGE) == 0) {
    old_at_hidden = true;
    return 0;
  }
  // Nothing there to exchange with: the name was freed meanwhile.
  if (errno == ENOENT) {
    return ::renameat2(folder_, from, folder_, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
  }
  return errno;
}

void Place::sync_folder() const { ::fsync(folder_); }

int write_all(int fd, std::string_view text, const std::atomic<bool>* stop, std::size_t* written) {
  std::size_t done = 0;
  int err = 0;
  while (done < text.size()) {
    // A write to a pipe can hand over part of the text and return when a
    // signal comes; the next would wait again, for a reader that may never
    // come.
    if (stop != nullptr && stop->load()) {
      err = EINTR;
      break;
    }
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR && (stop == nullptr || !stop->load())) continue;
      err = errno;
      break;
    }
    // Without this a write that takes nothing would loop forever.
    if (n == 0) {
      err = EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Set on failure too, so the caller learns how far the text got.
  if (written != nullptr) *written = done;
  return err;
}

}  // namespace pcoa
