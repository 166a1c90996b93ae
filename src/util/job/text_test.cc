/*
 * Table-driven checks that the integer and float parsers accept only plain signed decimal text and
 * reject blanks, other bases, digit separators, doubled signs and values out of range.
 */
#include "util/job/text.h"

#include <gtest/gtest.h>

namespace oxt::util::detail {
namespace {

TEST(TextTest, Integers) {
  struct Case {
    std::string in;
    std::optional<int64_t> want64;
    std::optional<int32_t> want32;
  };
  // The 2147483648 and 9223372036854775808 rows show each width failing one past its maximum,
  // while the wider parser still accepts the first of them.
  const Case cases[] = {
      {"42", 42, 42},
      {"+7", 7, 7},
      {"-3", -3, -3},
      {"2147483648", 2147483648LL, std::nullopt},
      {"9223372036854775807", INT64_MAX, std::nullopt},
      {"9223372036854775808", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt},
      {" 2", std::nullopt, std::nullopt},
      {"2 ", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"1_000", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseInt64(c.in), c.want64) << c.in;
    EXPECT_EQ(ParseInt32(c.in), c.want32) << c.in;
  }
}

TEST(TextTest, Floats) {
  struct Case {
    std::string in;
    std::optional<float> want;
  };
  // "1e39" is out of float range, so from_chars reports an error; "0x1p3" stops at the x after the
  // leading 0, so the end check rejects it.
  const Case cases[] = {
      {"0.5", 0.5f},   {"+.5", 0.5f},     {"-2", -2.0f},     {"8.8e1", 88.0f},
      {"1e", std::nullopt}, {"--1", std::nullopt}, {"+-1", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x1p3", std::nullopt},
      {"1e39", std::nullopt}, {"", std::nullopt},  {"1.5 ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFloat32(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace oxt::util::detail
