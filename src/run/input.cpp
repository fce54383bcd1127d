/*
 * Opens an input stream by name, then fills a matrix through a single ListReader, which must
 * finish before the close.
 */
#include "run/input.hpp"

#include "textio/reader.hpp"

namespace pcoa {

void open_input(int unit, FileName& name) {
  open_existing_or_new(unit, name);
  inquire_name(unit, name);
}

void read_table(int unit, MatrixView a, int r, int m) {
  ListReader read(unit);
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= m; ++j) read.real(a(i, j));
  }
  read.finish();
  close_unit(unit);
}

}  // namespace pcoa
