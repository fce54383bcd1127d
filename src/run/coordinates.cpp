/*
 * Reports the number of kept axes, asks for a file name, writes one row per object and confirms in
 * the listing. Questions go to the console, while the report goes to the results stream, which may
 * be a file.
 */
#include "run/coordinates.hpp"

#include "textio/reader.hpp"
#include "textio/writer.hpp"

namespace pcoa {

void save_coordinates(MatrixView alpha, int n, int axes, Method method, int results,
                      FileName& fname) {
  if (method == Method::none) {
    list_write(results, {"The number of positive eigenvalues is:", axes});
  } else {
    list_write(results, {"The number of non-zero eigenvalues is:", axes});
  }
  empty_line(UNIT_CONSOLE_OUT);
  list_write(UNIT_CONSOLE_OUT, {"Name of coordinates file?"});
  read_name(UNIT_CONSOLE_IN, fname);
  open_new(UNIT_COORDINATES, fname);
  // A coordinates file cut short would read as a smaller analysis.
  remove_if_unfinished(UNIT_COORDINATES);
  // The name is read back from the open unit, so the listing below shows what the unit reports.
  inquire_name(UNIT_COORDINATES, fname);
  if (method == Method::none) {
    list_write(results, {"Principal coordinates corresponding"});
    list_write(results, {"to positive eigenvalues only"});
  } else {
    list_write(results, {"Non-zero Principal coordinates"});
  }
  for (int i = 1; i <= n; ++i) matrix_row(UNIT_COORDINATES, alpha, i, axes);
  // Closed before the listing says that the coordinates have been written.
  close_unit(UNIT_COORDINATES);
  list_write(results, {"have been written to output file: \"", fname, "\""});
}

}  // namespace pcoa
