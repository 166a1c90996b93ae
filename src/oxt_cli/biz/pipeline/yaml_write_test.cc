/*
 * Tests ToYaml, which writes sub-pipeline definitions as YAML text, and
 * detail::PlainReadsAsString, which tells whether a plain scalar would read back as a string.
 * Definitions come from three sources: the simple form through LoadAndConvertPipelineSpec, structs
 * filled by hand, and YAML read with NewPipelineSpecFromYaml. Some tests compare the whole text,
 * pinning key order, quoting and which empty fields are left out. Others read the written text
 * back and require equal structures, so writer and reader must agree on every string and dynamic
 * value.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "oxt_cli/biz/pipeline/pipeline_def.h"
#include "oxt_cli/biz/pipeline/plain_scalar.h"
#include "oxt_cli/biz/pipeline/test_files.h"

namespace oxt::pipeline {
namespace {

using ::testing::HasSubstr;

// The args map lists lr, on, empty, yet the expected parameters come by name (empty, lr, on).
// prep, given as {}, gets identifier create_oxt_job, provider ryl, version v1.0.0 and no spec
// block, while 'trainer:acme:v2' splits at its colons into identifier, provider and version. The
// key on and the values yes and 0.1 are double-quoted because plain they would not read back as
// strings.
TEST(ToYaml, WritesTheConvertedSimpleFormWithEveryKeyInOrder) {
  auto def = LoadAndConvertPipelineSpec(
      "pipeline:\n"
      "  train: {component: 'trainer:acme:v2', args: {lr: 0.1, on: yes, empty: ''},"
      " requires: [prep]}\n"
      "  prep: {}\n");
  ASSERT_TRUE(def.has_value()) << def.error().Text();
  auto text = ToYaml(*def);
  ASSERT_TRUE(text.has_value()) << text.error().Text();
  // The empty top-level identifier, version and guid are written as "", while the empty provider
  // gets no line at all; the second document of the next test shows it once set.
  EXPECT_EQ(*text,
            "apiVersion: core/v1\n"
            "metadata:\n"
            "  identifier: \"\"\n"
            "  version: \"\"\n"
            "  guid: \"\"\n"
            "spec:\n"
            "  inputs:\n"
            "    artifacts: []\n"
            "    parameters: []\n"
            "  outputs:\n"
            "    artifacts: []\n"
            "    parameters: []\n"
            "  pipelines:\n"
            "  - metadata:\n"
            "      identifier: create_oxt_job\n"
            "      name: prep\n"
            "      provider: ryl\n"
            "      version: v1.0.0\n"
            "  - metadata:\n"
            "      identifier: trainer\n"
            "      name: train\n"
            "      provider: acme\n"
            "      version: v2\n"
            "    spec:\n"
            "      arguments:\n"
            "        artifacts: []\n"
            "        parameters:\n"
            "        - name: empty\n"
            "          value: \"\"\n"
            "        - name: lr\n"
            "          value: \"0.1\"\n"
            "        - name: \"on\"\n"
            "          value: \"yes\"\n"
            "      dependencies:\n"
            "      - prep\n");
}

TEST(ToYaml, WritesOmittedKeysNullsAndDocumentMarkers) {
  SubPipelineDef first;
  first.ApiVersion = "core/v1";
  // As the expected text shows, the fields go identifier, provider, version, guid; the empty
  // provider is left out while the other three are written.
  first.Metadata = {"id", "", "v1", "g"};
  // A default YamlValue as artifact metadata is written as metadata: null, whereas the same
  // default as a parameter value below leaves the value key out entirely.
  first.Spec.Inputs.Artifacts.push_back(ArtifactDef{"src", YamlValue{}, "data", true});
  // The empty second field produces no key, so only name, type and desc appear.
  first.Spec.Outputs.Parameters.push_back(ParameterDef{"p", "", "Int", "count"});
  PipelineStep step;
  step.Metadata = {"c", "s", "ryl", "v"};
  step.Spec.Arguments.Artifacts.push_back(Artifact{"up", "in", ""});
  // The from string {{x}} comes out single-quoted, since a plain scalar cannot start with {.
  step.Spec.Arguments.Parameters.push_back(Parameter{"{{x}}", "np", YamlValue{}});
  first.Spec.Pipelines.push_back(step);
  SubPipelineDef second;
  second.ApiVersion = "core/v1";
  // Only the provider is set: it is written, the empty identifier, version and guid still appear
  // as "", and no steps give pipelines: [].
  second.Metadata.Provider = "acme";

  // Two definitions become two documents with --- between them and none before the first or after
  // the last.
  auto text = ToYaml({first, second});
  ASSERT_TRUE(text.has_value()) << text.error().Text();
  EXPECT_EQ(*text,
            "apiVersion: core/v1\n"
            "metadata:\n"
            "  identifier: id\n"
            "  version: v1\n"
            "  guid: g\n"
            "spec:\n"
            "  inputs:\n"
            "    artifacts:\n"
            "    - from: src\n"
            "      metadata: null\n"
            "      name: data\n"
            "      required: true\n"
            "    parameters: []\n"
            "  outputs:\n"
            "    artifacts: []\n"
            "    parameters:\n"
            "    - name: p\n"
            "      type: Int\n"
            "      desc: count\n"
            "  pipelines:\n"
            "  - metadata:\n"
            "      identifier: c\n"
            "      name: s\n"
            "      provider: ryl\n"
            "      version: v\n"
            "    spec:\n"
            "      arguments:\n"
            "        artifacts:\n"
            "        - from: up\n"
            "          name: in\n"
            "        parameters:\n"
            "        - from: '{{x}}'\n"
            "          name: np\n"
            "      dependencies: []\n"
            "---\n"
            "apiVersion: core/v1\n"
            "metadata:\n"
            "  identifier: \"\"\n"
            "  provider: acme\n"
            "  version: \"\"\n"
            "  guid: \"\"\n"
            "spec:\n"
            "  inputs:\n"
            "    artifacts: []\n"
            "    parameters: []\n"
            "  outputs:\n"
            "    artifacts: []\n"
            "    parameters: []\n"
            "  pipelines: []\n");
}

// Strings that a careless writer would turn into other types or break.
const char* const kTrickyStrings[] = {
    "10",   "-7",     "0x1F",       "0o17",       "017",   "1_000", "1.10", "1e3",  ".5",
    ".inf", "-.Inf",  ".NaN",       "190:20:30",  "yes",   "No",    "on",   "OFF",  "y",
    "n",    "true",   "False",      "null",       "Null",  "~",     "",     "<<",   "=",
    "2024-01-02",     "2001-12-14t21:59:43.10-05:00",     " lead",  "trail ", "a: b",
    "# c",  "- x",    "*alias",     "&anchor",    "!tag",  "%",     "@at",  "`tick",
    "{x}",  "[y]",    "'single'",   "\"double\"", "a\nb",  "a\n\nb\n", "tab\there",
    "\xc3\xbcml\xc3\xa4ut", "\xe2\x80\x8b", "v1.0.0", "core/v1", "x:y:z", "-", "?",
    // Line and paragraph separators, which the emitter cannot write plain
    // and would fold with the spaces around them in single quotes.
    "\xe2\x80\xa8   x", "a\xe2\x80\xa9" "b",
};

// Each tricky string fills four positions of one step (step name, parameter name, string value and
// dependency), so every place the writer quotes is exercised, and reading the text back must
// rebuild each step unchanged.
TEST(ToYaml, TrickyStringsReadBackAsTheSameStrings) {
  SubPipelineDef def;
  def.ApiVersion = "core/v1";
  for (const char* s : kTrickyStrings) {
    PipelineStep step;
    step.Metadata.Name = s;
    // YamlValue::String makes the value a string, so "10" must come back as that string, not as
    // the integer 10.
    step.Spec.Arguments.Parameters.push_back(
        Parameter{.From = "", .Name = s, .Value = YamlValue::String(s)});
    step.Spec.Dependencies.push_back(s);
    def.Spec.Pipelines.push_back(step);
  }
  auto text = ToYaml({def});
  ASSERT_TRUE(text.has_value()) << text.error().Text();
  auto back = NewPipelineSpecFromYaml(*text);
  ASSERT_TRUE(back.has_value()) << back.error().Text() << "\n" << *text;
  ASSERT_EQ(back->size(), 1u);
  // The step count must equal the array size, so no string was dropped or split into another
  // document.
  ASSERT_EQ(back->front().Spec.Pipelines.size(), std::size(kTrickyStrings));
  for (size_t i = 0; i < std::size(kTrickyStrings); ++i) {
    SCOPED_TRACE(kTrickyStrings[i]);
    EXPECT_EQ(back->front().Spec.Pipelines[i], def.Spec.Pipelines[i]);
  }
  // Quoting is minimal: strings that plain would read as a number, boolean, null or empty get
  // double quotes, while v1.0.0, which plain reads as a string, stays bare.
  EXPECT_THAT(*text, HasSubstr("value: \"10\"\n"));
  EXPECT_THAT(*text, HasSubstr("value: \"1.10\"\n"));
  EXPECT_THAT(*text, HasSubstr("value: \"yes\"\n"));
  EXPECT_THAT(*text, HasSubstr("value: \"null\"\n"));
  EXPECT_THAT(*text, HasSubstr("value: \"\"\n"));
  EXPECT_THAT(*text, HasSubstr("value: v1.0.0\n"));  // no needless quotes
}

// No form of the next-line character reads back as itself: refused.
TEST(ToYaml, TheNextLineCharacterIsRefused) {
  SubPipelineDef def;
  def.ApiVersion = "core/v1";
  // The literal is split before b because \x would otherwise also take the hex digit b into the
  // escape.
  def.Metadata.Identifier = "a\xc2\x85" "b";
  auto text = ToYaml({def});
  ASSERT_FALSE(text.has_value());
  EXPECT_THAT(text.error().Text(), HasSubstr("U+0085 cannot be written"));
}

// Dynamic values read from YAML must be written back as typed and spelled: 1.10 keeps its trailing
// zero, yes stays unquoted, ~ becomes null, the key 3 stays unquoted, and the empty map and list
// stay in flow form as {} and [].
TEST(ToYaml, DynamicValuesKeepTheirTypesAndShape) {
  auto defs = NewPipelineSpecFromYaml(
      "apiVersion: core/v1\n"
      "spec:\n"
      "  inputs:\n"
      "    artifacts:\n"
      "    - metadata: {n: 10, s: '10', f: 1.10, b: yes, d: 2024-01-02, z: ~,\n"
      "                 l: [1, '1', {k: v}], 3: three, m: {}, e: []}\n"
      "  pipelines:\n"
      "  - metadata: {name: s}\n"
      "    spec:\n"
      "      arguments:\n"
      "        parameters:\n"
      "        - {name: a, value: 10}\n"
      "        - {name: b, value: '10'}\n"
      "        - {name: c, value: !!str 0.5}\n"
      "        - {name: d, value: [x, 2]}\n"
      "        - {name: e, value: null}\n");
  ASSERT_TRUE(defs.has_value()) << defs.error().Text();
  auto text = ToYaml(*defs);
  ASSERT_TRUE(text.has_value()) << text.error().Text();
  EXPECT_THAT(*text, HasSubstr("      metadata:\n"
                               "        n: 10\n"
                               "        s: \"10\"\n"
                               "        f: 1.10\n"
                               "        b: yes\n"
                               "        d: 2024-01-02\n"
                               "        z: null\n"
                               "        l:\n"
                               "        - 1\n"
                               "        - \"1\"\n"
                               "        - k: v\n"
                               "        3: three\n"
                               "        m: {}\n"
                               "        e: []\n"));
  EXPECT_THAT(*text, HasSubstr("        - name: a\n          value: 10\n"));
  EXPECT_THAT(*text, HasSubstr("        - name: b\n          value: \"10\"\n"));
  // The !!str tag makes 0.5 a string, so it is written quoted.
  EXPECT_THAT(*text, HasSubstr("        - name: c\n          value: \"0.5\"\n"));
  // Parameter e's null value leaves no value line: the line after its name is already the step's
  // dependencies key.
  EXPECT_THAT(*text, HasSubstr("        - name: e\n      dependencies"));
  auto back = NewPipelineSpecFromYaml(*text);
  ASSERT_TRUE(back.has_value()) << back.error().Text();
  // Reading back must give equal definitions, so every type survives the write.
  EXPECT_EQ(*back, *defs);
}

// A multi-document full-form file must come through read, write and read unchanged; its provider
// 12345 stays a string only because it is written quoted.
TEST(ToYaml, FullFormFileRoundTrips) {
  auto defs = NewPipelineSpecFromYaml(testing::ReadTestFile("full_form.yaml"));
  ASSERT_TRUE(defs.has_value()) << defs.error().Text();
  auto written = ToYaml(*defs);
  ASSERT_TRUE(written.has_value()) << written.error().Text();
  auto back = NewPipelineSpecFromYaml(*written);
  ASSERT_TRUE(back.has_value()) << back.error().Text();
  EXPECT_EQ(*back, *defs);
  EXPECT_THAT(*written, HasSubstr("provider: \"12345\"\n"));
  EXPECT_THAT(*written, HasSubstr("\n---\n"));
}

// The first list would resolve to another type (int, float, bool, null, hex int, date, infinity,
// exponent float, merge key) or is empty; the second holds near misses that read as strings, such
// as 10a, yess, 2024-01, 0x, e3 and a b.
TEST(PlainReadsAsString, QuotesOnlyWhatReadsAsAnotherType) {
  for (const char* s : {"10", "1.10", "yes", "null", "", "~", "0x1F", "2024-01-02", ".inf",
                        "1e3", "<<"}) {
    EXPECT_FALSE(detail::PlainReadsAsString(s)) << s;
  }
  for (const char* s : {"v1", "abc", "1.2.3", "10a", "yess", "nulls", "2024-01", "core/v1",
                        "0x", "e3", "a b"}) {
    EXPECT_TRUE(detail::PlainReadsAsString(s)) << s;
  }
}

}  // namespace
}  // namespace oxt::pipeline
