#include "apicore/json/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "apicore/json/events.h"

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

// The elements of an array counted from the text after its '[', as a list
// is sized before it is filled.
TEST(JsonEvents, CountElementsAhead) {
  struct Case {
    const char* ahead;
    std::size_t count;
  };
  const Case kCases[] = {
      {"]", 0},
      {" \n]", 0},
      {"1]", 1},
      {"1, 2 ,3]", 3},
      {"[],[1,2],{}],[9]", 3},
      {R"({"a":[1,2],"b":{"c":"]"}},{"d":",}"}])", 2},
      {R"("x\"],[", "\\", "\\\"", 4])", 4},
      {"null,true,\"\"] trailing, text", 3},
      {"1,2", 2},        // text that ends early
      {"\"open, ", 1},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(CountElements(c.ahead), c.count) << c.ahead;
  }
  // Long texts are scanned in blocks: strings with brackets, commas, quotes
  // and backslashes at every offset, nesting across block ends.
  for (std::size_t shift = 0; shift < 70; shift += 3) {
    for (std::size_t n : {1, 2, 9, 150}) {
      std::string text(shift, ' ');
      for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) text += " , ";
        text += R"({"k":"a,]\"}[\\","l":[1,{"m":")" + std::string(i % 37, 'x') +
                R"("}],"n":"\\"})";
      }
      text += "], [1,2]";
      SCOPED_TRACE(testing::Message() << shift << " " << n);
      EXPECT_EQ(CountElements(text), n);
      auto parsed = Parse("[" + text.substr(0, text.size() - 7));
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(parsed->AsArray().size(), n);
    }
  }
  EXPECT_EQ(CountElements(",,,,]"), 5u);  // no more than it has bytes
}

// The event reader reads a strict subset of what Parse reads, and reads it
// the same way: whatever it reads, Parse reads to the same value.
TEST(JsonEvents, ReadsWhatParseReadsTheSameWay) {
  struct Case {
    std::string text;
    bool read;    // the event reader reads it
    bool parses;  // Parse reads it
  };
  const std::string deep(512, '[');
  const Case kCases[] = {
      {R"({"a":[1,-0,0.5,-12.25,true,false,null,{},[],""],"b":{"c":{"d":[[]]}}})", true, true},
      {R"(["q\"b\\s\/b\bf\fn\nr\rt\t", "\u00e9\ud83d\ude00\u0000\u003c"])", true, true},
      {" \t\r\n[ { } , [ ] , \"\xC3\xA9\xF0\x9F\x98\x80\x7F\" ] \n", true, true},
      {"\xEF\xBB\xBF{\"k\":\"v\",\"k\":\"w\"}", true, true},
      {"12345678901234567890123456789012345678901234567890.123456789012", true, true},
      {deep + std::string(512, ']'), true, true},
      // Left to Parse although well-formed.
      {"[1e5]", false, true},
      {"[1.5E-3]", false, true},
      {"1" + std::string(64, '0'), false, true},
      // Not well-formed.
      {deep + "[" + std::string(513, ']'), false, false},
      {"", false, false},
      {" ", false, false},
      {"[1,]", false, false},
      {R"({"a":1,})", false, false},
      {R"({"a" 1})", false, false},
      {"{a:1}", false, false},
      {"[01]", false, false},
      {"[1.]", false, false},
      {"[.5]", false, false},
      {"[-]", false, false},
      {"[+1]", false, false},
      {"[tru]", false, false},
      {"[nul]", false, false},
      {"[1 2]", false, false},
      {"[1]x", false, false},
      {"[1] [2]", false, false},
      {std::string("[1]\0", 4), false, false},
      {std::string("[\"a\0\"]", 6), false, false},
      {"[\"\x01\"]", false, false},
      {R"(["\ud800"])", false, false},
      {R"(["\ud800\u0041"])", false, false},
      {R"(["\x"])", false, false},
      {R"(["\u12G4"])", false, false},
      {R"(["abc)", false, false},
      {R"(["ab\)", false, false},
      {"[\"\xFF\"]", false, false},
      {"[\"\xED\xA0\x80\"]", false, false},
      {"[\"\xC0\xAF\"]", false, false},
      {"{\"\xC3\":1}", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    ValueBuilder builder;
    const bool read = ReadEvents(c.text, builder);
    auto parsed = Parse(c.text);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(parsed.has_value(), c.parses);
    if (read && parsed) {
      const Value value = builder.Take();
      EXPECT_EQ(Write(value), Write(*parsed));
      EXPECT_EQ(value, *parsed);
    }
  }
  // A lone low surrogate: Parse refuses the text the escape would make, and
  // the event reader the escape itself.
  ValueBuilder builder;
  EXPECT_FALSE(ReadEvents(R"(["\udc00"])", builder));
  EXPECT_FALSE(Parse(R"(["\udc00"])").has_value());
}

// The reader hands the text after each array's '[' to its consumer; a stop
// by the consumer and malformed text end the reading.
TEST(JsonEvents, ReadEventsPassesTheTextAhead) {
  // Takes every part; the tests below override what they look at.
  struct Accept : Events {
    bool Null() override { return true; }
    bool Bool(bool) override { return true; }
    bool Number(std::string_view) override { return true; }
    bool String(std::string_view) override { return true; }
    bool Key(std::string_view) override { return true; }
    bool StartObject() override { return true; }
    bool EndObject() override { return true; }
    bool StartArray(std::string_view) override { return true; }
    bool EndArray() override { return true; }
  };
  struct Recorder final : Accept {
    bool StartArray(std::string_view a) override {
      ahead.emplace_back(a);
      return true;
    }
    std::vector<std::string> ahead;
  };
  std::string text = R"({"a":[1,[2]]} )";
  Recorder r;
  ASSERT_TRUE(ReadEvents(text, r));
  EXPECT_EQ(r.ahead, (std::vector<std::string>{"1,[2]]} ", "2]]} "}));

  EXPECT_FALSE(ReadEvents("[1,]", r));
  struct Stopper final : Accept {
    bool Number(std::string_view) override { return false; }
  } stopper;
  EXPECT_FALSE(ReadEvents("[1]", stopper));
}

}  // namespace
}  // namespace oxt::apicore::json
