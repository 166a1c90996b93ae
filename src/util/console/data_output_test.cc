#include "util/console/data_output.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cctype>
#include <string>

namespace oxt::util {
namespace {

namespace json = apicore::json;

// Texts a plain YAML scalar would turn into something else (or that cannot
// be plain at all), and plain words that stay as they are.
constexpr const char* kTricky[] = {
    "", "true", "No", "off", "null", "~", "123", "0x1F", "1e3", ".5",
    "2024-06-05T10:00:00Z", "a: b", "- x", "#c", "  lead", "trail ", "multi\nline",
    "quote\"d", "é", "oxj0123", "ws-1/a.b_c", "@x", "*y", "&z", "!t", "%p", "{a}", "[b]"};

TEST(DataOutputTest, YamlReadsBackAsTheSameData) {
  json::Object o;
  for (const char* t : kTricky) o.Set(std::string("k ") + t, json::Value(t));
  o.Set("count", json::Value(42));
  o.Set("ratio", json::Value::RawNumber("0.25"));
  o.Set("ok", json::Value(true));
  o.Set("none", json::Value(nullptr));
  o.Set("list", json::Value(json::Array{json::Value("true"), json::Value(7)}));
  o.Set("empty", json::Value(json::Array{}));

  const std::string text = RenderData(json::Value(o), OutputForm::kYaml);
  EXPECT_EQ(text.rfind("---\n", 0), 0u) << text;
  const YAML::Node doc = YAML::Load(text);
  ASSERT_TRUE(doc.IsMap()) << text;
  for (const char* t : kTricky) {
    const YAML::Node v = doc[std::string("k ") + t];
    ASSERT_TRUE(v.IsScalar()) << t << "\n" << text;
    EXPECT_EQ(v.as<std::string>(), t) << text;
    // Quoted scalars carry the non-specific tag "!"; plain ones resolve by
    // content, so a plain one must be a word that no reader takes as a
    // boolean, number or null.
    if (v.Tag() != "!") {
      EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(t[0]))) << t;
    }
  }
  EXPECT_EQ(doc["count"].as<int>(), 42);
  EXPECT_EQ(doc["count"].Tag(), "?");
  EXPECT_EQ(doc["ratio"].as<std::string>(), "0.25");
  EXPECT_TRUE(doc["ok"].as<bool>());
  EXPECT_TRUE(doc["none"].IsNull());
  EXPECT_EQ(doc["list"][0].Tag(), "!");
  EXPECT_EQ(doc["list"][1].as<int>(), 7);
  EXPECT_TRUE(doc["empty"].IsSequence());
  EXPECT_EQ(doc["empty"].size(), 0u);
}

TEST(DataOutputTest, JsonKeepsKeysOrderAndText) {
  json::Object o;
  o.Set("Zeta", json::Value("<a&b>"));
  o.Set("Alpha", json::Value(1));
  EXPECT_EQ(RenderData(json::Value(o), OutputForm::kJson),
            "{\n  \"Zeta\": \"<a&b>\",\n  \"Alpha\": 1\n}\n");
  EXPECT_EQ(RenderData(json::Value(json::Array{}), OutputForm::kJson), "[]\n");
}

TEST(DataOutputTest, SecretsAreMaskedAtAnyDepthInBothForms) {
  const auto value = json::Parse(R"({"CodeRepoAccessToken": "ghp-secret",
    "Roles": [{"ImageConfig": {"Auth": "dXNlcjpwYXNz", "Password": "pw"}}],
    "SecurityToken": "", "Name": "Password"})");
  ASSERT_TRUE(value);
  for (OutputForm form : {OutputForm::kJson, OutputForm::kYaml}) {
    const std::string text = RenderData(*value, form);
    for (const char* secret : {"ghp-secret", "dXNlcjpwYXNz", "\"pw\"", " pw\n"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
    }
    EXPECT_NE(text.find("******"), std::string::npos) << text;
    // An empty secret stays empty; a value that merely reads "Password" is
    // not a secret.
    EXPECT_NE(text.find("Password"), std::string::npos) << text;
  }
}

TEST(DataOutputTest, OutputFormNames) {
  EXPECT_EQ(ParseOutputForm("table"), OutputForm::kTable);
  EXPECT_EQ(ParseOutputForm("json"), OutputForm::kJson);
  EXPECT_EQ(ParseOutputForm("yaml"), OutputForm::kYaml);
  for (const char* bad : {"", "JSON", "yml", "xml"}) {
    auto form = ParseOutputForm(bad);
    ASSERT_FALSE(form) << bad;
    EXPECT_EQ(form.error().text,
              "unknown output format \"" + std::string(bad) + "\": use table, json or yaml");
  }
}

}  // namespace
}  // namespace oxt::util
