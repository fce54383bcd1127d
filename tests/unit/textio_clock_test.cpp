/*
 * Checks the clock arithmetic in float seconds of the day, midnight included: 10 - 86390 is
 * negative, so a day of 86400 is added, giving 20.
 */
#include <gtest/gtest.h>

#include "textio/ending.hpp"

namespace {

TEST(ElapsedClock, WholeSecondsOfTheDayAndAcrossMidnight) {
  const float ten_oh_five = 10 * 3600 + 5;  // 10:00:05
  EXPECT_EQ(pcoa::seconds_since(ten_oh_five, 0.0f), 36005.0f);
  EXPECT_EQ(pcoa::seconds_since(10 * 3600 + 67, ten_oh_five), 62.0f);  // 10:01:07
  EXPECT_EQ(pcoa::seconds_since(10.0f, 86390.0f), 20.0f);              // 23:59:50 to 00:00:10
  float day = pcoa::elapsed_seconds(0.0f);
  EXPECT_GE(day, 0.0f);
  EXPECT_LT(day, 86400.0f);
}

}  // namespace
