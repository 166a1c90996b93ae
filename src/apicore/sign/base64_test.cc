#include "apicore/sign/base64.h"

#include <gtest/gtest.h>

namespace oxt::apicore::sign {
namespace {

TEST(Base64, EncodeAndDecodeKnownAnswers) {
  struct Case {
    std::string_view plain, encoded;
  };
  const Case kCases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string_view("\xfb\xff\xbf\x00", 4), "+/+/AA=="},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Base64Encode(c.plain), c.encoded) << c.encoded;
    auto decoded = Base64Decode(c.encoded);
    ASSERT_TRUE(decoded.has_value()) << c.encoded;
    EXPECT_EQ(*decoded, c.plain) << c.encoded;
  }
}

TEST(Base64, DecodeRejectsMalformedInput) {
  const std::string_view kBad[] = {
      "Zg",        // missing padding
      "Zg=",       // short padding
      "Zm9",       // length not a multiple of 4
      "Zm9v\n",    // white space
      "Zm 9v",     // white space inside
      "Zm9-",      // URL-safe alphabet
      "Zm9_",      // URL-safe alphabet
      "Z===",      // too much padding
      "====",      // padding only
      "Zg==Zg==",  // padding in the middle
      "Zm=v",      // padding inside a group
      "Zh==",      // non-zero spare bits after one byte
      "Zm9=",      // non-zero spare bits after two bytes
      "Zm9\xc3",      // byte outside the alphabet
  };
  for (std::string_view bad : kBad) {
    EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace oxt::apicore::sign
