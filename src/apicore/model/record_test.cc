#include "apicore/model/record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apicore/model/event_decode.h"

namespace sample {

using namespace oxt::apicore::model::types;

struct Inner {
#define OXT_FIELDS(X)                                     \
  X(Name, std::string, Pattern("[a-z]+"), MaxLength(5))   \
  X(Count, std::int32_t, Maximum(10), Minimum(1))         \
  X(Code, std::string, MinLength(2), MaxLength(3))
  OXT_RECORD(Inner, OXT_FIELDS);
#undef OXT_FIELDS
};

struct Sample {
#define OXT_FIELDS(X)                                        \
  X(Action, std::string, Key("action,omitempty"), Require()) \
  X(Text, std::string)                                       \
  X(Flag, bool)                                              \
  X(Small, std::int8_t)                                      \
  X(Total, std::int64_t)                                     \
  X(Port, std::uint16_t)                                     \
  X(Ratio, double)                                           \
  X(Price, float, Maximum(0.1))                              \
  X(Child, Inner)                                            \
  X(Children, List<Inner>, MaxItems(2))                      \
  X(Tags, List<std::string>, MinItems(1), Pattern("t[0-9]")) \
  X(Labels, StringMap)                                       \
  X(Extra, Dynamic)                                          \
  X(Settings, DynamicMap)
  OXT_RECORD(Sample, OXT_FIELDS);
#undef OXT_FIELDS
};

struct Empty {
#define OXT_FIELDS(X)
  OXT_RECORD(Empty, OXT_FIELDS);
#undef OXT_FIELDS
};

// A record that holds a list of itself, and a field named like its type.
struct Node {
#define OXT_FIELDS(X)  \
  X(Id, std::string)   \
  X(Kids, List<Node>)  \
  X(Inner, sample::Inner)
  OXT_RECORD(Node, OXT_FIELDS);
#undef OXT_FIELDS
};

OXT_RECORD_TEXT(Sample)
OXT_RECORD_TEXT(Empty)

}  // namespace sample

namespace oxt::apicore::model {
namespace {

using sample::Empty;
using sample::Inner;
using sample::Node;
using sample::Sample;

// Decodes `input` tolerantly and expects either the compact JSON of the
// resulting record or an error containing `error`.
struct DecodeCase {
  const char* input;
  const char* want_json;  // nullptr when an error is expected
  const char* error = "";
};

const DecodeCase kDecodeCases[] = {
    // Integers from strings, fractions, empties, null and booleans.
    {R"({"Total":"12"})", R"({"Total":12})"},
    {R"({"Total":12.9})", R"({"Total":12})"},
    {R"({"Total":-12.9})", R"({"Total":-12})"},
    {R"({"Total":"7.5"})", R"({"Total":7})"},
    {R"({"Total":""})", R"({"Total":0})"},
    {R"({"Total":null})", R"({})"},
    {R"({"Total":true})", R"({"Total":1})"},
    {R"({"Total":"9223372036854775807"})", R"({"Total":9223372036854775807})"},
    {R"({"Total":[1]})", nullptr, "fuzzyIntegerDecoder: not number or string"},
    {R"({"Total":"1e3"})", nullptr, "read int64: invalid syntax"},
    {R"({"Total":"abc"})", nullptr, "read int64: invalid syntax"},
    {R"({"Total":9223372036854775808.0})", nullptr, "fuzzy decode int64: exceed range"},
    {R"({"Total":"9223372036854775808"})", nullptr, "read int64: value out of range"},
    {R"({"Small":"-128"})", R"({"Small":-128})"},
    {R"({"Small":300.5})", nullptr, "fuzzy decode int8: exceed range"},
    {R"({"Small":300})", nullptr, "read int8: value out of range: 300"},
    {R"({"Port":65535.0})", R"({"Port":65535})"},
    {R"({"Port":65535.9})", nullptr, "fuzzy decode uint16: exceed range"},
    {R"({"Port":-0.5})", nullptr, "fuzzy decode uint16: exceed range"},
    {R"({"Port":"-1"})", nullptr, "read uint16: invalid syntax"},
    // Texts from numbers and booleans, digits exactly as written.
    {R"({"Text":12})", R"({"Text":"12"})"},
    {R"({"Text":1.50e2})", R"({"Text":"1.50e2"})"},
    {R"({"Text":true})", R"({"Text":"true"})"},
    {R"({"Text":""})", R"({"Text":""})"},
    {R"({"Text":{}})", nullptr, "fuzzyStringDecoder: not number or string or bool"},
    // Booleans from text and numbers.
    {R"({"Flag":"TRUE"})", R"({"Flag":true})"},
    {R"({"Flag":"False"})", R"({"Flag":false})"},
    {R"({"Flag":""})", R"({"Flag":false})"},
    {R"({"Flag":2})", R"({"Flag":true})"},
    {R"({"Flag":0})", R"({"Flag":false})"},
    {R"({"Flag":"Yes"})", nullptr, "unsupported bool value: yes"},
    {R"({"Flag":1.5})", nullptr, "get value from json.number failed"},
    {R"({"Flag":[]})", nullptr, "fuzzyBoolDecoder: not number or string or nil"},
    // Floating point.
    {R"({"Ratio":"2.5"})", R"({"Ratio":2.5})"},
    {R"({"Ratio":""})", R"({"Ratio":0})"},
    {R"({"Ratio":false})", R"({"Ratio":0})"},
    {R"({"Ratio":"x"})", nullptr, "nullableFuzzyFloat64Decoder: invalid number"},
    {R"({"Ratio":{}})", nullptr, "nullableFuzzyFloat64Decoder: not number or string"},
    {R"({"Price":"0.1"})", R"({"Price":0.1})"},
    {R"({"Price":1e39})", nullptr, "nullableFuzzyFloat32Decoder: value out of range"},
    // Keys: exact case only; unknown keys dropped.
    {R"({"action":"x"})", R"({"action":"x"})"},
    {R"({"Action":"x","ACTION":"y"})", R"({})"},
    {R"({"Unknown":{"a":1},"Text":"a"})", R"({"Text":"a"})"},
    // Nested records, lists and maps.
    {R"({"Child":{"Name":"a","Count":"3","Other":1}})",
     R"({"Child":{"Name":"a","Count":3}})"},
    {R"({"Child":null})", R"({})"},
    {R"({"Children":[{"Count":"1"},null]})", R"({"Children":[{"Count":1},{}]})"},
    {R"({"Tags":["a",1,true,null]})", R"({"Tags":["a","1","true",""]})"},
    {R"({"Labels":{"b":1,"a":"x"}})", R"({"Labels":{"a":"x","b":"1"}})"},
    {R"({"Extra":{"z":1.0e3,"a":[12345678901234567890]}})",
     R"({"Extra":{"a":[12345678901234567890],"z":1.0e3}})"},
    {R"({"Settings":{"k":{"y":2,"x":1}}})", R"({"Settings":{"k":{"x":1,"y":2}}})"},
    // Wrong shapes report where they were met.
    {R"({"Child":"x"})", nullptr, "Inner: expect object or null, error found at Child"},
    {R"({"Children":[{"Count":1},{"Count":[]}]})", nullptr,
     "fuzzyIntegerDecoder: not number or string, error found at Children[1].Count"},
    {R"({"Children":{}})", nullptr, "listDecoder: expect array or null"},
    {R"({"Labels":[]})", nullptr, "mapDecoder: expect object or null"},
    {R"({"Labels":{"k":[]}})", nullptr, "error found at Labels.k"},
    {R"([])", nullptr, "Sample: expect object or null"},
};

TEST(RecordDecode, TolerantCases) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.input);
    Sample s;
    auto st = FromJson(c.input, s);
    if (c.want_json != nullptr) {
      ASSERT_TRUE(st.has_value()) << st.error().text;
      EXPECT_EQ(ToJson(s), c.want_json);
    } else {
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().kind, ErrorKind::kParse);
      EXPECT_NE(st.error().text.find(c.error), std::string::npos) << st.error().text;
    }
  }
}

TEST(RecordDecode, StopsAtFirstErrorKeepingEarlierFields) {
  Sample s;
  auto st = FromJson(R"({"Ratio":1,"Text":"a","Total":[],"Flag":true})", s);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(s.Text, "a");
  EXPECT_FALSE(s.Flag.has_value());  // comes after the failing member
}

TEST(RecordDecode, SyntaxErrorsAreParseErrors) {
  auto r = FromJson<Sample>(R"({"Text":"a")");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kParse);
}

TEST(RecordDecode, NullDocumentLeavesRecordAlone) {
  Sample s = Sample().SetText("kept");
  ASSERT_TRUE(FromJson("null", s).has_value());
  EXPECT_EQ(s.Text, "kept");
  Empty e;
  EXPECT_TRUE(FromJson(R"({"x":1})", e).has_value());
  EXPECT_EQ(e.String(), "{}");
}

TEST(RecordDecode, RecursiveRecordsAndConvertFromValue) {
  const char* text = R"({"Id":"a","Kids":[{"Id":"b","Kids":[{"Id":"c","Inner":{"Count":"2"}}]}]})";
  auto parsed = json::Parse(text);
  ASSERT_TRUE(parsed.has_value());
  Node n;
  ASSERT_TRUE(Convert(*parsed, n).has_value());  // from a const value
  ASSERT_TRUE(n.Kids.has_value());
  const Node& c = (*(*n.Kids)[0].Kids)[0];
  EXPECT_EQ(c.Id, "c");
  EXPECT_EQ(c.Inner->Count, 2);
  // The source is left intact by the copying overload.
  EXPECT_EQ(json::Write(*parsed), text);
}

// Decodes `input` from the reader's events; nullopt when the decoder
// declined.
template <class R>
std::optional<R> DecodeFromEvents(std::string_view input) {
  R out;
  if (!DecodeEvents(input, out)) return std::nullopt;
  return out;
}

// True when the text holds a number with an exponent ("1.5e2").
bool HasExponent(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9' && (text[i + 1] == 'e' || text[i + 1] == 'E')) {
      return true;
    }
  }
  return false;
}

// Every text that decodes is read from the events to the same record (but
// for numbers with an exponent, which the event reader leaves to the
// parser); every text that fails is declined, so that the caller reports
// the exact error.
TEST(RecordDecodeEvents, AgreesWithTreeDecoding) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.input);
    Sample tree;
    const bool decoded = FromJson(c.input, tree).has_value();
    const auto events = DecodeFromEvents<Sample>(c.input);
    ASSERT_EQ(events.has_value(), decoded && !HasExponent(c.input));
    if (events) {
      EXPECT_EQ(ToText(*events), ToText(tree));
      EXPECT_TRUE(*events == tree);
    }
  }
}

// Texts on which the two ways could part are declined; the rest is read as
// the tree decoding reads it.
TEST(RecordDecodeEvents, DeclinesWhereTheWaysCouldPart) {
  struct Case {
    const char* input;
    bool read;
  };
  const Case kCases[] = {
      // A repeated field keeps the last value in the tree, in the first place.
      {R"({"Text":"a","Flag":true,"Text":"b"})", false},
      {R"({"Child":{"Name":"a"},"Child":{"Count":2}})", false},
      {R"({"Children":[{"Count":1,"Count":2}]})", false},
      // Repeated keys the record does not have are passed over alike.
      {R"({"Other":1,"Other":{"a":[1,{"b":[]}]},"Text":"t"})", true},
      // Inside collected values the tree's own rule applies.
      {R"({"Labels":{"a":"1","a":"2"},"Extra":{"k":1,"k":[2]}})", true},
      // Not one well-formed JSON object.
      {R"({"Text":"a"} x)", false},
      {R"({"Text":"a")", false},
      {"{\"Text\":\"\xC3\"}", false},  // not UTF-8
      {R"({"Total":1e400})", false},
      {"null", false},
      {R"("text")", false},
      {"", false},
      // What the reader allows around the value.
      {"\xEF\xBB\xBF{\"Text\":\"a\"}", true},
      {" {\"Text\":\"a\"}\r\n\t ", true},
      // Unknown members of any shape, before, between and inside records.
      {R"({"X":[[{}],{"Y":null}],"Child":{"Z":{"W":[1]},"Name":"n"},"Q":"[{"})", true},
      {R"({"Children":[null,{"Count":"2","Skip":[{}]},{}],"Tags":[],"Text":null})", true},
      // Records of one list in different key orders, and a key repeated
      // where an earlier record had another.
      {R"({"Children":[{"Name":"a","Count":1},{"Count":2,"Name":"b"},{"Code":"x","Name":"c"}]})",
       true},
      {R"({"Children":[{"Name":"a","Count":1},{"Name":"b","Name":"c"}]})", false},
      // Texts into text fields, and other kinds of value into them.
      {R"({"Text":"a\u00e9\n","Child":{"Name":12,"Code":true}})", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    const auto events = DecodeFromEvents<Sample>(c.input);
    ASSERT_EQ(events.has_value(), c.read);
    if (!events) continue;
    Sample tree;
    ASSERT_TRUE(FromJson(c.input, tree).has_value());
    EXPECT_EQ(ToText(*events), ToText(tree));
    EXPECT_TRUE(*events == tree);
  }
}

TEST(RecordDecodeEvents, RecursiveRecordsAndSizedLists) {
  const char* text =
      R"({"Kids":[{"Id":"b","Kids":[{"Id":"c","Inner":{"Count":"2"}},{"Id":"d"}]},)"
      R"({"Id":"e","Kids":null}],"Id":"a"})";
  const auto events = DecodeFromEvents<Node>(text);
  ASSERT_TRUE(events.has_value());
  Node tree;
  ASSERT_TRUE(FromJson(text, tree).has_value());
  EXPECT_TRUE(*events == tree);
  // Lists of records are sized once from the text ahead.
  ASSERT_TRUE(events->Kids.has_value());
  EXPECT_EQ(events->Kids->capacity(), 2u);
  EXPECT_EQ((*events->Kids)[0].Kids->capacity(), 2u);
  EXPECT_EQ((*(*events->Kids)[0].Kids)[0].Inner->Count, 2);
  EXPECT_FALSE((*events->Kids)[1].Kids.has_value());
}

// Records handed over one at a time, as their text forms.
template <class E>
struct Collected final : Elements<E> {
  void Clear() override {
    texts.clear();
    ++clears;
  }
  void Add(E&& element) override { texts.push_back(ToJson(element)); }
  std::vector<std::string> texts;
  int clears = 0;
};

// The elements of the record's own lists go to the receiver in order, as
// the list would have held them; lists further down stay lists.
TEST(RecordDecodeEvents, HandsListElementsOverOneAtATime) {
  const char* text =
      R"({"Id":"a","Kids":[{"Id":"b","Kids":[{"Id":"c"}]},null,{"Inner":{"Count":"2"}}],)"
      R"("Inner":{"Name":"n"}})";
  Collected<Node> kids;
  Node events;
  ASSERT_TRUE(DecodeEvents(std::string_view(text), events, kids));
  EXPECT_EQ(kids.clears, 1);
  Node tree;
  ASSERT_TRUE(FromJson(text, tree).has_value());
  std::vector<std::string> want;
  for (const Node& kid : *tree.Kids) want.push_back(ToJson(kid));
  EXPECT_EQ(kids.texts, want);
  ASSERT_TRUE(events.Kids.has_value());
  EXPECT_TRUE(events.Kids->empty());
  events.Kids = tree.Kids;
  EXPECT_TRUE(events == tree);

  // A record's first field shares its address: lists inside it stay lists.
  struct Outer {
#define OXT_FIELDS(X) \
  X(First, Node)      \
  X(Kids, List<Node>)
    OXT_RECORD(Outer, OXT_FIELDS);
#undef OXT_FIELDS
  };
  Collected<Node> outer_kids;
  Outer outer;
  ASSERT_TRUE(DecodeEvents(std::string_view(R"({"First":{"Kids":[{"Id":"x"}]},"Kids":[{"Id":"y"}]})"),
                           outer, outer_kids));
  EXPECT_EQ(outer_kids.texts, std::vector<std::string>{R"({"Id":"y"})"});
  ASSERT_TRUE(outer.First && outer.First->Kids);
  ASSERT_EQ(outer.First->Kids->size(), 1u);
  EXPECT_EQ(outer.First->Kids->front().Id, "x");

  // An element that does not decode is declined like any other value.
  Collected<Inner> children;
  Sample sample;
  EXPECT_FALSE(DecodeEvents(std::string_view(R"({"Children":[{"Count":1},7]})"), sample,
                            children));
}

TEST(RecordDecode, ConvertBetweenRecordsKeepsPresentFields) {
  Sample from = Sample().SetText("t").SetTotal(5).SetTags({});
  struct Narrow {
#define OXT_FIELDS(X) X(Total, std::string) X(Tags, List<std::string>)
    OXT_RECORD(Narrow, OXT_FIELDS);
#undef OXT_FIELDS
  } to;
  ASSERT_TRUE(Convert(from, to).has_value());
  EXPECT_EQ(to.Total, "5");
  ASSERT_TRUE(to.Tags.has_value());  // present though empty
  EXPECT_TRUE(to.Tags->empty());
}

struct ValidateCase {
  const char* name;
  Sample record;
  const char* error;  // "" when valid
};

TEST(RecordValidate, Constraints) {
  const Sample ok = Sample().SetAction("a");
  const ValidateCase kCases[] = {
      {"missing required names the JSON key", Sample(), "action should be setted"},
      {"required comes first in field order",
       Sample().SetChild(Inner().SetCount(99)), "action should be setted"},
      {"minimal record", ok, ""},
      {"pattern", Sample(ok).SetChild(Inner().SetName("ab1")), "ab1 is not matched [a-z]+"},
      {"pattern is whole-text", Sample(ok).SetTags({"xt1"}), "xt1 is not matched t[0-9]"},
      {"empty text skips pattern and max length",
       Sample(ok).SetChild(Inner().SetName("").SetCode("ab")), ""},
      {"max length", Sample(ok).SetChild(Inner().SetName("abcdef")),
       "The length of Name is 6 which is more than 5"},
      {"min length applies to empty text", Sample(ok).SetChild(Inner().SetCode("")),
       "The length of Code is 0 which is less than 2"},
      {"length counts characters, not bytes",
       Sample(ok).SetChild(Inner().SetCode("\xC3\xA4\xC3\xB6\xC3\xBC")), ""},
      {"length counts characters over the limit",
       Sample(ok).SetChild(Inner().SetCode("\xC3\xA4\xC3\xB6\xC3\xBCx")),
       "The length of Code is 4 which is more than 3"},
      {"maximum", Sample(ok).SetChild(Inner().SetCount(11)),
       "The size of Count is 11.000000 which is greater than 10.000000"},
      {"minimum", Sample(ok).SetChild(Inner().SetCount(0)),
       "The size of Count is 0.000000 which is less than 1.000000"},
      {"float compared as written", Sample(ok).SetPrice(0.1f), ""},
      {"float over maximum", Sample(ok).SetPrice(0.2f),
       "The size of Price is 0.200000 which is greater than 0.100000"},
      {"max items", Sample(ok).SetChildren({Inner(), Inner(), Inner()}),
       "The length of Children is 3 which is more than 2"},
      {"list elements validated recursively",
       Sample(ok).SetChildren({Inner(), Inner().SetCount(20)}),
       "The size of Count is 20.000000 which is greater than 10.000000"},
      {"min items on a present list", Sample(ok).SetTags({}),
       "The length of Tags is 0 which is less than 1"},
      {"text elements checked one by one", Sample(ok).SetTags({"t1", "x"}),
       "x is not matched t[0-9]"},
  };
  for (const ValidateCase& c : kCases) {
    SCOPED_TRACE(c.name);
    auto st = Validate(c.record);
    if (*c.error == '\0') {
      EXPECT_TRUE(st.has_value()) << st.error().text;
    } else {
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().text, c.error);
      EXPECT_EQ(st.error().kind, ErrorKind::kValidation);
    }
  }
}

TEST(RecordValidate, AbsentRecordPasses) {
  EXPECT_TRUE(Validate(static_cast<const Sample*>(nullptr)).has_value());
  EXPECT_TRUE(Validate(std::optional<Sample>()).has_value());
  EXPECT_FALSE(Validate(std::optional<Sample>(Sample())).has_value());
}

TEST(RecordValidate, BadPatternIsAnError) {
  struct Bad {
#define OXT_FIELDS(X) X(V, std::string, Pattern("(["))
    OXT_RECORD(Bad, OXT_FIELDS);
#undef OXT_FIELDS
  };
  auto st = Validate(Bad().SetV("x"));
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(st.error().text.find("error parsing regexp"), std::string::npos);
}

TEST(RecordEncode, TextFormGolden) {
  auto extra = json::Parse(R"({"z":1.0e3,"a":[12345678901234567890,{"y":null,"b":true}]})");
  ASSERT_TRUE(extra.has_value());
  // Set out of declaration order; the output follows the declaration.
  Sample s = Sample()
                 .SetExtra(*extra)
                 .SetLabels({{"b", "2"}, {"a", "<&>"}})
                 .SetTags({})  // set but empty: printed, unlike absent fields
                 .SetChildren({Inner().SetName("x"), Inner()})
                 .SetRatio(0.1)
                 .SetPrice(0.1f)
                 .SetTotal(INT64_MIN)
                 .SetFlag(false)
                 .SetText("")  // set but empty: printed
                 .SetAction("say \"hi\"\n\u2028");
  EXPECT_EQ(s.String(), R"({
   "action": "say \"hi\"\n\u2028",
   "Text": "",
   "Flag": false,
   "Total": -9223372036854775808,
   "Ratio": 0.1,
   "Price": 0.1,
   "Children": [
      {
         "Name": "x"
      },
      {}
   ],
   "Tags": [],
   "Labels": {
      "a": "\u003c\u0026\u003e",
      "b": "2"
   },
   "Extra": {
      "a": [
         12345678901234567890,
         {
            "b": true,
            "y": null
         }
      ],
      "z": 1.0e3
   }
})");
  // The request printout and the wire form leave empty lists and maps out.
  EXPECT_EQ(ToTextOmittingEmpty(Sample().SetTags({}).SetLabels({}).SetText("")), R"({
   "Text": ""
})");
  EXPECT_EQ(ToJson(Sample().SetSmall(-1).SetPort(65535).SetSettings({{"k", {}}})),
            R"({"Small":-1,"Port":65535,"Settings":{"k":null}})");
  EXPECT_EQ(Sample().String(), "{}");
}

TEST(RecordEncode, EncodeDecodeRoundTrip) {
  Sample s = Sample()
                 .SetAction("a")
                 .SetSmall(-128)
                 .SetTotal(INT64_MAX)
                 .SetRatio(1e-7)
                 .SetPrice(3.4e38f)
                 .SetChild(Inner().SetName("n").SetCount(3))
                 .SetTags({"t1", "t2"})
                 .SetLabels({{"k", "v"}});
  auto back = FromJson<Sample>(ToJson(s));
  ASSERT_TRUE(back.has_value()) << back.error().text;
  EXPECT_EQ(*back, s);
}

TEST(RecordToMap, ArgumentsAndAbsence) {
  EXPECT_FALSE(ToMap(static_cast<const Sample*>(nullptr), std::optional<Sample>(),
                     nullptr)
                   .has_value());
  for (const auto& empty : {ToMap(Sample()), ToMap(Empty())}) {
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
  }

  // Present fields only, but present empty lists are kept; nested records
  // and lists of records become objects and arrays of objects.
  Sample s = Sample().SetText("t").SetTags({}).SetChildren({Inner().SetCount(2)});
  auto m = ToMap(s);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(json::Write(json::Value(*m)), R"({"Text":"t","Children":[{"Count":2}],"Tags":[]})");

  // Later arguments override earlier ones; nulls and absent values skipped;
  // text that is not an object adds nothing.
  std::map<std::string, std::optional<std::string>> opt{{"gone", std::nullopt},
                                                        {"x", "1"}};
  const std::string text = R"({"a":2,"b":null,"c":"x"})";
  const std::string* no_text = nullptr;
  auto merged = ToMap(StringMap{{"a", "1"}, {"z", "9"}}, text, opt, no_text, "[1,2]",
                      DynamicMap{{"n", json::Value()}, {"d", json::Value(1.5)}});
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(json::Write(json::Value(*merged)),
            R"({"a":2,"z":"9","c":"x","x":"1","d":1.5})");

  auto only_text = ToMap(std::string("not json"));
  ASSERT_TRUE(only_text.has_value());
  EXPECT_TRUE(only_text->empty());
}

}  // namespace
}  // namespace oxt::apicore::model
