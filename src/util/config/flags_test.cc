/*
 * Tests the flag layer with no parser involved: SplitFlagList against a table of inputs, and
 * SetFlagValues against a FlagSet bound to the fields of one record. Each test reads the record to
 * see what was stored and calls Changed to see whether the flag was marked.
 */
#include "util/config/flags.h"

#include <gtest/gtest.h>

namespace oxt::util {
namespace {

TEST(SplitFlagListTest, CommaListsWithQuotedItems) {
  struct Case {
    const char* in;
    std::vector<std::string> out;
  };
  // Each row shows one splitter rule: empty input is an empty list, empty items and surrounding
  // spaces are kept, quotes protect commas, and a doubled quote inside quotes is one quote.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a,b,c", {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {" a , b", {" a ", " b"}},
      {R"("a,b",c)", {"a,b", "c"}},
      {R"("say ""hi""",x)", {R"(say "hi")", "x"}},
      {R"("")", {""}},
  };
  for (const auto& c : cases) {
    auto got = SplitFlagList(c.in);
    ASSERT_TRUE(got.has_value()) << c.in;
    EXPECT_EQ(*got, c.out) << c.in;
  }
  // One input for each failure path: an unclosed quote, text after a closing quote, and a quote
  // inside an unquoted item.
  for (const char* bad : {R"("open)", R"("a"b)", R"(a"b)"}) {
    EXPECT_FALSE(SplitFlagList(bad).has_value()) << bad;
  }
}

struct Record {
  std::string name;
  int32_t count = 0;
  int64_t big = 0;
  bool force = false;
  std::vector<std::string> items;
  std::map<std::string, std::string> labels;
};

class SetFlagValuesTest : public ::testing::Test {
 protected:
  // Registration writes the defaults into rec_ at once (count 3, labels {d=1}); the rejection test
  // checks that they survive.
  void SetUp() override {
    flags_.String(&rec_.name, "name", "n", "dflt", "name");
    flags_.Int32(&rec_.count, "count", "", 3, "count");
    flags_.Int64(&rec_.big, "big", "", 0, "big");
    flags_.Bool(&rec_.force, "force", "f", false, "force");
    flags_.StringSlice(&rec_.items, "items", "", {"keep"}, "items");
    flags_.StringToString(&rec_.labels, "labels", "", {{"d", "1"}}, "labels");
  }
  // Dereferences Lookup without a check, so it may only be passed registered names.
  Result<void> Set(const std::string& name, std::vector<std::string> given) {
    return SetFlagValues(*flags_.Lookup(name), given);
  }
  Record rec_;
  FlagSet flags_;
};

TEST_F(SetFlagValuesTest, ScalarsTakeTheLastOccurrence) {
  ASSERT_TRUE(Set("name", {"a", "b"}));
  ASSERT_TRUE(Set("count", {"1", "-7"}));
  // 9000000000 is past the int32 range but fits int64, so the two integer kinds parse to their own
  // widths.
  ASSERT_TRUE(Set("big", {"9000000000"}));
  ASSERT_TRUE(Set("force", {"true", "false"}));
  EXPECT_EQ(rec_.name, "b");
  EXPECT_EQ(rec_.count, -7);
  EXPECT_EQ(rec_.big, 9000000000);
  EXPECT_FALSE(rec_.force);
  EXPECT_TRUE(flags_.Changed("force"));
  EXPECT_FALSE(flags_.Changed("items"));
}

TEST_F(SetFlagValuesTest, ListsAndMapsReplaceTheDefaultAndAccumulate) {
  ASSERT_TRUE(Set("items", {"a,b", R"("c,d")"}));
  EXPECT_EQ(rec_.items, (std::vector<std::string>{"a", "b", "c,d"}));
  ASSERT_TRUE(Set("labels", {"x=1,y=a=b", "x=2"}));
  EXPECT_EQ(rec_.labels,
            (std::map<std::string, std::string>{{"x", "2"}, {"y", "a=b"}}));
}

TEST_F(SetFlagValuesTest, RejectsValuesOfTheWrongForm) {
  struct Case {
    const char* flag;
    const char* value;
  };
  // Covers both integer failures (format and range), empty input, a bad boolean, a map item
  // without '=' and an unclosed quote. Each error must name the flag, and the flag must stay
  // unchanged.
  const Case cases[] = {
      {"count", "ten"},         {"count", "1.5"},  {"count", "3000000000"},
      {"count", ""},            {"force", "yes"},  {"labels", "a=1,b"},
      {"items", R"("unclosed)"},
  };
  for (const auto& c : cases) {
    auto r = Set(c.flag, {c.value});
    ASSERT_FALSE(r.has_value()) << c.flag << "=" << c.value;
    EXPECT_NE(r.error().text.find(std::string("\"--") + c.flag + "\""),
              std::string::npos)
        << r.error().text;
    EXPECT_FALSE(flags_.Changed(c.flag));
  }
  // A broken map value does not echo its other items (header credentials).
  auto r = Set("labels", {"Authorization=Bearer s3cret,broken"});
  ASSERT_FALSE(r.has_value());
  // The map error gives only the item's position, so the other item's text must not appear in it.
  EXPECT_EQ(r.error().text.find("s3cret"), std::string::npos) << r.error().text;
  EXPECT_NE(r.error().text.find("item 2 must be"), std::string::npos) << r.error().text;
  // The failed sets left the defaults from SetUp in place.
  EXPECT_EQ(rec_.count, 3);
  EXPECT_EQ(rec_.labels, (std::map<std::string, std::string>{{"d", "1"}}));
}

}  // namespace
}  // namespace oxt::util
