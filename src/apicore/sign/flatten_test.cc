#include "apicore/sign/flatten.h"

#include <gtest/gtest.h>

namespace oxt::apicore::sign {
namespace {

json::Value Json(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

TEST(Flatten, QueryTable) {
  struct Case {
    std::string_view input;
    StringMap want;
  };
  const Case kCases[] = {
      {R"({"Tags":[{"Key":"a","Value":"b"}],"Size":3})",
       {{"Tags.1.Key", "a"}, {"Tags.1.Value", "b"}, {"Size", "3"}}},
      {R"({"N":1.50,"Big":12345678901234567890,"E":1e3,"T":true,"F":false})",
       {{"N", "1.50"}, {"Big", "12345678901234567890"}, {"E", "1e3"},
        {"T", "true"}, {"F", "false"}}},
      {R"({"Gone":null,"Empty":"","Obj":{},"List":[]})", {{"Empty", ""}}},
      {R"({"A":{"B":{"C":"deep"}},"L":["x",2,null,{"K":"v"}]})",
       {{"A.B.C", "deep"}, {"L.1", "x"}, {"L.2", "2"}, {"L.4.K", "v"}}},
      {R"({"M":[[1,"a",[true]],["b"]]})", {{"M.1", "[1 a [true]]"}, {"M.2", "[b]"}}},
      {R"({"Sp ace":"a b","Uni":"\u00e4"})", {{"Sp ace", "a b"}, {"Uni", "\xc3\xa4"}}},
      {R"([1,2])", {}},
      {R"("text")", {}},
      {"null", {}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Query(Json(c.input)), c.want) << c.input;
  }
}

TEST(Flatten, ToFormEncodesFlattenedPairs) {
  EXPECT_EQ(ToForm(Json(R"({"b":"x y&z","a":[{"K":"~*"}],"n":null})")),
            "a.1.K=~%2A&b=x+y%26z");
  EXPECT_EQ(ToForm(Json("[]")), "");
  std::map<std::string, json::Value> map = {
      {"b", Json(R"({"c":[1,null,true]})")}, {"a", json::Value()}};
  EXPECT_EQ(ToForm(map), "b.c.1=1&b.c.3=true");
}

TEST(Flatten, ArrayStyles) {
  struct Case {
    std::string_view value, prefix, style, want;
  };
  const Case kCases[] = {
      {"[1,2]", "Ids", "repeatList", "Ids.1=1&&Ids.2=2"},
      {R"([{"K":"a"},{"K":"b"}])", "T", "repeatList", "T.1.K=a&&T.2.K=b"},
      {R"(["a",1,{"z":1,"a":"<&>"},[2]])", "", "simple",
       R"(a,1,{"a":"\u003c\u0026\u003e","z":1},[2])"},
      {R"(["a","b c"])", "", "spaceDelimited", "a b c"},
      {R"(["a","b"])", "", "pipeDelimited", "a|b"},
      {R"("one")", "", "simple", "one"},
      {R"({"b":1,"a":"x<y"})", "", "json", R"({"a":"x\u003cy","b":1})"},
      {R"(["a"])", "", "form", ""},
      {"null", "P", "json", ""},
  };
  for (const auto& c : kCases) {
    json::Value v = Json(c.value);
    EXPECT_EQ(ArrayToStringWithSpecifiedStyle(&v, c.prefix, c.style), c.want)
        << c.style << " " << c.value;
  }
  EXPECT_EQ(ArrayToStringWithSpecifiedStyle(nullptr, "P", "json"), "");
}

}  // namespace
}  // namespace oxt::apicore::sign
