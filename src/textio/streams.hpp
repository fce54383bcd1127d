// The table of streams: fixed stream numbers, the two ways of opening a file
// by name, inquiring a name back, closing, and the character and line
// transfers that the reader and the writers go through.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace pcoa {

// A text of fixed length, filled with blanks: file names as typed.
inline constexpr int NAME_LENGTH = 79;
using FileName = std::array<char, NAME_LENGTH>;

// Fills a name with blanks.
FileName blank_name();
// A name holding text, cut or filled with blanks to its fixed length.
FileName make_name(std::string_view text);
// The name without its trailing blanks.
std::string_view trimmed(const FileName& name);

// Stream numbers; they appear in failure reports.
inline constexpr int UNIT_ERROR = 0;
inline constexpr int UNIT_RAW_DATA = 1;
inline constexpr int UNIT_SQUARE_MATRIX = 2;
inline constexpr int UNIT_CONSOLE_IN = 5;
inline constexpr int UNIT_CONSOLE_OUT = 6;
inline constexpr int UNIT_RESULTS = 7;
inline constexpr int UNIT_COORDINATES = 9;
inline constexpr int MAX_UNIT = 99;

// Connects the error stream, console input and console output.
void connect_console();

// Creates the named file; a name that exists already, whatever it is,
// ends the run with the open failure "'new' file exists".
void open_new(int unit, const FileName& name);
// Marks a file that open_new created so that every end of the run that
// comes before its closing removes it: a file that is complete or absent.
void remove_if_unfinished(int unit);
// Connects an output stream to a descriptor the caller opened for writing
// (a memory file, say); the stream table owns it from then on and closes it
// with the stream.  name is what failure reports and inquiries give.
void connect_output(int unit, int fd, const FileName& name);
// Opens the named file for reading only; when nothing of that name exists,
// creates it empty (and reopens it for reading at the first read).
void open_existing_or_new(int unit, const FileName& name);
// Replaces name by the stored name of a connected file stream, filled with
// blanks; leaves it as it was for an unconnected or unnamed stream.
void inquire_name(int unit, FileName& name);
// Writes out what is buffered and closes; nothing for an unconnected number.
void close_unit(int unit);

// The character source of the free-format reader.
inline constexpr int END_OF_STREAM = -1;
// Starts a free-format read: records the transfer for the failure report,
// shows the console lines when the console is read, and ends the run with
// the failure at read start when an earlier read reached the end.
void begin_read(int unit);
namespace stream_detail {
// Where the next character of an input stream lies in its buffer, and the
// one-character look-back.
struct Cursor {
  const unsigned char* begin = nullptr;  // the buffer's first character
  const unsigned char* next = nullptr;
  const unsigned char* end = nullptr;
  int last = END_OF_STREAM;
  bool pushed = false;  // last is the next character taken
};
extern Cursor cursors[MAX_UNIT + 1];
int next_char_slow(int unit);
}  // namespace stream_detail

// The next character; a carriage return directly before a line feed is part
// of the line end.  END_OF_STREAM at the end (which sets the stream's flag).
// The common case, a plain character already buffered, is taken here.
inline int next_char(int unit) {
  stream_detail::Cursor& c = stream_detail::cursors[unit];
  if (!c.pushed && c.next != c.end && *c.next != '\r') return c.last = *c.next++;
  return stream_detail::next_char_slow(unit);
}
// Makes the character last taken the next one taken again; at most once
// between two takes.  When taking it again from the buffer gives it back
// (it lies just before the cursor, or is the line feed of a line end), the
// cursor steps back over it, so that the buffer ahead stays one run that a
// scan may take in place; otherwise it is held apart.
inline void push_back(int unit) {
  stream_detail::Cursor& c = stream_detail::cursors[unit];
  if (!c.pushed && c.next != c.begin && c.next[-1] == c.last) {
    --c.next;
  } else {
    c.pushed = true;
  }
}

// The characters buffered from the next one to be taken on, for a scan in
// place; empty while a pushed-back character is pending.  The scan then
// takes the characters before some point of the run with take_buffered(),
// which moves the cursor once.  A carriage return is never taken so: it is
// left to next_char(), which makes a line end of it.
struct Buffered {
  const unsigned char* begin;
  const unsigned char* end;
};
inline Buffered buffered(int unit) {
  const stream_detail::Cursor& c = stream_detail::cursors[unit];
  if (c.pushed) return {c.next, c.next};
  return {c.next, c.end};
}
// Takes the buffered characters before to, which lies after the cursor in
// the run that buffered() gave and holds no carriage return.
inline void take_buffered(int unit, const unsigned char* to) {
  stream_detail::Cursor& c = stream_detail::cursors[unit];
  c.last = to[-1];
  c.next = to;
}
// Whether a read on this stream has met its end.
bool end_reached(int unit);

// Starts an output statement on a stream: records the transfer.
void begin_write(int unit);
// Appends one whole line (the line end is added here).
void put_line(int unit, const char* text, std::size_t length);
// Writes out the console's buffered lines.
void flush_console();

// The "list io" marker of the failure report: set by every free-format read
// or output statement, cleared when a fixed-format statement ends.
void set_list_marker(bool on);

// Used by the ending of the run.
struct CloseError {
  int unit = -1;
  int error = 0;
  const char* place = nullptr;
  bool named = false;
  char name[NAME_LENGTH + 1] = {};
};
// Writes out and closes every connected file stream and writes out the
// console; returns the first error met (unit -1 when none).
CloseError close_all();
// Writes out the console only, as the ending does before an error text.
CloseError flush_console_quietly();

// What the failure report states about the last transfer.
struct TransferState {
  int unit;
  bool reading;
  bool list_marker;
  std::string_view name;  // empty and unnamed for the console
  bool named;
};
TransferState transfer_state();
// Makes a unit the stream in use with a given name, as an opening does
// before it can fail.
void note_opening(int unit, std::string_view name);

// Closes every file stream without writing out its buffer, forgets the last
// transfer, unblocks the signals and connects the console afresh: the table
// as at the start of a run.  For restart_run_for_testing() only.
void reset_streams_for_testing();

// The async-signal-safe part of a signal's ending: writes out every whole
// line buffered so far, leaves the line that a blocked write was handing
// over uncompleted, closes the file descriptors (removing an unfinished
// file marked so), then writes line to the error stream.  A pipe or
// terminal that takes nothing within a moment gets nothing more.  Only for
// the signal handlers.
void emergency_close(std::string_view line) noexcept;
// Blocks or unblocks the signals that end the run around changes to the
// table that a signal handler reads.
void block_signals(bool on) noexcept;

}  // namespace pcoa
