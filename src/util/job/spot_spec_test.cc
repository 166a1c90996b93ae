/*
 * Table-driven tests of ParseSpotSpec, ParseElasticSpotSpecs and NormalizeShell. Each case gives
 * an input plus either the expected value or the expected error text; error cases check only the
 * text and move on to the next case.
 */
#include "util/job/spot_spec.h"

#include <gtest/gtest.h>

namespace oxt::util {
namespace {

TEST(ParseSpotSpecTest, Cases) {
  struct Case {
    std::string raw;
    std::optional<SpotSpec> want;
    std::string error;  // expected error text, empty on success
  };
  const std::string kFormat =
      "], expect format limitType:limitValue, e.g. discount:0.5 or price:88.8";
  // SetLimit puts discount into the second field and price into the third, as "DISCOUNT:0.5" gives
  // {strategy, 0.5, nullopt}. kFormat begins with "]" to close the bracket around the echoed spec,
  // which is echoed trimmed: " price:8.8:1 " shows as "price:8.8:1".
  const Case cases[] = {
      {" ", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"DISCOUNT:0.5", SpotSpec{"SpotWithPriceLimit", 0.5f, std::nullopt}, ""},
      {" price : 8.8 ", SpotSpec{"SpotWithPriceLimit", std::nullopt, 8.8f}, ""},
      {"price:1e2", SpotSpec{"SpotWithPriceLimit", std::nullopt, 100.0f}, ""},
      // The number is checked before the type.
      {"foo:abc", {}, "invalid spot spec [foo:abc], limitValue must be a number"},
      {"foo:1", {}, "invalid spot spec [foo:1], limitType must be discount or price"},
      {" price:8.8:1 ", {}, "invalid spot spec [price:8.8:1" + kFormat},
      {"price", {}, "invalid spot spec [price" + kFormat},
      {"price:", {}, "invalid spot spec [price:], limitValue must be a number"},
      {"price:inf", {}, "invalid spot spec [price:inf], limitValue must be a number"},
      {"price:1e39", {}, "invalid spot spec [price:1e39], limitValue must be a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    auto got = ParseSpotSpec(c.raw);
    // An empty error string marks a case that must succeed.
    if (!c.error.empty()) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().text, c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(ParseElasticSpotSpecsTest, Cases) {
  const std::string kFormat =
      "], expect format instanceType:limitType:limitValue, e.g. "
      "ml.qz7ef.8xlarge-qz100:discount:0.5";
  struct Case {
    std::vector<std::string> items;
    std::vector<ElasticSpotSpec> want;
    std::string error;
  };
  // ElasticSpotSpec fields run instance type, strategy, discount, price. One bad item fails the
  // whole list even when earlier items are valid. Echoed items keep their blanks, and an empty
  // item leaves "[" directly followed by kFormat.
  const Case cases[] = {
      {{}, {}, ""},
      {{"a:discount:0.5", " b : Price : 8.8 "},
       {{"a", "SpotWithPriceLimit", 0.5f, std::nullopt},
        {"b", "SpotWithPriceLimit", std::nullopt, 8.8f}},
       ""},
      // An empty item between two commas; the message shows the item as given.
      {{"a:discount:0.5", "", "b:price:1"}, {}, "invalid elastic spot spec [" + kFormat},
      {{" a:price "}, {}, "invalid elastic spot spec [ a:price " + kFormat},
      {{"a:price:x"}, {}, "invalid elastic spot spec [a:price:x], limitValue must be a number"},
      {{"a:cost:1"}, {}, "invalid elastic spot spec [a:cost:1], limitType must be discount or price"},
  };
  for (const Case& c : cases) {
    // These cases have no SCOPED_TRACE, so a failure does not say which case failed.
    auto got = ParseElasticSpotSpecs(c.items);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().text, c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(NormalizeShellTest, Cases) {
  struct Case {
    std::string in;
    std::string want;  // "!" marks the error
  };
  // "!" serves as the error marker because "" is itself a valid result, meaning the default shell.
  const Case cases[] = {
      {"", ""},          {" Default ", ""},      {"default", ""},
      {"sh", "/bin/sh"}, {"SHELL", "/bin/sh"},   {"/bin/sh", "/bin/sh"},
      {"BASH", "/bin/bash"}, {" /bin/bash ", "/bin/bash"},
      {"zsh", "!"},      {"/bin/zsh", "!"},      {"bash sh", "!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = NormalizeShell(c.in);
    if (c.want == "!") {
      ASSERT_FALSE(got.has_value());
      // Every rejected name gets the same text, whatever the input.
      EXPECT_EQ(got.error().text, "shell must be one of default, bash, sh");
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.want);
    }
  }
}

}  // namespace
}  // namespace oxt::util
