#include "apicore/json/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace oxt::apicore::json {
namespace {

// "k<i>", built by appending (operator+ on a literal trips a false
// -Wrestrict warning of g++ 12 at -O3).
std::string Key(int i) {
  std::string k = "k";
  k += std::to_string(i);
  return k;
}

Value MustParse(std::string_view text) {
  auto v = Parse(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error().text);
  return v ? *v : Value();
}

TEST(JsonParse, CompactRoundTripKeepsTextAndOrder) {
  const char* kTexts[] = {
      R"([1.0e3,12345678901234567890,-1.5E-7,0,-12,123456789012345678901234567890])",
      R"({"z":1,"a":{"y":[],"b":{}},"m":null,"t":true,"f":false,"s":"x"})",
      R"("caf\u00e9 \ud83d\ude00")",  // escapes decode to UTF-8, written raw
      // Containers keep their own keys whatever keys they hold inside.
      R"({"outer":{"inner":1},"list":[{"k":[{"deep":{}}]},2],"after":[]})",
  };
  const char* kWant[] = {
      kTexts[0],
      kTexts[1],
      "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"",
      kTexts[3],
  };
  for (std::size_t i = 0; i < std::size(kTexts); ++i) {
    EXPECT_EQ(Write(MustParse(kTexts[i])), kWant[i]);
  }
}

TEST(JsonParse, DuplicateKeysLastWinsInPlace) {
  EXPECT_EQ(Write(MustParse(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
  // Same for objects large enough to be indexed.
  std::string text = "{";
  for (int i = 0; i < 100; ++i) {
    text += '"';
    text += Key(i);
    text += "\":";
    text += std::to_string(i);
    text += ',';
  }
  text += "\"k5\":\"last\"}";
  Value v = MustParse(text);
  ASSERT_TRUE(v.IsObject());
  EXPECT_EQ(v.AsObject().size(), 100u);
  EXPECT_EQ(v.AsObject()[5].key, "k5");
  EXPECT_EQ(*v.Find("k5"), Value("last"));
  EXPECT_EQ(*v.Find("k99"), Value(99));
  EXPECT_EQ(v.Find("k100"), nullptr);
}

TEST(JsonParse, Errors) {
  const std::string kBad[] = {
      "",
      "{",
      "[1,]",
      "{\"a\" 1}",
      "tru",
      "01",
      "\"\xFF\"",                // invalid UTF-8
      "\"\xC0\xAF\"",            // overlong encoding
      "\"\\ud800\"",             // lone surrogate escape
      "\"\\udc00\"",             // lone low surrogate escape
      "1e400",                   // beyond a double's range
      "[-1E+999]",
      std::string("{}\0{}", 5),  // text after a NUL byte
      "\xEF\xBB\xBF",             // a byte order mark and nothing else
      "\"a\nb\"",                // raw control character
      "1 2",                     // trailing content
      "{\"a\":1}x",
      "{\"a\":1} {}",
      std::string(100000, '['),  // deep nesting: an error, not a crash
  };
  for (const std::string& text : kBad) {
    SCOPED_TRACE(text.substr(0, 20));
    auto v = Parse(text);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().kind, ErrorKind::kParse);
    EXPECT_FALSE(v.error().text.empty());
    // The message may echo input, but never raw bytes outside ASCII.
    for (char c : v.error().text) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  }
}

TEST(JsonParse, AcceptsByteOrderMarkAndTinyNumbers) {
  EXPECT_EQ(Write(MustParse("\xEF\xBB\xBF {\"a\":1} \n")), R"({"a":1})");
  // Underflow is not an error: the text is kept as written.
  EXPECT_EQ(Write(MustParse("[1e-400,-0]")), "[1e-400,-0]");
}

// The reader scans strings and white space in aligned 16-byte blocks: texts
// that end anywhere in a block, inside a string or white space, are read
// without touching a byte past their copy (the sanitizer build checks).
TEST(JsonParse, TextsEndingAnywhereInABlock) {
  for (std::size_t n = 0; n < 48; ++n) {
    SCOPED_TRACE(n);
    const std::string run(n, 'a');
    EXPECT_EQ(MustParse("\"" + run + "\"").AsString(), run);
    EXPECT_FALSE(Parse("\"" + run).has_value());
    EXPECT_EQ(Write(MustParse(std::string(n, ' ') + "[1]" + std::string(n, ' '))), "[1]");
    EXPECT_FALSE(Parse(std::string(n, ' ')).has_value());
  }
}

TEST(JsonParse, DepthLimit) {
  const std::string ok = std::string(512, '[') + std::string(512, ']');
  EXPECT_TRUE(Parse(ok).has_value());
  const std::string deep = std::string(513, '[') + std::string(513, ']');
  auto r = Parse(deep);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text.find("nesting"), std::string::npos);
  EXPECT_TRUE(Parse(deep, ParseOptions{.max_depth = 600}).has_value());
}

TEST(JsonWrite, IndentedAndSorted) {
  Value v = MustParse(R"({"b":[1,{"d":null,"c":[]}],"a":{},"c":"x"})");
  EXPECT_EQ(Write(v, {.indent = "   "}), R"({
   "b": [
      1,
      {
         "d": null,
         "c": []
      }
   ],
   "a": {},
   "c": "x"
})");
  EXPECT_EQ(Write(v, {.sort_keys = true}), R"({"a":{},"b":[1,{"c":[],"d":null}],"c":"x"})");
  EXPECT_EQ(Write(Value(Array{}), {.indent = "  "}), "[]");
}

TEST(JsonWrite, StringEscapes) {
  struct Case {
    std::string in;
    std::string want;
    bool html = true;
  };
  const Case kCases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"<a&b>", R"("\u003ca\u0026b\u003e")"},
      {"<a&b>", R"("<a&b>")", false},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"\xE2\x80\xA8", R"("\u2028")", false},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"a\xFFz", R"("a\ufffdz")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // encoded surrogate
      {"\xE2\x82", R"("\ufffd\ufffd")"},             // truncated sequence
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Write(Value(c.in), {.escape_html = c.html}), c.want);
  }
  // Keys get the same treatment.
  Object o;
  o.Set("<k>", Value(1));
  EXPECT_EQ(Write(Value(o)), R"({"\u003ck\u003e":1})");
}

TEST(JsonValue, NumbersFromCode) {
  struct Case {
    Value v;
    const char* want;
  };
  const Case kCases[] = {
      {Value(0.1), "0.1"},
      {Value(1e-7), "1e-7"},
      {Value(1e21), "1e+21"},
      {Value(1e20), "100000000000000000000"},
      {Value(123456789.0), "123456789"},
      {Value(-0.0), "-0"},
      {Value(0.1f), "0.1"},
      {Value(3.4e38f), "3.4e+38"},
      {Value(std::numeric_limits<double>::quiet_NaN()), "null"},
      {Value(std::numeric_limits<double>::infinity()), "null"},
      {Value(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
      {Value(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {Value(std::int8_t{-5}), "-5"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Write(c.v), c.want);
}

TEST(JsonValue, NumberReadings) {
  EXPECT_EQ(MustParse("12").AsInt64(), 12);
  EXPECT_EQ(MustParse("-9223372036854775808").AsInt64(), INT64_MIN);
  EXPECT_EQ(MustParse("9223372036854775808").AsInt64(), std::nullopt);
  EXPECT_EQ(MustParse("9223372036854775808").AsUint64(), 9223372036854775808u);
  EXPECT_EQ(MustParse("-1").AsUint64(), std::nullopt);
  EXPECT_EQ(MustParse("1.0").AsInt64(), std::nullopt);
  EXPECT_EQ(MustParse("1.0e3").AsDouble(), 1000.0);
  EXPECT_EQ(MustParse("\"12\"").AsInt64(), std::nullopt);

  const char* kValid[] = {"0", "-0", "12", "1.5", "1e3", "1E+3", "-0.5e-2"};
  for (const char* t : kValid) {
    auto v = Value::NumberFromText(t);
    ASSERT_TRUE(v.has_value()) << t;
    EXPECT_EQ(Write(*v), t);
  }
  const char* kInvalid[] = {"", "-", "01", "1.", ".5", "+1", "1e", "1e+", "0x10", "1 ", "NaN"};
  for (const char* t : kInvalid) EXPECT_FALSE(Value::NumberFromText(t).has_value()) << t;
}

TEST(JsonValue, ObjectEditingAndEquality) {
  Object o;
  o.Set("a", 1);
  o.Set("b", "x");
  o["c"] = true;
  o.Set("a", 2);  // replaced in place
  EXPECT_EQ(Write(Value(o)), R"({"a":2,"b":"x","c":true})");
  EXPECT_TRUE(o.Erase("b"));
  EXPECT_FALSE(o.Erase("b"));
  EXPECT_EQ(Write(Value(o)), R"({"a":2,"c":true})");
  // Equality ignores member order but not number text.
  EXPECT_EQ(MustParse(R"({"a":1,"b":[2]})"), MustParse(R"({"b":[2],"a":1})"));
  EXPECT_NE(MustParse(R"({"a":1})"), MustParse(R"({"a":1.0})"));
  EXPECT_NE(MustParse(R"({"a":1})"), MustParse(R"({"a":1,"b":1})"));

  // A large object stays consistent through appends and erases.
  Object big;
  for (int i = 0; i < 100; ++i) big.Set(Key(i), i);
  ASSERT_NE(big.Find("k99"), nullptr);  // builds the index
  big.Set("k100", 100);
  EXPECT_TRUE(big.Erase("k3"));
  EXPECT_EQ(big.Find("k3"), nullptr);
  ASSERT_NE(big.Find("k100"), nullptr);
  EXPECT_EQ(*big.Find("k100"), Value(100));
  EXPECT_EQ(*big.Find("k4"), Value(4));
}

}  // namespace
}  // namespace oxt::apicore::json
