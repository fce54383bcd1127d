// A metadata table: one row per object, its first column the object's id,
// the other columns what is known of it (treatment, habitat, body site):
// what pcoa-plot colours by and what pcoa-batch fits to the ordination.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pcoa {

struct MetadataColumn {
  std::string name;
  bool numeric = false;           // every present value is a number, or the types line says so
  std::vector<std::string> text;  // the cell of each row, as written; empty: missing
  std::vector<double> value;      // numeric columns: the number, NaN where missing
};

// What is wrong with a metadata table, in words that name its place.
struct MetadataError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Metadata {
  std::string id_header;
  std::vector<std::string> ids;   // one per row
  std::vector<std::size_t> line;  // the file's line of each row
  std::vector<MetadataColumn> columns;

  // The column of that name, or nullptr.
  const MetadataColumn* column(std::string_view name) const;
};

// Reads a TSV or CSV table (the separator is the first tab or comma of the
// header; CSV cells may be quoted as R and pandas quote them).  Lines that
// begin with '#' before the header are comments, unless they are the
// header itself (#SampleID, #OTU ID and the like); after the header, a row
// whose id is "#q2:types" declares each column categorical or numeric, and
// other rows whose id begins with '#' are comments.  Empty lines are
// skipped.  Cells that are empty, "NA" or "nan" are missing.  Throws a
// MetadataError naming the line of an unreadable table, a duplicate
// id or column, or a declared numeric column holding a word.
Metadata read_metadata(std::string_view name, std::string_view text);

// The row of each object: rows[i] is the metadata row of ids[i].  Throws a
// MetadataError that names the objects without a row (the first
// ten of them, and how many in all).
std::vector<std::size_t> metadata_rows(std::string_view name, const Metadata& m,
                                       const std::vector<std::string>& ids);

}  // namespace pcoa
