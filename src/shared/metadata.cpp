/*
 * Reads a table of sample metadata from text and matches its rows to a list of object ids. The
 * separator is found first, because the splitting into records depends on it; header, types line
 * and data rows are then taken from the records. Column types are settled last, when every row is
 * in, so a types line counts wherever it stands. Problems are thrown as MetadataError, mostly with
 * the line where the record starts. The row lookup works on the finished table and relies on its
 * ids being unique.
 */
#include "shared/metadata.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>


namespace pcoa {

namespace {

[[noreturn]] void bad(std::string_view name, std::size_t line, const std::string& what) {
  throw MetadataError(std::string(name) + ":" + std::to_string(line) + ": " + what);
}

struct Record {
  std::size_t line = 0;  // where the record starts, from 1
  std::vector<std::string> cells;
};

// Splits the text into records of cells.  A cell that begins with a double
// quote runs to the matching quote, a doubled quote standing for one, and
// may hold separators and line ends.  Blanks around a cell are kept, as a
// label may begin with one, except the line end's carriage return.
std::vector<Record> records(std::string_view name, std::string_view text, char sep) {
  std::vector<Record> out;
  std::size_t i = 0, line = 1;
  // Left in place, the mark would become part of the first header cell.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a byte-order mark
  while (i < text.size()) {
    Record r;
    r.line = line;
    std::string cell;
    bool record_done = false;
    while (!record_done) {
      if (i < text.size() && text[i] == '"') {
        // The line count moves on inside a quoted cell, so the opening line is kept for the error
        // message.
        const std::size_t opened = line;
        ++i;
        for (;;) {
          if (i >= text.size()) bad(name, opened, "a quoted cell that is never closed");
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              cell += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          cell += text[i++];
        }
      }
      while (i < text.size() && text[i] != sep && text[i] != '\n') cell += text[i++];
      // Text after a closing quote has been joined to the cell by now, so "a"b reads as ab. The
      // carriage return is removed after that, which covers quoted cells before a line end too.
      if (!cell.empty() && cell.back() == '\r') cell.pop_back();
      r.cells.push_back(std::move(cell));
      cell.clear();
      // A separator at the very end of the text still yields a last empty cell, since the loop
      // comes round once more before it stops here. A final line end starts no further record.
      if (i >= text.size()) {
        record_done = true;
      } else if (text[i] == sep) {
        ++i;
      } else {
        ++i;
        ++line;
        record_done = true;
      }
    }
    // Blank records are dropped after their lines were counted, so later line numbers still match
    // the text. A record that is kept has at least one cell, which lets callers read cells[0]
    // unchecked.
    const bool empty = std::all_of(r.cells.begin(), r.cells.end(), [](const std::string& c) {
      return c.find_first_not_of(" \t") == std::string::npos;
    });
    if (!empty) out.push_back(std::move(r));
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The headers QIIME 2 takes for an id column that begins with '#'.
bool hash_id_header(std::string_view cell) {
  static const std::string_view names[] = {"#SampleID", "#Sample ID", "#OTUID", "#OTU ID"};
  return std::find(std::begin(names), std::end(names), cell) != std::end(names);
}

bool missing(std::string_view cell) {
  std::string t = lower(cell);
  return t.find_first_not_of(" \t") == std::string::npos || t == "na" || t == "nan";
}

// from_chars accepts neither a leading blank nor a plus sign, hence the trimming. The whole cell
// must be used up, so 12a is text, and so are infinities and values too large for a double. v has
// a meaning only when the result is true.
bool parse_number(std::string_view cell, double& v) {
  std::size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
  if (a == std::string_view::npos) return false;
  cell = cell.substr(a, b - a + 1);
  if (!cell.empty() && cell[0] == '+') cell.remove_prefix(1);
  auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
  return ec == std::errc() && end == cell.data() + cell.size() && std::isfinite(v);
}

}  // namespace

// The pointer leads into columns, so it lasts no longer than that vector stays unchanged; an
// unknown name gives nullptr.
const MetadataColumn* Metadata::column(std::string_view name) const {
  for (const MetadataColumn& c : columns) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

Metadata read_metadata(std::string_view name, std::string_view text) {
  // The header is the first line that is not a comment; its first tab or
  // comma tells the separator.
  std::size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  char sep = '\t';
  for (std::size_t pos = start; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    std::string_view l = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    // The first cell is cut at a tab, a comma or a carriage return, as the separator is not known
    // yet. A line that starts with #SampleID is thus taken for the header and not for a comment.
    bool comment =
        !l.empty() && l[0] == '#' && !hash_id_header(l.substr(0, l.find_first_of("\t,\r")));
    if (!comment && l.find_first_not_of(" \t\r") != std::string_view::npos) {
      std::size_t tab = l.find('\t'), comma = l.find(',');
      // A tab wins when both occur: a header with a tab and the column name "depth, m" is split at
      // the tab.
      sep = tab == std::string_view::npos && comma != std::string_view::npos ? ',' : '\t';
      break;
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }

  std::vector<Record> rows = records(name, text, sep);
  std::size_t h = 0;
  while (h < rows.size() && !rows[h].cells[0].empty() && rows[h].cells[0][0] == '#' &&
         !hash_id_header(rows[h].cells[0])) {
    ++h;
  }
  if (h == rows.size()) throw MetadataError(std::string(name) + ": no header line");
  Record& header = rows[h];
  // R's write.table writes no header cell over the row names: the data rows
  // are one cell longer than the header.
  if (h + 1 < rows.size() && !header.cells[0].empty() && header.cells[0][0] != '#' &&
      std::all_of(rows.begin() + static_cast<std::ptrdiff_t>(h) + 1, rows.end(),
                  [&](const Record& r) {
                    return (!r.cells[0].empty() && r.cells[0][0] == '#') ||
                           r.cells.size() == header.cells.size() + 1;
                  })) {
    // An empty id header puts the names back over their columns: pH and depth above rows of three
    // cells become "", pH and depth.
    header.cells.insert(header.cells.begin(), std::string());
  }
  if (header.cells.size() < 2) {
    bad(name, header.line,
        "the header names no column after the ids: a metadata table has the ids first, "
        "then one column or more, separated by tabs or commas");
  }
  Metadata m;
  m.id_header = header.cells[0];
  std::unordered_map<std::string, std::size_t> seen_column;
  for (std::size_t k = 1; k < header.cells.size(); ++k) {
    MetadataColumn c;
    c.name = header.cells[k];
    if (c.name.empty()) bad(name, header.line, "column " + std::to_string(k + 1) + " has no name");
    if (!seen_column.emplace(c.name, k).second) {
      bad(name, header.line, "two columns are named \"" + c.name + "\"");
    }
    m.columns.push_back(std::move(c));
  }

  std::vector<int> declared(m.columns.size(), -1);  // -1 unsaid, 0 categorical, 1 numeric
  std::unordered_map<std::string, std::size_t> seen_id;
  for (std::size_t t = h + 1; t < rows.size(); ++t) {
    Record& r = rows[t];
    // This reference stays good to the end of the row, because the moves below start at the second
    // cell.
    const std::string& id = r.cells[0];
    if (!id.empty() && id[0] == '#') {
      // Other rows that begin with # are comments, even between data rows.
      if (lower(id) != "#q2:types") continue;
      for (std::size_t k = 1; k < r.cells.size() && k <= m.columns.size(); ++k) {
        std::string type = lower(r.cells[k]);
        if (type == "numeric") {
          declared[k - 1] = 1;
        } else if (type == "categorical") {
          declared[k - 1] = 0;
        } else if (!type.empty()) {
          bad(name, r.line,
              "the types line declares \"" + r.cells[k] +
                  "\": each column is categorical or "
                  "numeric");
        }
      }
      continue;
    }
    // A surplus cell has no column to go to, and dropping it could hide a stray separator.
    if (r.cells.size() > m.columns.size() + 1) {
      bad(name, r.line,
          std::to_string(r.cells.size()) + " cells where the header names " +
              std::to_string(m.columns.size() + 1));
    }
    if (id.empty()) bad(name, r.line, "a row without an id");
    if (!seen_id.emplace(id, t).second) bad(name, r.line, "the id \"" + id + "\" comes twice");
    m.ids.push_back(id);
    m.line.push_back(r.line);
    // A short row leaves its last cells missing, as spreadsheets write it.
    for (std::size_t k = 0; k < m.columns.size(); ++k) {
      // One value is added to every column for each id, even when the cell is absent, so an index
      // i means the same row in ids, line and each column's text.
      m.columns[k].text.push_back(k + 1 < r.cells.size() ? std::move(r.cells[k + 1])
                                                         : std::string());
    }
  }

  for (std::size_t k = 0; k < m.columns.size(); ++k) {
    MetadataColumn& c = m.columns[k];
    bool all_numbers = true, any = false;
    // Missing cells keep this NaN, so value stays in step with text in a numeric column.
    c.value.assign(c.text.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      if (missing(c.text[i])) {
        // Blank, NA and nan all end up as the empty string, one form for a missing cell.
        c.text[i].clear();
        continue;
      }
      any = true;
      double v = 0.0;
      if (parse_number(c.text[i], v)) {
        c.value[i] = v;
      } else {
        all_numbers = false;
        if (declared[k] == 1) {
          throw MetadataError(std::string(name) + ": column \"" + c.name +
                              "\" is declared numeric but holds \"" + c.text[i] + "\" for " +
                              m.ids[i]);
        }
      }
    }
    // Undeclared cells 6.5, NA, 7 make a numeric column with NaN in the middle, while 6.5 and high
    // make a categorical one. A column with nothing but missing cells is numeric only if declared
    // so, and a categorical declaration holds even over numbers.
    c.numeric = declared[k] == 1 || (declared[k] == -1 && any && all_numbers);
    if (!c.numeric) c.value.clear();
  }
  return m;
}

std::vector<std::size_t> metadata_rows(std::string_view name, const Metadata& m,
                                       const std::vector<std::string>& ids) {
  // The keys are views of the strings in m.ids, which must stay put while the map is in use.
  std::unordered_map<std::string_view, std::size_t> row;
  for (std::size_t r = 0; r < m.ids.size(); ++r) row.emplace(m.ids[r], r);
  std::vector<std::size_t> rows;
  // Absent ids are gathered before throwing, so that one message covers them together.
  std::vector<std::string_view> absent;
  for (const std::string& id : ids) {
    auto it = row.find(id);
    if (it == row.end()) {
      absent.push_back(id);
    } else {
      rows.push_back(it->second);
    }
  }
  if (!absent.empty()) {
    std::string list;
    for (std::size_t k = 0; k < absent.size() && k < 10; ++k) {
      list += (k == 0 ? "\"" : ", \"") + std::string(absent[k]) + "\"";
    }
    // With 13 absent ids, ten are named and "and 3 more" follows.
    if (absent.size() > 10) list += " and " + std::to_string(absent.size() - 10) + " more";
    throw MetadataError(std::string(name) + " has no row for " + std::to_string(absent.size()) +
                        (absent.size() == 1 ? " object: " : " objects: ") + list);
  }
  // The rows come in the order of ids, and table rows that no id asks for are left out without an
  // error.
  return rows;
}

}  // namespace pcoa
