#include "apicore/sign/encode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "apicore/sign/time_text.h"
#include "base/clock.h"

namespace oxt::apicore::sign {
namespace {

TEST(Encode, EscapingForms) {
  struct Case {
    std::string_view in, form, percent;
  };
  const Case kCases[] = {
      {"", "", ""},
      {"aZ09-_.~", "aZ09-_.~", "aZ09-_.~"},
      {"a/b c~d*", "a%2Fb+c~d%2A", "a%2Fb%20c~d%2A"},
      {"x+y=z&w", "x%2By%3Dz%26w", "x%2By%3Dz%26w"},
      {"%7E", "%257E", "%257E"},
      {"\xc3\xa4\n", "%C3%A4%0A", "%C3%A4%0A"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FormEscape(c.in), c.form) << c.in;
    EXPECT_EQ(GetEncodeParam(c.in), c.percent) << c.in;
  }
  EXPECT_EQ(GetEncodeParam(std::optional<std::string>()), "");
}

TEST(Encode, FormEncodeSortsAndEscapes) {
  StringMap params = {{"b", "x y"}, {"a", std::nullopt}, {"B", "&"}, {"c d", ""}};
  EXPECT_EQ(FormEncode(params), "B=%26&a=&b=x+y&c+d=");
  EXPECT_EQ(FormEncode({}), "");
}

TEST(Encode, FixPercentEncoding) {
  std::string s = "x+y|a+b*%7Ec%7e";
  FixPercentEncoding(s, 4);
  EXPECT_EQ(s, "x+y|a%20b%2A~c%7e");
}

TEST(TimeText, TimestampAndHttpDateFollowTheClock) {
  struct Case {
    int64_t epoch;
    std::string_view timestamp, http_date;
  };
  const Case kCases[] = {
      {1797199325, "2026-12-13T22:02:05Z", "Sun, 13 Dec 2026 22:02:05 GMT"},
      {1709164809, "2024-02-29T00:00:09Z", "Thu, 29 Feb 2024 00:00:09 GMT"},
      {946684799, "1999-12-31T23:59:59Z", "Fri, 31 Dec 1999 23:59:59 GMT"},
      {0, "1970-01-01T00:00:00Z", "Thu, 01 Jan 1970 00:00:00 GMT"},
  };
  for (const auto& c : kCases) {
    // Sub-second parts are dropped, never rounded up.
    base::FakeClock clock(std::chrono::system_clock::time_point(
        std::chrono::seconds(c.epoch) + std::chrono::milliseconds(999)));
    base::SetClock(&clock);
    EXPECT_EQ(GetTimestamp(), c.timestamp);
    EXPECT_EQ(GetHttpDate(), c.http_date);
    base::SetClock(nullptr);
  }
}

TEST(TimeText, NonceHasVersionBitsAndVaries) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string n = GetNonce();
    ASSERT_EQ(n.size(), 32u);
    EXPECT_EQ(n.find_first_not_of("0123456789abcdef"), std::string::npos) << n;
    EXPECT_EQ(n[12], '2') << n;                             // byte 6: 0010xxxx
    EXPECT_NE(std::string_view("89ab").find(n[16]), std::string_view::npos)
        << n;                                               // byte 8: 10xxxxxx
    seen.insert(n);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace oxt::apicore::sign
