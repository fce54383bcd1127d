// Free-format reading: one read takes its items in order from a stream and
// then skips the rest of the current line.
#pragma once

#include "textio/streams.hpp"

namespace pcoa {

// One free-format read.  Items are taken in the order of the calls; an item
// left unassigned (a null value, or any item after a slash) keeps what it
// held.  finish() ends the read.  Every bad input ends the run with its
// failure report.
class ListReader {
 public:
  explicit ListReader(int unit);
  ListReader(const ListReader&) = delete;
  ListReader& operator=(const ListReader&) = delete;

  void integer(int& item);
  void real(double& item);
  void text(FileName& item);
  // Skips the rest of the current line, up to and including its line end.
  void finish();

 private:
  struct Scanned;

  bool start_item();
  bool take_number(bool integer_item);
  void after_item();
  Scanned scan_number(bool integer_item);
  bool scan_in_place(bool integer_item, double& value);
  Scanned scan_text(FileName& text);
  long long repeat_count(const char* digits, int significant, bool negative);
  bool scan_delimited(int quote, FileName& out);
  void scan_undelimited(int c, FileName& out, int kept);

  int unit_;
  bool stopped_ = false;
  long long repeat_ = 0;  // items still to take the pending value
  bool pending_has_value_ = false;
  bool pending_is_text_ = false;  // the pending value is a text, else a number
  double pending_real_ = 0.0;
  FileName pending_text_{};
};

// One read of a single integer; the item keeps current when left unassigned.
int read_integer(int unit, int current);
// One read of a single name into name.
void read_name(int unit, FileName& name);

}  // namespace pcoa
