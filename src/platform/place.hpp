// Results put in their place in one step: they are made complete under a
// hidden name beside their place (".NAME.partial-PID", in the same folder),
// then renamed, so that the name holds either what was there before or the
// whole new results, never a part.  Every step works through one descriptor
// of the folder that holds the name, opened before any work is done, so
// that a folder renamed or a link switched meanwhile cannot send a step
// elsewhere.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <string_view>

namespace pcoa {

// What ends every hidden name, before the process's id.
inline constexpr std::string_view PARTIAL = ".partial-";

// What a name holds now.
enum class Occupant { none, file, folder, other };

class Place {
 public:
  // Opens the folder that is to hold path.  Returns 0 or the error number
  // (ENOENT: the folder does not exist; ENOTDIR: it is not a folder;
  // ENAMETOOLONG: the last part is longer than a name there can be).  A
  // hidden name that would be too long keeps only the start of the name.
  int open(const std::string& path);
  ~Place();
  Place() = default;
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  int folder() const { return folder_; }                 // the descriptor of the holding folder
  const std::string& name() const { return name_; }      // the last part of the path
  const std::string& hidden() const { return hidden_; }  // the hidden name beside it
  const std::string& parent() const { return parent_; }  // the holding folder, as given

  // What the name holds, without following a link.
  Occupant occupant() const;

  // Puts the hidden name in the name's place.  Without replace, only where
  // nothing has the name (EEXIST otherwise).  With replace, a file takes
  // the place of what is there in one rename; a folder is exchanged with
  // what is there, which then lies at the hidden name (old_at_hidden is set)
  // for the caller to remove.  Returns 0 or the error number.
  int put(bool replace, bool is_folder, bool& old_at_hidden) const;

  // Writes what was renamed into the folder to the disk.
  void sync_folder() const;

 private:
  int folder_ = -1;
  std::string parent_;
  std::string name_;
  std::string hidden_;
};

// The process that made the hidden name entry (".NAME.partial-PID"), or 0
// when entry is no such name.
pid_t partial_owner(std::string_view entry);

// Whether no process has the id pid (one that exists but is another
// user's counts as there).
bool process_gone(pid_t pid);

// Writes all of text to fd, retrying a write that a signal broke off unless
// stop is raised.  Returns 0 or the error number (EINTR when stop was
// raised); sets written, where given, to the bytes that went out.
int write_all(int fd, std::string_view text, const std::atomic<bool>* stop = nullptr,
              std::size_t* written = nullptr);

}  // namespace pcoa
