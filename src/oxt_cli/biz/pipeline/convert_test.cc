/*
 * Tests the path from pipeline text to definitions. LoadAndConvertPipelineSpec chooses between the
 * full and the simple form, the simple form is converted into steps, and ParseParams reads
 * parameter files. Table cases pair text with either an expected error substring or a count of
 * definitions and the first definition's step names. Other tests read fixture files through
 * ReadTestFile and TestFile. Warnings go into a string stream, so each test can demand that none
 * were written or exactly which.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "oxt_cli/biz/pipeline/pipeline_def.h"
#include "oxt_cli/biz/pipeline/test_files.h"

namespace oxt::pipeline {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

using testing::ReadTestFile;
using testing::TestFile;

// Keeps the stored order, which lets the tests check the byte-wise sort of converted steps.
std::vector<std::string> StepNames(const SubPipelineDef& def) {
  std::vector<std::string> names;
  for (const PipelineStep& s : def.Spec.Pipelines) names.push_back(s.Metadata.Name);
  return names;
}

TEST(LoadAndConvertPipelineSpec, ChoosesTheFormByTheLastDocument) {
  struct Case {
    const char* name;
    const char* content;
    const char* error;  // nullptr: success
    size_t definitions;
    std::vector<std::string> steps;  // of the first definition
  };
  // In the first case, the first document has no apiVersion yet passes through, because only the
  // last one is checked, giving two definitions. The trailing "---" adds no document, so core/v1
  // stays last. In the byte-wise sort "B" comes before the lowercase names, and the name starting
  // with byte 0xC3 comes after "c". The repeated name must be caught while reading, since the
  // converted steps come from a map keyed by name.
  const Case cases[] = {
      {"last document core/v1 passes all through",
       "metadata: {identifier: a}\n---\napiVersion: core/v1\n"
       "spec: {pipelines: [{metadata: {name: x}}]}\n",
       nullptr, 2, {}},
      {"closing marker after the last definition",
       "apiVersion: core/v1\nspec: {pipelines: [{metadata: {name: x}}]}\n---\n", nullptr, 1,
       {"x"}},
      {"last document without a version: simple form from the first",
       "pipeline: {b: {}, a: {}}\n---\nother: 1\n", nullptr, 1, {"a", "b"}},
      {"other version", "apiVersion: core/v2\n", "unkown pipeline ApiVersion :core/v2", 0, {}},
      {"other version in the last document only",
       "apiVersion: core/v1\n---\napiVersion: v9\n", "unkown pipeline ApiVersion :v9", 0, {}},
      {"empty file", "", nullptr, 1, {}},
      {"comments only", "# nothing yet\n", nullptr, 1, {}},
      {"empty pipeline map", "pipeline: {}\n", nullptr, 1, {}},
      {"content without a pipeline map", "pipelines:\n  a: {}\n",
       "has no \"apiVersion\" and no \"pipeline\" map", 0, {}},
      {"a scalar document", "just text\n", "line 1, column 1: a pipeline document must be a mapping",
       0, {}},
      {"steps sorted byte-wise", "pipeline: {b: {}, a: {}, c: {}, B: {}, \xc3\xa9: {}}\n",
       nullptr, 1, {"B", "a", "b", "c", "\xc3\xa9"}},
      {"component with two parts", "pipeline: {a: {component: 'x:y'}}\n",
       "please provide component field as {identifier}:{provider}:{version}", 0, {}},
      {"component with four parts", "pipeline: {a: {component: 'w:x:y:z'}}\n",
       "please provide component field as {identifier}:{provider}:{version}", 0, {}},
      {"a repeated step name", "pipeline:\n  a: {}\n  a: {requires: [b]}\n",
       "duplicate pipeline step name detected: a", 0, {}},
      {"syntax error", "pipeline: [a\n", "pipeline yaml: line", 0, {}},
      // yaml-cpp would hand out empty documents without end after these.
      {"a comma outside a flow collection", ",epochs=3\nlr=0.01\n",
       "pipeline yaml: line 1, column 1: unexpected \",\"", 0, {}},
      {"a comma after a flow mapping", "apiVersion: core/v1\n---\n{a: 1},\n",
       "pipeline yaml: line 3, column 7: unexpected \",\"", 0, {}},
      {"a list where text belongs", "pipeline: {a: {component: [x]}}\n",
       "line 1, column 27: \"component\" must be text", 0, {}},
      {"a boolean that is not one", "apiVersion: core/v1\nspec:\n  inputs:\n"
       "    artifacts: [{required: maybe}]\n",
       "line 4, column 28: \"required\" must be true or false", 0, {}},
  };
  // Each case gets its own warnings stream, so output from one case cannot leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream warnings;
    auto got = LoadAndConvertPipelineSpec(c.content, warnings);
    if (c.error != nullptr) {
      ASSERT_FALSE(got.has_value());
      EXPECT_THAT(got.error().Text(), HasSubstr(c.error));
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    ASSERT_EQ(got->size(), c.definitions);
    // An empty steps entry means the names are not compared for that case.
    if (!c.steps.empty()) {
      EXPECT_EQ(StepNames(got->front()), c.steps);
    }
    // Successful cases must not have written any warning.
    EXPECT_EQ(warnings.str(), "");
  }
}

// A full-form file must come back from the loader equal to a direct parse of the same text, with
// nothing converted.
TEST(LoadAndConvertPipelineSpec, FullFormComesBackUnchanged) {
  const std::string text = ReadTestFile("full_form.yaml");
  auto direct = NewPipelineSpecFromYaml(text);
  ASSERT_TRUE(direct.has_value()) << direct.error().Text();
  auto loaded = LoadAndConvertPipelineSpec(text);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Text();
  EXPECT_EQ(*loaded, *direct);

  ASSERT_EQ(direct->size(), 2u);  // the empty document at the end is no definition
  const SubPipelineDef& first = direct->front();
  EXPECT_EQ(first.Metadata.Provider, "12345");
  ASSERT_EQ(first.Spec.Inputs.Artifacts.size(), 1u);
  EXPECT_TRUE(first.Spec.Inputs.Artifacts[0].Required);
  EXPECT_EQ(first.Spec.Inputs.Artifacts[0].From, "{{inputs.x}}");
  // An artifact's metadata is kept as a mapping value rather than being flattened to text.
  EXPECT_EQ(first.Spec.Inputs.Artifacts[0].Metadata.kind, YamlValue::Kind::kMapping);
  ASSERT_EQ(first.Spec.Pipelines.size(), 2u);
  const auto& params = first.Spec.Pipelines[0].Spec.Arguments.Parameters;
  ASSERT_EQ(params.size(), 4u);
  EXPECT_FALSE(params[0].Value.is_string);  // 0.8 is a number
  EXPECT_TRUE(params[1].Value.is_string);   // "yes" is quoted
  EXPECT_TRUE(params[2].Value.IsNull());
  EXPECT_EQ(params[3].Value, YamlValue::String(""));
  EXPECT_THAT(first.Spec.Pipelines[1].Spec.Dependencies, ElementsAre("s1"));
}

// The values for epochs and note exist only in the parameters file, while lr, batch and Zeta are
// inline. Zeta sorts first because uppercase bytes are lower than lowercase ones. The value "a=b"
// shows the file line being split at its first "=".
TEST(LoadAndConvertPipelineSpec, ConvertsSimpleStepsWithComponentsArgumentsAndRequirements) {
  const std::string content = "pipeline:\n"
                              "  train:\n"
                              "    component: trainer:acme:v2\n"
                              "    args_file: " + TestFile("train.params") + "\n"
                              "    args: {lr: '0.1', batch: 64, Zeta: z}\n"
                              "    requires: [prep]\n"
                              "  prep:\n"
                              "    args: {b: 2, a: 1}\n";
  std::ostringstream warnings;
  auto got = LoadAndConvertPipelineSpec(content, warnings);
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  ASSERT_EQ(got->size(), 1u);
  const SubPipelineDef& def = got->front();
  EXPECT_EQ(def.ApiVersion, "core/v1");
  EXPECT_EQ(def.Metadata, Metadata{});
  // prep sorts before train even though it is defined second.
  ASSERT_EQ(StepNames(def), (std::vector<std::string>{"prep", "train"}));

  const PipelineStep& prep = def.Spec.Pipelines[0];
  // prep has no component, so it takes the defaults. The field order is identifier, name,
  // provider, version.
  EXPECT_EQ(prep.Metadata, (StepMetadata{"create_oxt_job", "prep", "ryl", "v1.0.0"}));
  EXPECT_TRUE(prep.Spec.Dependencies.empty());

  const PipelineStep& train = def.Spec.Pipelines[1];
  EXPECT_EQ(train.Metadata, (StepMetadata{"trainer", "train", "acme", "v2"}));
  EXPECT_THAT(train.Spec.Dependencies, ElementsAre("prep"));
  EXPECT_TRUE(train.Spec.Arguments.Artifacts.empty());
  // The file's entries overlaid by "args", sorted by name byte-wise; every
  // value a string.
  std::vector<std::pair<std::string, YamlValue>> params;
  for (const Parameter& p : train.Spec.Arguments.Parameters) {
    EXPECT_EQ(p.From, "");
    params.emplace_back(p.Name, p.Value);
  }
  EXPECT_THAT(params, ElementsAre(Pair("Zeta", YamlValue::String("z")),
                                  Pair("batch", YamlValue::String("64")),
                                  Pair("epochs", YamlValue::String("7")),
                                  Pair("lr", YamlValue::String("0.1")),
                                  Pair("note", YamlValue::String("a=b"))));
  EXPECT_EQ(warnings.str(), "");
  // The converted definition passes the graph check because train's requirement names prep.
  EXPECT_TRUE(CheckSubPipelineDef(def).has_value());
}

TEST(LoadAndConvertPipelineSpec, MissingParametersFileFailsTheConversion) {
  auto got = LoadAndConvertPipelineSpec("pipeline: {a: {args_file: /nonexistent/p.txt}}\n");
  ASSERT_FALSE(got.has_value());
  // The file error surfaces unchanged as the whole conversion's error.
  EXPECT_EQ(got.error().Text(), "open /nonexistent/p.txt: No such file or directory");
}

// Aliases let a short file name the same values again and again: reading
// stops with an error once the values read are many more than the text could
// hold without aliases, rather than growing with the square of the text (or
// exponentially) in time and memory.
TEST(LoadAndConvertPipelineSpec, AliasesThatRepeatTooMuchFailEarly) {
  // In the first text, 1000 list items times 1000 alias uses would make a million parameter
  // values.
  constexpr int kTimes = 1000;  // kTimes × kTimes values from about 20 kB
  // Steps that all name one step, whose parameters are one long list.
  std::string steps =
      "apiVersion: core/v1\nspec:\n  pipelines:\n  - &s\n    spec:\n      arguments:\n"
      "        parameters: [";
  for (int i = 0; i < kTimes; ++i) steps += "{name: a},";
  steps += "]\n";
  for (int i = 0; i < kTimes; ++i) steps += "  - *s\n";
  // Simple steps that all share one long map of arguments.
  std::string simple = "pipeline:\n  s: &s {args: {";
  for (int i = 0; i < kTimes; ++i) simple += "a" + std::to_string(i) + ": 1,";
  simple += "}}\n";
  // In the second text, 1000 steps each sharing a 1000-entry argument map would also make a
  // million values.
  for (int i = 0; i < kTimes; ++i) simple += "  s" + std::to_string(i) + ": *s\n";
  // One value of nine nested levels of ten aliases each.
  std::string value =
      "apiVersion: core/v1\nspec:\n  pipelines:\n  - spec:\n      arguments:\n"
      "        parameters:\n        - value:\n            l0: &l0 [x,x,x,x,x,x,x,x,x,x]\n";
  // l0 holds 10 items and each further level holds 10 aliases of the one before, so l8 would
  // expand to 10 to the ninth power scalars.
  for (int i = 1; i < 9; ++i) {
    value += "            l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) value += "*l" + std::to_string(i - 1) + ",";
    value += "]\n";
  }
  // All three texts must stop with the limit message instead of expanding.
  for (const std::string& text : {steps, simple, value}) {
    std::ostringstream warnings;
    auto got = LoadAndConvertPipelineSpec(text, warnings);
    ASSERT_FALSE(got.has_value()) << text.substr(0, 60);
    EXPECT_THAT(got.error().Text(),
                HasSubstr("aliases repeat values too often (more than "));
  }

  // Anchors named a few times read as the values they name.
  auto got = NewPipelineSpecFromYaml(
      "apiVersion: core/v1\nspec:\n  pipelines:\n"
      "  - &s {metadata: {name: a}, spec: {arguments: {parameters: [{name: p, value: &v [1, x]}, "
      "{name: q, value: *v}]}}}\n  - *s\n");
  // A whole step aliased once and a value aliased once stay well under the limit and must read
  // normally.
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  const auto& pipelines = got->front().Spec.Pipelines;
  ASSERT_EQ(pipelines.size(), 2u);
  EXPECT_EQ(pipelines[0], pipelines[1]);
  const auto& params = pipelines[1].Spec.Arguments.Parameters;
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].Value, params[1].Value);
  // *v expands to the two-item list [1, x], just like the anchored value.
  EXPECT_EQ(params[1].Value.items.size(), 2u);
}

TEST(ParseParams, KeepsNamedLinesAndWarnsAboutTheRest) {
  std::ostringstream warnings;
  // "   \t" is blank and skipped silently. "abc" has no "=". The name "_u" fails because an
  // underscore is not a letter.
  auto params = ParseParams(
      "x = 1=2\r\n"
      "1x=2\n"
      "=2\n"
      "   \t\n"
      "abc\n"
      "\xc3\xa9t\xc3\xa9=summer\n"  // first byte, read as Latin-1, is a letter
      "_u=1\n"
      "y=first\n"
      "y = second \r\n",
      warnings);
  // Map order is byte-wise: x, then y, then the name whose first byte is 0xC3.
  EXPECT_THAT(params, ElementsAre(Pair("x", "1=2"), Pair("y", "second"),
                                  Pair("\xc3\xa9t\xc3\xa9", "summer")));
  // Warnings follow line order, and each one quotes the whole line as read, after the CRLF step.
  EXPECT_EQ(warnings.str(),
            "Warning: Invalid param name in params_file: 1x=2\n"
            "Warning: Invalid param name in params_file: =2\n"
            "Warning: Unkown param format in params_file: abc\n"
            "Warning: Invalid param name in params_file: _u=1\n");
}

}  // namespace
}  // namespace oxt::pipeline
