// The input files: a square distance or similarity matrix, or a raw data
// table, each taken by one free-format read.
#pragma once

#include "core/matrix.hpp"
#include "textio/streams.hpp"

namespace pcoa {

// Opens an input file by the name typed (a missing file is created empty)
// and puts the name as stored back into name.
void open_input(int unit, FileName& name);

// Reads r x m values, row by row, into the leading block of a, then closes
// the file.  Values the read leaves unassigned keep what a held.
void read_table(int unit, MatrixView a, int r, int m);

}  // namespace pcoa
