/*
 * Checks that an installed override table hides the real environment, HomeDir included, and that
 * removing the table brings the real environment back.
 */
#include "base/env.h"

#include <gtest/gtest.h>

namespace oxt::base {
namespace {

TEST(EnvTest, OverrideTableReplacesTheProcessEnvironment) {
  SetEnvOverride(std::map<std::string, std::string>{{"HOME", "/tmp/h"}, {"E", ""}});
  EXPECT_EQ(GetEnv("HOME"), "/tmp/h");
  EXPECT_EQ(GetEnv("E"), "");
  EXPECT_EQ(GetEnv("PATH"), std::nullopt);
  EXPECT_EQ(GetEnvOr("PATH", "x"), "x");
  EXPECT_EQ(HomeDir(), "/tmp/h");
  SetEnvOverride(std::nullopt);
  // Relies on PATH being set in the real process environment.
  EXPECT_TRUE(GetEnv("PATH").has_value());
}

}  // namespace
}  // namespace oxt::base
