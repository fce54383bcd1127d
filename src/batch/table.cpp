#include "batch/table.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <deque>
#include <new>
#include <string>

#include "batch/failure.hpp"
#include "batch/parallel.hpp"

namespace pcoa::batch {

namespace {

// One cell of a record: its text (unquoted), whether it was quoted, and the
// column of its first character.
struct Cell {
  std::string_view text;
  bool quoted = false;
  int column = 0;
};

// The delimiter of bare numbers separated by blanks, commas or both.
constexpr char FREE = 'f';

struct Record {
  int line = 0;
  std::vector<Cell> cells;
  std::deque<std::string> unescaped;  // texts of quoted cells holding ""
};

// Splits the text into records.  delimiter ' ' takes runs of blanks and
// tabs as one separator and ignores them at both ends of a line; FREE takes
// such a run with at most one comma in it (two commas in a row leave an
// empty cell between them); any other delimiter separates exactly, blanks
// around a cell trimmed.  A quoted cell
// may hold delimiters, line ends and "" for a quote.  Lines of blanks only
// are skipped.
class Lexer {
 public:
  // text begins at the start of line first_line.
  Lexer(const std::string& name, std::string_view text, char delimiter, int first_line = 1)
      : name_(name), text_(text), delimiter_(delimiter), line_(first_line) {}

  bool next(Record& r) {
    for (;;) {
      if (pos_ >= text_.size()) return false;
      r.cells.clear();
      r.unescaped.clear();
      r.line = line_;
      if (read_record(r)) return true;
    }
  }

  // Where the next record begins: the rest of the text and its line.
  std::string_view rest() const { return text_.substr(pos_); }
  int line() const { return line_; }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  bool at_line_end() const { return at_end() || peek() == '\n' || peek() == '\r'; }
  bool blank(char c) const { return c == ' ' || (delimiter_ != '\t' && c == '\t'); }
  bool runs() const { return delimiter_ == ' ' || delimiter_ == FREE; }
  bool ends_cell(char c) const {
    if (delimiter_ == FREE) return blank(c) || c == ',';
    return c == delimiter_ || (runs() && blank(c));
  }
  int column() const { return static_cast<int>(pos_ - line_start_) + 1; }

  void take_line_end() {
    if (at_end()) return;
    if (peek() == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
    line_start_ = pos_;
  }
  void skip_blanks() {
    while (!at_end() && blank(peek())) ++pos_;
  }

  // Reads one line's cells; false for a line of blanks only.
  bool read_record(Record& r) {
    skip_blanks();
    if (at_line_end()) {
      take_line_end();
      return false;
    }
    for (;;) {
      skip_blanks();
      Cell cell;
      cell.column = column();
      if (!at_end() && peek() == '"') {
        read_quoted(r, cell);
      } else {
        std::size_t start = pos_;
        while (!at_line_end() && !ends_cell(peek())) ++pos_;
        std::size_t end = pos_;
        while (end > start && blank(text_[end - 1])) --end;
        cell.text = text_.substr(start, end - start);
      }
      r.cells.push_back(cell);
      if (runs()) {
        skip_blanks();
        if (delimiter_ == FREE && !at_end() && peek() == ',') {
          ++pos_;
          skip_blanks();
        }
        if (at_line_end()) break;
        continue;
      }
      if (!at_end() && peek() == delimiter_) {
        ++pos_;
        continue;
      }
      break;
    }
    take_line_end();
    return true;
  }

  void read_quoted(Record& r, Cell& cell) {
    const int line = line_;
    ++pos_;
    std::size_t start = pos_;
    std::string* copy = nullptr;
    for (;;) {
      if (at_end()) {
        fail(STATUS_INPUT, at(name_, line, cell.column,
                              "a quoted cell is never closed; end it with a quote (\")"));
      }
      char c = peek();
      if (c == '"') {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
          if (copy == nullptr) copy = &r.unescaped.emplace_back(text_.substr(start, pos_ - start));
          copy->push_back('"');
          pos_ += 2;
          continue;
        }
        break;
      }
      if (c == '\n' || c == '\r') {
        std::size_t from = pos_;
        take_line_end();
        if (copy != nullptr) copy->append(text_.substr(from, pos_ - from));
        continue;
      }
      if (copy != nullptr) copy->push_back(c);
      ++pos_;
    }
    cell.text = copy != nullptr ? std::string_view(*copy) : text_.substr(start, pos_ - start);
    cell.quoted = true;
    ++pos_;
    skip_blanks();
    if (!at_line_end() && peek() != delimiter_ && !runs()) {
      fail(STATUS_INPUT, at(name_, line_, column(),
                            "text after the closing quote of a cell; put a delimiter there"));
    }
  }

  const std::string& name_;
  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
  std::size_t line_start_ = 0;
  int line_;
};

bool is_missing(std::string_view t) {
  return t.empty() || t == "NA" || t == "na" || t == "N/A" || t == "." || t == "-";
}

std::string shown(std::string_view t) {
  constexpr std::size_t MAX_SHOWN = 40;
  std::string s(t.substr(0, MAX_SHOWN));
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  if (t.size() > MAX_SHOWN) s += "...";
  return "\"" + s + "\"";
}

// A repeat count (2*1 for 1 1, as pcoa reads bare numbers), which the
// tables do not take: refused with what to write instead.
void refuse_repeat(const std::string& name, int line, const Cell& c) {
  const std::string_view t = c.text;
  const std::size_t star = t.find('*');
  if (star == 0 || star == std::string_view::npos) return;
  if (t.substr(0, star).find_first_not_of("0123456789") != std::string_view::npos) return;
  double v = 0.0;
  const std::string_view value = t.substr(star + 1);
  if (!value.empty() && !parse_number(value, false, v)) return;
  fail(STATUS_INPUT, at(name, line, c.column,
                        shown(t) + " is a repeat count, which pcoa-batch does not read; write " +
                            (value.empty() ? std::string("the values")
                                           : std::string(t.substr(0, star)) + " values of " +
                                                 std::string(value)) +
                            " out, one by one"));
}

// A cell that should be a number is not one: why, and what to do.
[[noreturn]] void not_a_number(const std::string& name, int line, const Cell& cell,
                               bool decimal_comma) {
  std::string_view t = cell.text;
  double v = 0.0;
  if (!cell.quoted) refuse_repeat(name, line, cell);
  if (is_missing(t)) {
    fail(STATUS_INPUT, at(name, line, cell.column,
                          (t.empty() ? std::string("an empty cell") : shown(t)) +
                              " is a missing value; the analysis needs every value, fill it in"));
  }
  if (!decimal_comma && t.find(',') != std::string_view::npos && parse_number(t, true, v)) {
    fail(STATUS_INPUT, at(name, line, cell.column,
                          shown(t) + " is not a number; for decimal commas use --decimal-comma"));
  }
  // Infinities, NaN and values beyond the range of doubles.
  if (parse_number(t, decimal_comma, v)) {
    fail(STATUS_INPUT, at(name, line, cell.column,
                          shown(t) + " is infinite or not a number; give a finite value"));
  }
  fail(STATUS_INPUT, at(name, line, cell.column, shown(t) + " is not a number; give a number"));
}

bool number_cell(const Cell& c, bool decimal_comma, double& v) {
  return parse_number(c.text, decimal_comma, v) && std::isfinite(v);
}

// Whether the cell reads as a label: quoted, or text that is neither a
// number nor a missing value.
bool label_cell(const Cell& c, bool decimal_comma) {
  double v = 0.0;
  if (c.quoted) return true;
  if (is_missing(c.text)) return false;
  // A number with a decimal comma is a number, whatever the delimiter.
  return !parse_number(c.text, decimal_comma, v) && !parse_number(c.text, true, v);
}

std::string plural(long long k, const char* one, const char* many) {
  return std::to_string(k) + " " + (k == 1 ? one : many);
}

// The delimiter of a delimited file, from its first non-empty line outside
// quotes: a tab, else a semicolon, else a comma, else blanks.  Commas that
// all stand between two digits on a line that also has blanks are decimal
// commas of a blank-separated file.
char find_delimiter(std::string_view text) {
  bool quoted = false;
  int tabs = 0, semicolons = 0, commas = 0, digit_commas = 0, blanks = 0;
  bool any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') {
      if (any) break;
      continue;
    }
    if (c != ' ' && c != '\t') any = true;
    if (c == '\t') ++tabs;
    if (c == ';') ++semicolons;
    if (c == ',') {
      ++commas;
      bool digit_before = i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]));
      bool digit_after =
          i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
      if (digit_before && digit_after) ++digit_commas;
    }
    if (c == ' ' && any && i + 1 < text.size() && text[i + 1] != ' ' && text[i + 1] != '\n' &&
        text[i + 1] != '\r') {
      ++blanks;
    }
  }
  if (tabs > 0) return '\t';
  if (semicolons > 0) return ';';
  if (commas > 0 && !(blanks > 0 && digit_commas == commas)) return ',';
  return ' ';
}

// The tokens of a line separated by blanks or tabs.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t s = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > s) out.push_back(line.substr(s, i - s));
  }
  return out;
}

struct Line {
  std::string_view text;
  int number;
};

// The line that begins at pos, with pos moved past its end (LF, CR LF or CR
// alone).
std::string_view next_line(std::string_view text, std::size_t& pos) {
  std::size_t end = text.find_first_of("\r\n", pos);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view l = text.substr(pos, end - pos);
  pos = end;
  if (pos < text.size() && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
    ++pos;
  }
  if (pos < text.size()) ++pos;
  return l;
}

std::vector<Line> nonempty_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  for (int number = 1; pos < text.size(); ++number) {
    const std::string_view l = next_line(text, pos);
    if (l.find_first_not_of(" \t") != std::string_view::npos) lines.push_back({l, number});
  }
  return lines;
}

// The declared order of a PHYLIP file: its first line holds one whole
// number of at least 1; 0 otherwise.
long long phylip_order(const std::vector<Line>& lines) {
  if (lines.empty()) return 0;
  std::vector<std::string_view> w = words(lines[0].text);
  if (w.size() != 1) return 0;
  long long n = 0;
  auto [end, ec] = std::from_chars(w[0].data(), w[0].data() + w[0].size(), n);
  if (ec != std::errc() || end != w[0].data() + w[0].size() || n < 1) return 0;
  return n;
}

bool looks_phylip(const std::vector<Line>& lines) {
  long long n = phylip_order(lines);
  if (n == 0 || lines.size() < 2) return false;
  if (static_cast<long long>(lines.size()) - 1 == n) return true;
  std::vector<std::string_view> w = words(lines[1].text);
  double v = 0.0;
  return !w.empty() && !parse_number(w[0], false, v);
}

int column_in(const Line& l, std::string_view word) {
  return static_cast<int>(word.data() - l.text.data()) + 1;
}

Table read_phylip(const std::string& name, const std::vector<Line>& lines, bool decimal_comma) {
  const long long declared = phylip_order(lines);
  if (declared == 0) {
    fail(STATUS_INPUT, at(name, lines.empty() ? 1 : lines[0].number, 1,
                          "a PHYLIP file begins with the number of objects alone on its line"));
  }
  const long long rows = static_cast<long long>(lines.size()) - 1;
  if (rows != declared) {
    fail(STATUS_INPUT,
         at(name, lines[0].number, 1,
            "the first line declares " + plural(declared, "object", "objects") + " but " +
                plural(rows, "row follows", "rows follow") + "; correct the count or the rows"));
  }
  const int n = static_cast<int>(declared);
  // The first row's count tells the shape: n values square, none a lower
  // triangle, one a lower triangle with its diagonal.
  const std::size_t first = words(lines[1].text).size() - 1;
  enum { square, lower, lower_diagonal } shape = square;
  if (n > 1 && first == 0) shape = lower;
  if (n > 1 && first == 1) shape = lower_diagonal;
  // Every row holds its count before room is made for n x n values: a
  // short file that declares many objects is refused at its first short
  // row, having cost nothing.
  for (int i = 0; i < n; ++i) {
    const Line& l = lines[static_cast<std::size_t>(i) + 1];
    const std::size_t have = words(l.text).size() - 1;
    const std::size_t want = shape == square ? n : shape == lower ? i : i + 1;
    if (have != want) {
      fail(STATUS_INPUT,
           at(name, l.number, 1,
              "rows of unequal length: this row holds " +
                  plural(static_cast<long long>(have), "value", "values") + " where " +
                  (shape == square ? "a square" : "a lower-triangular") + " PHYLIP matrix of " +
                  std::to_string(n) + " has " + std::to_string(want) + " in this row"));
    }
  }
  Table t;
  t.rows = t.columns = n;
  t.values.assign(static_cast<std::size_t>(n) * n, 0.0);
  // A diagonal the file leaves out is placed at the row's label.
  t.column.assign(static_cast<std::size_t>(n) * n, 1);
  t.diagonal_given = shape != lower;
  t.format = shape == square ? "phylip-square" : "phylip-lower";
  for (int i = 0; i < n; ++i) {
    const Line& l = lines[static_cast<std::size_t>(i) + 1];
    std::vector<std::string_view> w = words(l.text);
    t.row_labels.emplace_back(w[0]);
    t.line.push_back(l.number);
    for (std::size_t k = 1; k < w.size(); ++k) {
      Cell c{w[k], false, column_in(l, w[k])};
      double v = 0.0;
      if (!number_cell(c, decimal_comma, v)) not_a_number(name, l.number, c, decimal_comma);
      const int j = static_cast<int>(k) - 1;
      const std::size_t here = static_cast<std::size_t>(i) * n + j;
      t.values[here] = v;
      t.column[here] = c.column;
      if (shape != square && j != i) {
        const std::size_t mirror = static_cast<std::size_t>(j) * n + i;
        t.values[mirror] = v;
        t.column[mirror] = c.column;
      }
    }
  }
  t.column_labels = t.row_labels;
  return t;
}

// The records and line ends of a piece of text as the Lexer finds them
// outside quotes: a line end is LF, CR LF or CR alone; a record is a line
// with anything other than blanks.
struct PieceCount {
  std::size_t records = 0;
  int line_ends = 0;
};

PieceCount count_piece(std::string_view piece, char delimiter) {
  PieceCount c;
  bool filled = false;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char ch = piece[i];
    if (ch == '\n' || ch == '\r') {
      if (ch == '\r' && i + 1 < piece.size() && piece[i + 1] == '\n') ++i;
      ++c.line_ends;
      if (filled) ++c.records;
      filled = false;
    } else if (ch != ' ' && (ch != '\t' || delimiter == '\t')) {
      filled = true;
    }
  }
  if (filled) ++c.records;
  return c;
}

// Reads the records of rest, the text after the first records, which
// begins at the start of line first_line: on several threads when it is
// large, the text cut at line ends into pieces whose records are counted
// first and then read into their places.  It takes only what the record by
// record reading takes without a word: rows of width numbers after the
// label.  For anything else it returns false with the table as it was, and
// the caller reads the records one by one and tells what is wrong, in the
// order of the file.  A cut inside a quoted cell (which may hold line ends)
// leaves the first piece it cuts with a quote never closed: that piece
// fails, so the whole is read again record by record.
bool take_in_parallel(const std::string& name, std::string_view rest, int first_line,
                      char delimiter, int width, bool row_names, bool decimal_comma,
                      const ReadOptions& options, Table& t) {
  const int threads = pcoa::parts(options.team);
  if (threads < 2 || rest.size() < options.parallel_from || rest.empty()) return false;
  const int parts = 4 * threads;
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for (int p = 1; p <= parts && from < rest.size(); ++p) {
    std::size_t to = p == parts ? rest.size() : rest.size() / parts * p;
    if (to < from) to = from;
    to = rest.find('\n', to);
    to = to == std::string_view::npos ? rest.size() : to + 1;
    pieces.push_back(rest.substr(from, to - from));
    from = to;
  }
  const int n = static_cast<int>(pieces.size());
  std::vector<PieceCount> counts(static_cast<std::size_t>(n));
  in_parallel(n, options.team, [&](int p) {
    counts[static_cast<std::size_t>(p)] =
        count_piece(pieces[static_cast<std::size_t>(p)], delimiter);
  });
  std::vector<std::size_t> first_row(static_cast<std::size_t>(n));
  std::vector<int> first_lines(static_cast<std::size_t>(n));
  std::size_t rows = t.line.size();
  int line = first_line;
  for (std::size_t p = 0; p < counts.size(); ++p) {
    first_row[p] = rows;
    first_lines[p] = line;
    rows += counts[p].records;
    line += counts[p].line_ends;
  }
  // The first records were taken already, rows of any length among them
  // when bare numbers may lie over lines in any way.
  const std::size_t before = t.line.size();
  const std::size_t values_before = t.values.size();
  const auto w = static_cast<std::size_t>(width);
  // Every value takes a character and a delimiter or a line end after it
  // (the last one in the file may have none): more rows of width values
  // than that cannot be, and room is made for them only once they could.
  if (rows > static_cast<std::size_t>(INT_MAX) || (rows - before) > (rest.size() + 1) / 2 / w) {
    return false;
  }
  const auto hand_back = [&] {
    t.line.resize(before);
    if (row_names) t.row_labels.resize(before);
    t.values.resize(values_before);
    t.column.resize(values_before);
    return false;
  };
  try {
    t.line.resize(rows);
    if (row_names) t.row_labels.resize(rows);
    t.values.resize(values_before + (rows - before) * w);
    t.column.resize(t.values.size());
  } catch (const std::bad_alloc&) {
    return hand_back();
  }
  std::vector<char> taken(static_cast<std::size_t>(n), 0);
  const std::size_t offset = row_names ? 1 : 0;
  in_parallel(n, options.team, [&](int p) {
    const auto k = static_cast<std::size_t>(p);
    try {
      Lexer lex(name, pieces[k], delimiter, first_lines[k]);
      Record r;
      const std::size_t end = first_row[k] + counts[k].records;
      std::size_t row = first_row[k];
      while (lex.next(r)) {
        if (r.cells.size() != w + offset) return;
        if (row_names) t.row_labels[row] = r.cells[0].text;
        t.line[row] = r.line;
        const std::size_t at = values_before + (row - before) * w;
        for (std::size_t j = 0; j < w; ++j) {
          const Cell& c = r.cells[offset + j];
          if (!number_cell(c, decimal_comma, t.values[at + j])) return;
          t.column[at + j] = c.column;
        }
        ++row;
      }
      // Every record begins on a line of its own: a quoted cell holding a
      // line end makes fewer records than counted, never more.
      if (row == end) taken[k] = 1;
    } catch (...) {
      // A quote never closed, which a cut inside a quoted cell makes, or no
      // memory: the reading record by record reads the first right and
      // meets the second again.
    }
  });
  if (std::find(taken.begin(), taken.end(), 0) == taken.end()) return true;
  return hand_back();
}

// Whether the cells of r after its first are whole numbers, each once.
bool distinct_whole_numbers(const Record& r, bool decimal_comma) {
  std::vector<double> v;
  for (std::size_t k = 1; k < r.cells.size(); ++k) {
    double x = 0.0;
    if (!number_cell(r.cells[k], decimal_comma, x) || x != std::floor(x)) return false;
    v.push_back(x);
  }
  std::sort(v.begin(), v.end());
  return std::adjacent_find(v.begin(), v.end()) == v.end();
}

// The last column of a BIOM table or a QIIME OTU table may hold each
// row's taxonomy as text.
bool taxonomy_name(std::string_view label) {
  std::string lower(label);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "taxonomy" || lower == "consensus lineage";
}

// The table read with its objects as the file's columns: the header's
// labels name the objects, the first column's the variables.
Table transposed(const Table& t) {
  Table u;
  u.format = t.format;
  u.delimiter = t.delimiter;
  u.decimal_comma = t.decimal_comma;
  u.header_line = t.header_line;
  u.rows = t.columns;
  u.columns = t.rows;
  u.row_labels = t.column_labels;
  u.column_labels = t.row_labels;
  u.notes = t.notes;
  const auto cells = static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(t.columns);
  u.values.resize(cells);
  u.column.resize(cells);
  u.value_line.resize(cells);
  for (int i = 0; i < t.rows; ++i) {
    for (int j = 0; j < t.columns; ++j) {
      const std::size_t from = static_cast<std::size_t>(i) * t.columns + j;
      const std::size_t to = static_cast<std::size_t>(j) * t.rows + i;
      u.values[to] = t.values[from];
      u.column[to] = t.column[from];
      u.value_line[to] = t.line[static_cast<std::size_t>(i)];
    }
  }
  // An object's line is where its label is: the header's.
  u.line.assign(static_cast<std::size_t>(u.rows), t.header_line > 0 ? t.header_line : t.line[0]);
  return u;
}

// A delimited table: an optional header row, an optional first column of
// labels, rows of numbers.
Table read_delimited(const std::string& name, std::string_view text, int first_line, char delimiter,
                     bool decimal_comma, const ReadOptions& options, bool bare_only) {
  Lexer lex(name, text, delimiter, first_line);
  Record first;
  if (!lex.next(first)) fail(STATUS_INPUT, name + ": the file holds no values; give a table");
  for (const Cell& c : first.cells) {
    if (!c.quoted) refuse_repeat(name, first.line, c);
  }
  Record second;
  const bool has_second = lex.next(second);
  Record third;
  const bool has_third = has_second && lex.next(third);

  Table t;
  t.delimiter = delimiter == FREE ? ' ' : delimiter;
  t.decimal_comma = decimal_comma;

  // A header row: a label after the first cell, an empty first cell, (as
  // R's write.table writes) one cell fewer than every row after it, or
  // labels alone over a row that begins with a number.
  const bool one_short = has_second && first.cells.size() + 1 == second.cells.size() &&
                         (!has_third || third.cells.size() == second.cells.size());
  bool header = one_short;
  bool all_labels = true;
  for (std::size_t k = 0; k < first.cells.size(); ++k) {
    const Cell& c = first.cells[k];
    if (k > 0 && label_cell(c, decimal_comma)) header = true;
    if (k == 0 && c.text.empty() && first.cells.size() > 1) header = true;
    all_labels = all_labels && label_cell(c, decimal_comma);
  }
  const bool second_labelled = has_second && label_cell(second.cells[0], decimal_comma);
  if (all_labels && has_second && !second_labelled) header = true;
  // A label over numbers: a header of numeric names whose first cell names
  // the labels (pandas' to_csv of a frame whose index has a name), or the
  // first object of a table without a header.
  bool over_numbers = !header && !bare_only && first.cells.size() >= 2 && has_second &&
                      label_cell(first.cells[0], decimal_comma);
  for (std::size_t k = 1; k < first.cells.size() && over_numbers; ++k) {
    double v = 0.0;
    over_numbers = number_cell(first.cells[k], decimal_comma, v);
  }
  bool labels_under_header = false;
  if (over_numbers && options.header == Header::automatic) {
    if (!options.raw) {
      // A matrix is square: the count of rows tells whether the first is
      // a header over labelled rows.
      std::size_t rows = 1 + (has_third ? 1 : 0);
      Lexer counter(name, lex.rest(), delimiter, lex.line());
      Record r;
      while (counter.next(r)) ++rows;
      header = labels_under_header = rows == first.cells.size() - 1;
    } else if (!second_labelled) {
      // Rows of numbers under a row that begins with a label.
      header = true;
    } else if (distinct_whole_numbers(first, decimal_comma)) {
      fail(STATUS_INPUT,
           at(name, first.line, 1,
              "the first row, " + shown(first.cells[0].text) +
                  " and whole numbers, each once, may be a header of numeric names or an "
                  "object: give --header yes for names (as pandas writes a named index over "
                  "numbered columns) or --header no for an object"));
    }
  }
  if (options.header == Header::yes && !bare_only) header = true;
  if (options.header == Header::no) header = false;
  if (!has_second && header && !bare_only) {
    fail(STATUS_INPUT, at(name, first.line, 1, "a header row and no rows under it; give the rows"));
  }
  if (bare_only) header = false;
  if (options.format == Format::skbio && !header) {
    fail(STATUS_INPUT,
         at(name, first.line, 1,
            "scikit-bio's format begins with a tab and the labels; give that header"));
  }

  bool short_header = false;
  bool row_names = false;
  const Record& data0 = header ? second : first;
  if (header) {
    short_header = one_short;
    // Row labels: a header one short, an empty corner cell, or labels down
    // the first column.  A first column of numbers under a named header cell
    // is data.
    row_names = short_header || labels_under_header || first.cells[0].text.empty() ||
                label_cell(second.cells[0], decimal_comma);
  } else if (!bare_only) {
    row_names = label_cell(first.cells[0], decimal_comma);
  }
  // A named header cell over numbers may head labels (pandas' to_csv of a
  // frame whose index has a name) or a variable: in a raw table the reading
  // looks at the whole column before it decides.
  const bool named_numbers = header && !short_header && !row_names && options.raw &&
                             first.cells.size() >= 2 && !first.cells[0].text.empty();
  if (options.row_labels == RowLabels::yes && !bare_only) row_names = true;
  if (options.row_labels == RowLabels::no && !short_header) row_names = false;
  if (!header && !row_names && !options.raw) bare_only = true;

  if (header) {
    t.header_line = first.line;
    for (std::size_t k = (row_names && !short_header) ? 1 : 0; k < first.cells.size(); ++k) {
      t.column_labels.emplace_back(first.cells[k].text);
    }
  }
  // A last column of taxonomies in a table of counts is text to leave out.
  int trailing = 0;
  if (header && options.raw && t.column_labels.size() >= 2 &&
      taxonomy_name(t.column_labels.back()) && !second.cells.empty()) {
    double v = 0.0;
    if (!number_cell(second.cells.back(), decimal_comma, v)) {
      trailing = 1;
      t.notes.push_back("the last column, " + shown(t.column_labels.back()) +
                        ", holds text, not values: it is left out");
      t.column_labels.pop_back();
    }
  }
  const int width = header ? static_cast<int>(t.column_labels.size())
                           : static_cast<int>(data0.cells.size()) - (row_names ? 1 : 0);
  if (width < 1) {
    fail(STATUS_INPUT,
         at(name, data0.line, 1, "a row without values; give numbers after the label"));
  }

  t.format = delimiter == '\t'  ? "tsv"
             : delimiter == ',' ? "csv"
             : delimiter == ';' ? "csv-semicolon"
                                : "blank-separated";
  // scikit-bio's format: tab-separated, the first line begins with a tab.
  if (delimiter == '\t' && header && row_names && first.cells[0].text.empty()) t.format = "skbio";
  if (bare_only) t.format = "bare";

  // Bare numbers of a square matrix may be arranged over lines in any way:
  // the order then comes from the count.
  bool uneven = false;
  int first_uneven_line = 0;
  int first_uneven_count = 0;
  auto take = [&](const Record& r) {
    const int offset = row_names ? 1 : 0;
    const int values_here = static_cast<int>(r.cells.size()) - offset - trailing;
    if (values_here != width) {
      if (!bare_only || options.raw) {
        fail(STATUS_INPUT,
             at(name, r.line, 1,
                "rows of unequal length: this row holds " + plural(values_here, "value", "values") +
                    " where " + (header ? "the header names " : "the first row holds ") +
                    std::to_string(width) + "; every row needs one value per column"));
      }
      if (!uneven) {
        uneven = true;
        first_uneven_line = r.line;
        first_uneven_count = values_here;
      }
    }
    if (row_names) t.row_labels.emplace_back(r.cells[0].text);
    t.line.push_back(r.line);
    for (std::size_t k = static_cast<std::size_t>(offset); k < r.cells.size() - trailing; ++k) {
      double v = 0.0;
      if (!number_cell(r.cells[k], decimal_comma, v)) {
        not_a_number(name, r.line, r.cells[k], decimal_comma);
      }
      t.values.push_back(v);
      t.column.push_back(r.cells[k].column);
    }
  };
  // A square matrix holds width rows of width values: room for them at
  // once, as far as the text can hold them (each value takes a character
  // and a delimiter or a line end).
  if (!options.raw) {
    const std::size_t cells = std::min(static_cast<std::size_t>(width) * width, text.size() / 2);
    t.values.reserve(cells);
    t.column.reserve(cells);
  }
  if (!header) take(first);
  if (has_second) take(second);
  if (has_third) {
    take(third);
    if (trailing > 0 || !take_in_parallel(name, lex.rest(), lex.line(), delimiter, width, row_names,
                                          decimal_comma, options, t)) {
      Record r;
      while (lex.next(r)) take(r);
    }
  }
  t.rows = static_cast<int>(t.line.size());
  t.columns = width;

  // Whole numbers, each once, under a name: as likely the objects' ids as
  // a variable.  The reading does not guess.
  if (named_numbers && options.row_labels == RowLabels::automatic && t.rows >= 2) {
    std::vector<double> ids(static_cast<std::size_t>(t.rows));
    bool whole = true;
    for (int i = 0; i < t.rows && whole; ++i) {
      ids[static_cast<std::size_t>(i)] = t(i, 0);
      whole = std::isfinite(t(i, 0)) && t(i, 0) == std::floor(t(i, 0));
    }
    std::sort(ids.begin(), ids.end());
    if (whole && std::adjacent_find(ids.begin(), ids.end()) == ids.end()) {
      fail(STATUS_INPUT,
           at(name, first.line, 1,
              "the first column, \"" + std::string(first.cells[0].text) +
                  "\", holds whole numbers, each once: the objects' labels or a variable? give "
                  "--row-labels yes for labels (as pandas writes a named index) or --row-labels "
                  "no for a variable"));
    }
  }

  if (bare_only && !options.raw) {
    const auto count = static_cast<long long>(t.values.size());
    long long n = static_cast<long long>(std::llround(std::sqrt(static_cast<double>(count))));
    if (!uneven && t.rows == width) return t;
    if (n * n == count) {
      // Rows follow one another in the order of the values.
      t.rows = t.columns = static_cast<int>(n);
      std::vector<int> value_line;
      value_line.reserve(static_cast<std::size_t>(count));
      // The line of each row is that of its first value.
      t.line.clear();
      Lexer again(name, text, delimiter, first_line);
      Record r;
      while (again.next(r)) {
        for (std::size_t k = 0; k < r.cells.size(); ++k) value_line.push_back(r.line);
      }
      for (long long i = 0; i < n; ++i)
        t.line.push_back(value_line[static_cast<std::size_t>(i * n)]);
      t.format = "bare";
      return t;
    }
    if (uneven) {
      fail(STATUS_INPUT,
           at(name, first_uneven_line, 1,
              "rows of unequal length: this row holds " +
                  plural(first_uneven_count, "value", "values") + " where the first holds " +
                  std::to_string(width) + ", and the " + std::to_string(count) +
                  " values do not make a square matrix; give every row in full"));
    }
  }
  return t;
}

}  // namespace

bool parse_number(std::string_view cell, bool decimal_comma, double& value) {
  while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t')) cell.remove_prefix(1);
  while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) cell.remove_suffix(1);
  if (!cell.empty() && cell.front() == '+') {
    cell.remove_prefix(1);
    if (!cell.empty() && (cell.front() == '-' || cell.front() == '+')) return false;
  }
  if (cell.empty()) return false;
  char buffer[128];
  std::string copy;
  if (decimal_comma && cell.find(',') != std::string_view::npos) {
    if (cell.find('.') != std::string_view::npos) return false;
    char* p = buffer;
    if (cell.size() > sizeof buffer) {
      copy.assign(cell);
      p = copy.data();
    } else {
      cell.copy(buffer, cell.size());
    }
    for (std::size_t i = 0; i < cell.size(); ++i) {
      if (p[i] == ',') p[i] = '.';
    }
    cell = std::string_view(p, cell.size());
  }
  auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
  if (ec == std::errc::result_out_of_range) {
    value = cell.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    return end == cell.data() + cell.size();
  }
  return ec == std::errc() && end == cell.data() + cell.size();
}

namespace {

// Where the table begins: lines that begin with '#' before it are comments
// (scikit-bio's distance matrices may begin so, BIOM's tables with "#
// Constructed from biom file"), but the last of them is the header when it
// begins "#OTU ID", BIOM's header, or holds as many cells between tabs (or
// else commas) as the line under it, more than one (QIIME's "#SampleID").
struct Start {
  std::size_t at = 0;
  int line = 1;
  bool biom = false;
};

std::size_t cells_in(std::string_view line) {
  const char delimiter = line.find('\t') != std::string_view::npos ? '\t' : ',';
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), delimiter)) + 1;
}

Start table_start(std::string_view text) {
  Start s;
  std::size_t pos = 0;
  std::string_view comment;
  for (int number = 1; pos < text.size(); ++number) {
    const std::size_t here = pos;
    std::string_view l = next_line(text, pos);
    const std::size_t lead = l.find_first_not_of(" \t");
    if (lead == std::string_view::npos) continue;
    l.remove_prefix(lead);
    if (l.substr(0, 7) == "#OTU ID") s.biom = true;
    if (l.front() != '#' || s.biom) {
      if (s.biom || comment.empty() || cells_in(comment) < 2 || cells_in(comment) != cells_in(l)) {
        return {here, number, s.biom};
      }
      return s;
    }
    if (l.substr(0, 27) == "# Constructed from biom file") s.biom = true;
    comment = l;
    s.at = here;
    s.line = number;
  }
  return {text.size(), 1, s.biom};
}

// Whether the first line holds numbers alone, separated by blanks in some
// places and commas in others, as pcoa reads bare numbers.
bool mixed_separators(std::string_view text) {
  std::string_view l = text.substr(0, text.find_first_of("\r\n"));
  bool comma_gap = false;
  bool blank_gap = false;
  std::size_t i = l.find_first_not_of(" \t");
  if (i == std::string_view::npos || l[i] == ',') return false;
  while (i < l.size()) {
    const std::size_t end = l.find_first_of(" \t,", i);
    double v = 0.0;
    if (!parse_number(l.substr(i, end - i), false, v)) return false;
    if (end == std::string_view::npos) break;
    std::size_t next = l.find_first_not_of(" \t", end);
    bool comma = false;
    if (next != std::string_view::npos && l[next] == ',') {
      comma = true;
      next = l.find_first_not_of(" \t", next + 1);
      if (next != std::string_view::npos && l[next] == ',') return false;
    }
    if (next == std::string_view::npos) break;
    (comma ? comma_gap : blank_gap) = true;
    i = next;
  }
  return comma_gap && blank_gap;
}

}  // namespace

void check_text(const std::string& name, std::string_view before, std::string_view piece) {
  if (const std::size_t nul = piece.find('\0'); nul != std::string_view::npos) {
    // Its line and column, from the text before it.
    const auto lines = [](std::string_view t) { return std::count(t.begin(), t.end(), '\n'); };
    const std::string_view line_start = piece.substr(0, nul);
    std::size_t column = nul - (line_start.rfind('\n') + 1);
    if (line_start.find('\n') == std::string_view::npos) {
      column = nul + before.size() - (before.rfind('\n') + 1);
    }
    fail(STATUS_INPUT,
         at(name, static_cast<int>(lines(before) + lines(line_start) + 1),
            static_cast<int>(column) + 1,
            "a NUL byte, which no text holds: this is not a text file (or it is UTF-16 text); "
            "give a table saved as text"));
  }
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return;
  const double half = 0.5 * static_cast<double>(pages) * static_cast<double>(page);
  if (static_cast<double>(before.size() + piece.size()) > half) {
    fail(STATUS_INPUT, name + ": more than " +
                           std::to_string(static_cast<long long>(half / 1048576)) +
                           " MiB of text, half this machine's memory, and not at its end: the "
                           "text and its table cannot both be held; give a smaller input");
  }
}

Table read_table(const std::string& name, std::string_view text, const ReadOptions& options) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool decimal_comma = options.decimal_comma;

  Format f = options.format;
  if (f == Format::phylip || (f == Format::automatic && !options.raw)) {
    std::vector<Line> lines = nonempty_lines(text);
    if (f == Format::phylip || looks_phylip(lines)) {
      if (options.raw) fail(STATUS_INPUT, name + ": a PHYLIP file holds distances; drop --raw");
      Table t = read_phylip(name, lines, decimal_comma);
      t.delimiter = ' ';
      t.decimal_comma = decimal_comma;
      return t;
    }
  }
  const Start start = table_start(text);
  if (start.biom && !options.raw) {
    fail(STATUS_INPUT,
         at(name, start.line, 1, "a BIOM table holds counts in samples, not distances; add --raw"));
  }
  text.remove_prefix(start.at);
  char delimiter = ',';
  switch (f) {
    case Format::csv: delimiter = ','; break;
    case Format::tsv:
    case Format::skbio: delimiter = '\t'; break;
    case Format::csv2: delimiter = ';'; break;
    case Format::table: delimiter = ' '; break;
    default: delimiter = find_delimiter(text); break;
  }
  if (decimal_comma && delimiter == ',') {
    fail(STATUS_INPUT, name +
                           ": commas separate the cells, so they cannot be decimal commas; "
                           "drop --decimal-comma or use another delimiter");
  }
  if (delimiter == ';') decimal_comma = true;
  if ((f == Format::automatic || f == Format::bare) && delimiter == ',' && mixed_separators(text)) {
    delimiter = FREE;
  }
  Table t =
      read_delimited(name, text, start.line, delimiter, decimal_comma, options, f == Format::bare);
  if (options.raw && (options.samples_in_columns || start.biom)) {
    if (start.biom && !options.samples_in_columns) {
      t.notes.emplace_back(
          "a BIOM table: its columns, the samples, are the objects, and its rows the variables");
    }
    return transposed(t);
  }
  return t;
}

}  // namespace pcoa::batch
