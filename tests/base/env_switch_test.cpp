// The one on/off rule of the environment switches.
#include <gtest/gtest.h>

#include "base/env_switch.h"

namespace {

TEST(EnvSwitch, OnlyOneTrueAndOnCountAsOn) {
  for (const char* on : {"1", "true", "TRUE", " On ", "\ttrue\n"}) EXPECT_TRUE(util::is_truthy(on)) << on;
  for (const char* off : {"", "0", "01", "yes", "enabled", "on1", "t"}) EXPECT_FALSE(util::is_truthy(off)) << off;
}

}  // namespace
