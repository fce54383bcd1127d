// Captures what a piece of code writes on the console through the stream
// table.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "textio/streams.hpp"

namespace pcoa::testing_support {

template <class F>
std::string console_output(F&& write) {
  connect_console();
  ::testing::internal::CaptureStdout();
  write();
  flush_console();
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace pcoa::testing_support
