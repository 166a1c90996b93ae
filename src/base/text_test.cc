#include "base/text.h"

#include <gtest/gtest.h>

namespace oxt::base {
namespace {

TEST(TextTest, TrimSpaceHandlesUnicodeBlanks) {
  EXPECT_EQ(TrimSpace(" \t\r\n\v\fa b\n"), "a b");
  // NBSP, ideographic space and NEL around the text; an invalid byte stops.
  EXPECT_EQ(TrimSpace("\xC2\xA0\xE3\x80\x80x\xC2\x85"), "x");
  EXPECT_EQ(TrimSpace("\xA0x\xA0"), "\xA0x\xA0");
  EXPECT_EQ(TrimSpace("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
  EXPECT_EQ(TrimSpace("   "), "");
}

TEST(TextTest, TrimAsciiSpaceKeepsUnicodeBlanks) {
  EXPECT_EQ(TrimAsciiSpace(" \t\r\n\v\fa b\r\n"), "a b");
  EXPECT_EQ(TrimAsciiSpace("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
  EXPECT_EQ(TrimAsciiSpace(" \t "), "");
  EXPECT_EQ(TrimAsciiSpace(""), "");
}

TEST(TextTest, CaseFoldingIsAsciiOnly) {
  EXPECT_EQ(ToLower("Content-TYPE \xC3\x89"), "content-type \xC3\x89");
  EXPECT_TRUE(EqualFold("Content-Type", "content-type"));
  EXPECT_TRUE(EqualFold("", ""));
  EXPECT_FALSE(EqualFold("true", "tru"));
  EXPECT_FALSE(EqualFold("true", "truee"));
  // Bytes outside ASCII compare exactly: É and é differ.
  EXPECT_FALSE(EqualFold("\xC3\x89", "\xC3\xA9"));
  EXPECT_FALSE(EqualFold("a[", "A{"));
}

}  // namespace
}  // namespace oxt::base
