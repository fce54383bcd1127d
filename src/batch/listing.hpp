// listing.txt: the console program's results listing, written by its own
// listing code and text layer onto the results stream, which is connected
// to the file in the folder being made; a failed write of the text layer
// becomes a Failure.
#pragma once

#include <string>

#include "ordination/analysis.hpp"
#include "run/listing.hpp"

namespace pcoa::batch {

class ListingStream {
 public:
  // Connects the results stream to fd, a new file, which it takes; sync:
  // written to the disk when it is closed.
  ListingStream(int fd, bool sync);
  ~ListingStream();
  ListingStream(const ListingStream&) = delete;
  ListingStream& operator=(const ListingStream&) = delete;

  int unit() const;
  // Closes the results stream and the file.
  void finish();

 private:
  int fd_ = -1;
  bool sync_ = false;
  bool open_ = false;
  // The text layer writes its own report of a failure to the error stream
  // before the hook takes the end back; while the stream is open the error
  // stream points to /dev/null, and the Failure says what went wrong.
  int saved_error_ = -1;
};

// A line on the error stream that says which step of a long run is under
// way, rewritten in place; only when the error stream is a terminal.
class Progress {
 public:
  // fd: a descriptor of the error stream, taken before anything redirects it.
  Progress(bool on, int fd) : on_(on), fd_(fd) {}
  // A line still shown goes, so that what follows on the error stream (a
  // failure's message) starts a line of its own.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void show(const char* step, int pass = 0) const;
  void clear() const;

 private:
  bool on_;
  int fd_;
  mutable bool shown_ = false;
};

// The progress line alone, for runs without a listing.
class ProgressOnly : public Observer {
 public:
  explicit ProgressOnly(const Progress& progress) : progress_(progress) {}
  void pass_begins(int pass) override;
  void trace(double trace) override;
  void special_matrix_begins() override;

 private:
  const Progress& progress_;
  int pass_ = 0;
};

// The console's listing, with the progress line in place of its time lines
// on standard output.
class BatchListing : public Listing {
 public:
  BatchListing(int unit, const Progress& progress)
      : Listing(unit, 0.0f), unit_(unit), progress_(progress) {}
  void pass_begins(int pass) override;
  void trace(double trace) override;
  void special_matrix_begins() override;
  void pass_ends(int pass) override;
  // A note of pcoa-batch's own, between empty lines, in lines of at most
  // 72 characters: where its decision differs from the console program's.
  void note(std::string_view text) override;

 private:
  int unit_;
  const Progress& progress_;
  int pass_ = 0;
};

}  // namespace pcoa::batch
