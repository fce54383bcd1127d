// The metadata table as pcoa-plot reads it: the shared reader, its errors
// made the plot's input failures.
#pragma once

#include "plot/failure.hpp"
#include "shared/metadata.hpp"

namespace pcoa::plot {

using pcoa::Metadata;
using pcoa::MetadataColumn;

inline Metadata parse_metadata(std::string_view name, std::string_view text) {
  try {
    return pcoa::read_metadata(name, text);
  } catch (const MetadataError& e) {
    fail(STATUS_INPUT, e.what());
  }
}

inline std::vector<std::size_t> match_rows(std::string_view name, const Metadata& m,
                                           const std::vector<std::string>& ids) {
  try {
    return pcoa::metadata_rows(name, m, ids);
  } catch (const MetadataError& e) {
    fail(STATUS_INPUT, e.what());
  }
}

}  // namespace pcoa::plot
