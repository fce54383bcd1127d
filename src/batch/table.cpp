#include "batch/table.hpp"

#include <algorithm>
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

struct Record {
  int line = 0;
  std::vector<Cell> cells;
  std::deque<std::string> unescaped;  // texts of quoted cells holding ""
};

// Splits the text into records.  delimiter ' ' takes runs of blanks and
// tabs as one separator and ignores them at both ends of a line; any other
// delimiter separates exactly, blanks around a cell trimmed.  A quoted cell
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
        while (!at_line_end() && peek() != delimiter_ && !(delimiter_ == ' ' && blank(peek()))) {
          ++pos_;
        }
        std::size_t end = pos_;
        while (end > start && blank(text_[end - 1])) --end;
        cell.text = text_.substr(start, end - start);
      }
      r.cells.push_back(cell);
      if (delimiter_ == ' ') {
        skip_blanks();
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
    if (!at_line_end() && peek() != delimiter_ && delimiter_ != ' ') {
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

// A cell that should be a number is not one: why, and what to do.
[[noreturn]] void not_a_number(const std::string& name, int line, const Cell& cell,
                               bool decimal_comma) {
  std::string_view t = cell.text;
  double v = 0.0;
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

std::vector<Line> nonempty_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  int number = 1;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(pos, end - pos);
    if (l.find_first_not_of(" \t") != std::string_view::npos) lines.push_back({l, number});
    pos = end;
    if (pos < text.size() && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
      ++pos;
    }
    ++pos;
    ++number;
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
  Table t;
  t.rows = t.columns = n;
  t.values.assign(static_cast<std::size_t>(n) * n, 0.0);
  t.column.assign(static_cast<std::size_t>(n) * n, 0);
  // The first row's count tells the shape: n values square, none a lower
  // triangle, one a lower triangle with its diagonal.
  const std::size_t first = words(lines[1].text).size() - 1;
  enum { square, lower, lower_diagonal } shape = square;
  if (n > 1 && first == 0) shape = lower;
  if (n > 1 && first == 1) shape = lower_diagonal;
  t.format = shape == square ? "phylip-square" : "phylip-lower";
  for (int i = 0; i < n; ++i) {
    const Line& l = lines[static_cast<std::size_t>(i) + 1];
    std::vector<std::string_view> w = words(l.text);
    const std::size_t want = shape == square ? n : shape == lower ? i : i + 1;
    if (w.size() - 1 != want) {
      fail(STATUS_INPUT,
           at(name, l.number, 1,
              "rows of unequal length: this row holds " +
                  plural(static_cast<long long>(w.size()) - 1, "value", "values") + " where " +
                  (shape == square ? "a square" : "a lower-triangular") + " PHYLIP matrix of " +
                  std::to_string(n) + " has " + std::to_string(want) + " in this row"));
    }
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
  const int threads = options.threads;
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
  in_parallel(n, threads, [&](int p) {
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
  in_parallel(n, threads, [&](int p) {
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

// A delimited table: an optional header row, an optional first column of
// labels, rows of numbers.
Table read_delimited(const std::string& name, std::string_view text, char delimiter,
                     bool decimal_comma, const ReadOptions& options, bool bare_only) {
  Lexer lex(name, text, delimiter);
  Record first;
  if (!lex.next(first)) fail(STATUS_INPUT, name + ": the file holds no values; give a table");
  Record second;
  const bool has_second = lex.next(second);
  Record third;
  const bool has_third = has_second && lex.next(third);

  Table t;
  t.delimiter = delimiter;
  t.decimal_comma = decimal_comma;

  // A header row: a label after the first cell, an empty first cell, or
  // (as R's write.table writes) one cell fewer than every row after it.
  const bool one_short = has_second && first.cells.size() + 1 == second.cells.size() &&
                         (!has_third || third.cells.size() == second.cells.size());
  bool header = one_short;
  for (std::size_t k = 0; k < first.cells.size(); ++k) {
    const Cell& c = first.cells[k];
    if (k > 0 && label_cell(c, decimal_comma)) header = true;
    if (k == 0 && c.text.empty() && first.cells.size() > 1) header = true;
  }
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
    row_names =
        short_header || first.cells[0].text.empty() || label_cell(second.cells[0], decimal_comma);
  } else if (!bare_only) {
    row_names = label_cell(first.cells[0], decimal_comma);
  }
  // A named header cell over numbers may head labels (pandas' to_csv of a
  // frame whose index has a name) or a variable: in a raw table the reading
  // looks at the whole column before it decides.
  const bool named_numbers =
      header && !short_header && !row_names && options.raw && !first.cells[0].text.empty();
  if (options.row_labels == RowLabels::yes && !bare_only) row_names = true;
  if (options.row_labels == RowLabels::no && !short_header) row_names = false;
  if (!header && !row_names && !options.raw) bare_only = true;

  if (header) {
    t.header_line = first.line;
    for (std::size_t k = (row_names && !short_header) ? 1 : 0; k < first.cells.size(); ++k) {
      t.column_labels.emplace_back(first.cells[k].text);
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
    const int values_here = static_cast<int>(r.cells.size()) - offset;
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
    for (std::size_t k = static_cast<std::size_t>(offset); k < r.cells.size(); ++k) {
      double v = 0.0;
      if (!number_cell(r.cells[k], decimal_comma, v)) {
        not_a_number(name, r.line, r.cells[k], decimal_comma);
      }
      t.values.push_back(v);
      t.column.push_back(r.cells[k].column);
    }
  };
  // A square matrix holds width rows of width values: room for them at once.
  if (!options.raw && width <= (1 << 15)) {
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(width);
    t.values.reserve(cells);
    t.column.reserve(cells);
  }
  if (!header) take(first);
  if (has_second) take(second);
  if (has_third) {
    take(third);
    if (!take_in_parallel(name, lex.rest(), lex.line(), delimiter, width, row_names, decimal_comma,
                          options, t)) {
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
      Lexer again(name, text, delimiter);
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
  return read_delimited(name, text, delimiter, decimal_comma, options, f == Format::bare);
}

}  // namespace pcoa::batch
