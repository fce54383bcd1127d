// One batch run: read and check the input, analyse it, write the results.
#pragma once

#include <string>

#include "batch/fitting.hpp"
#include "batch/table.hpp"
#include "data/distance.hpp"
#include "data/transform.hpp"
#include "ordination/analysis.hpp"
#include "ordination/iterative.hpp"

namespace pcoa::batch {

struct Config {
  std::string input;     // "-" for standard input
  std::string output;    // the folder to make; empty for none
  bool replace = false;  // the new folder takes the place of an old one
  bool to_stdout = false;
  bool stdin_closed = false;   // standard input was closed when the program started
  bool stdout_closed = false;  // standard output was closed when the program started
  ReadOptions read;
  bool similarity = false;
  bool lower = false;
  std::string transform_name = "none";
  Transform transform = Transform::none;
  std::string coefficient_name = "bray";
  Coefficient coefficient = Coefficient::bray_curtis;
  std::string correction_name = "none";
  Method method = Method::none;
  bool intermediate = false;
  bool quiet = false;
  int threads = 0;  // threads the reading and the analysis divide their work among; 0: one per core
  std::string solver_name = "auto";
  Solver solver = Solver::automatic;
  int axes = 0;         // the leading axes to write; 0: every axis
  std::string project;  // a table of descriptors of the same objects; empty for none
  std::string fit;      // a metadata table of variables to fit; empty for none
  FitSettings fitting;
};

// Runs the analysis the configuration describes; returns the exit status or
// throws a Failure.
int run(const Config& config);

}  // namespace pcoa::batch
