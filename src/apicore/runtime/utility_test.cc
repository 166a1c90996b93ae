#include "apicore/runtime/utility.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "apicore/runtime/url.h"

namespace oxt::apicore {
namespace {

struct Sample {
#define OXT_FIELDS(X) X(Name, std::string, Key("name")) X(Size, std::int64_t)
  OXT_RECORD(Sample, OXT_FIELDS);
#undef OXT_FIELDS
};

json::Value J(std::string_view text) { return *json::Parse(text); }

TEST(IsUnset, PresentEmptyValuesAreSet) {
  std::optional<std::string> absent, empty = "";
  std::optional<json::Object> no_map, empty_map = json::Object{};
  const std::string* null_ref = nullptr;
  EXPECT_TRUE(IsUnset(absent));
  EXPECT_FALSE(IsUnset(empty));
  EXPECT_TRUE(IsUnset(no_map));
  EXPECT_FALSE(IsUnset(empty_map));
  EXPECT_TRUE(IsUnset(null_ref));
  EXPECT_TRUE(IsUnset(json::Value()));
  EXPECT_FALSE(IsUnset(json::Value("")));
}

TEST(ReadAsJSON, EmptyBodyIsAbsentAndNotAMap) {
  auto v = ReadAsJSON(ToReader("").get());
  ASSERT_TRUE(v.has_value());
  EXPECT_TRUE(v->IsNull());
  auto m = AssertAsMap(*v);
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().text, "<none> is not a map from string to dynamic value");

  EXPECT_FALSE(ReadAsJSON(ToReader("{bad").get()).has_value());
  auto list = AssertAsMap(*ReadAsJSON(ToReader("[1,2]").get()));
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().text, "[1,2] is not a map from string to dynamic value");
  auto ok = AssertAsMap(*ReadAsJSON(ToReader(R"({"n": 1.50})").get()));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->Find("n")->NumberTextOf(), "1.50");  // number text kept
}

TEST(ToFormString, SortedAndEscaped) {
  json::Object m = J(R"({"b": "x y", "a": 1, "c": true, "d": null, "e": "&="})").AsObject();
  EXPECT_EQ(ToFormString(&m), "a=1&b=x+y&c=true&d=&e=%26%3D");
  EXPECT_EQ(ToFormString(nullptr), "");
}

TEST(ToJSONString, ByKind) {
  EXPECT_EQ(ToJSONString(std::string("raw <text>")), "raw <text>");
  EXPECT_EQ(ToJSONString(J(R"({"b": "<", "a": [1]})")), R"({"a":[1],"b":"\u003c"})");
  EXPECT_EQ(ToJSONString(Sample().SetSize(2).SetName("n")), R"({"name":"n","Size":2})");
  EXPECT_EQ(*ToJSONString(ToReader("streamed").get()), "streamed");
}

TEST(ParseToMap, ObjectsOnly) {
  EXPECT_FALSE(ParseToMap(J("[1]")).has_value());
  EXPECT_FALSE(ParseToMap(std::optional<Sample>()).has_value());
  auto m = ParseToMap(Sample().SetName("x"));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(json::Write(json::Value(*m)), R"({"name":"x"})");
}

TEST(GetDateUTCString, HttpDateOfTheProcessClock) {
  base::FakeClock clock(std::chrono::system_clock::time_point(
      std::chrono::seconds(1136214245)));  // 2006-01-02 15:04:05 UTC
  base::SetClock(&clock);
  EXPECT_EQ(GetDateUTCString(), "Mon, 02 Jan 2006 15:04:05 GMT");
  base::SetClock(nullptr);
}

}  // namespace
}  // namespace oxt::apicore

namespace oxt::apicore {
namespace {

// Printed URLs never carry a query value or user information.
TEST(RedactUrl, MasksEveryQueryValueAndTheUserInformation) {
  struct Case {
    const char* url;
    const char* expected;
  } cases[] = {
      {"http://h/p?token=abc&x=1", "http://h/p?token=***&x=***"},
      {"http://h/p?SecurityToken=t&empty=&flag", "http://h/p?SecurityToken=***&empty=&flag"},
      {"https://tok@h:8/p?a=b#frag", "https://***@h:8/p?a=***#frag"},
      {"https://u:pw@h/p", "https://***@h/p"},
      {"http://h/p/a@b", "http://h/p/a@b"},
      {"http://h/p", "http://h/p"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactUrl(c.url), c.expected) << c.url;
}

}  // namespace
}  // namespace oxt::apicore
