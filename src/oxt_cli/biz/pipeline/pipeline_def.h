#pragma once

// Pipeline definitions. A pipeline run is described in YAML, either in the
// full form (a stream of documents, each one SubPipelineDef) or in the
// simple form (one document naming steps with a component, arguments and
// the steps they require), which is converted into the full form. The full
// form is what travels to the pipeline service as the run's manifest.
//
// The YAML libraries stay inside the .cc files: yaml_read.cc reads,
// yaml_write.cc writes.

#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace oxt::pipeline {

struct YamlEntry;

// A YAML value of any shape, kept as it was read so that it is written back
// with the same meaning.
struct YamlValue {
  enum class Kind { kNull, kScalar, kSequence, kMapping };
  Kind kind = Kind::kNull;
  // Scalar: its text, and whether it is a string (quoted in the file, or
  // plain text that reads as a string). A non-string scalar is a number, a
  // boolean, a date or the like, written back plain exactly as read.
  std::string text;
  bool is_string = true;
  std::vector<YamlValue> items;    // sequence
  std::vector<YamlEntry> entries;  // mapping, in file order

  static YamlValue String(std::string s);
  bool IsNull() const { return kind == Kind::kNull; }
  bool operator==(const YamlValue& other) const;
};

struct YamlEntry {
  YamlValue key;
  YamlValue value;
  bool operator==(const YamlEntry&) const = default;
};

// Full form. Field order is the order in which the keys are written.

struct Metadata {
  std::string Identifier;
  std::string Provider;  // left out when empty
  std::string Version;
  std::string Guid;
  bool operator==(const Metadata&) const = default;
};

struct ArtifactDef {
  std::string From;
  YamlValue Metadata;  // written as null when absent
  std::string Name;
  bool Required = false;
  bool operator==(const ArtifactDef&) const = default;
};

struct ParameterDef {
  std::string Name;
  std::string Value;  // left out when empty
  std::string Type;
  std::string Desc;
  bool operator==(const ParameterDef&) const = default;
};

struct InputsDef {
  std::vector<ArtifactDef> Artifacts;
  std::vector<ParameterDef> Parameters;
  bool operator==(const InputsDef&) const = default;
};
using OutputsDef = InputsDef;

struct StepMetadata {
  std::string Identifier;
  std::string Name;  // the step's name within the pipeline
  std::string Provider;
  std::string Version;
  bool operator==(const StepMetadata&) const = default;
};

struct Artifact {
  std::string From;
  std::string Name;
  std::string Value;  // left out when empty
  bool operator==(const Artifact&) const = default;
};

struct Parameter {
  std::string From;  // left out when empty
  std::string Name;
  YamlValue Value;   // left out when null; an empty string is written
  bool operator==(const Parameter&) const = default;
};

struct Arguments {
  std::vector<pipeline::Artifact> Artifacts;
  std::vector<pipeline::Parameter> Parameters;
  bool operator==(const Arguments&) const = default;
};

struct StepSpec {
  pipeline::Arguments Arguments;
  std::vector<std::string> Dependencies;  // names of steps run before this one
  // A step's spec is left out when it holds neither arguments nor
  // dependencies.
  bool Empty() const {
    return Arguments.Artifacts.empty() && Arguments.Parameters.empty() &&
           Dependencies.empty();
  }
  bool operator==(const StepSpec&) const = default;
};

struct PipelineStep {
  StepMetadata Metadata;
  StepSpec Spec;
  bool operator==(const PipelineStep&) const = default;
};

struct Spec {
  InputsDef Inputs;
  OutputsDef Outputs;
  std::vector<PipelineStep> Pipelines;
  bool operator==(const Spec&) const = default;
};

struct SubPipelineDef {
  std::string ApiVersion;
  pipeline::Metadata Metadata;
  pipeline::Spec Spec;
  bool operator==(const SubPipelineDef&) const = default;
};

using PipelineDef = std::vector<SubPipelineDef>;

// The API version of the full form.
inline constexpr std::string_view kApiVersionV1 = "core/v1";

// The component of a simple-form step that names none.
inline constexpr std::string_view kDefaultComponentIdentifier = "create_oxt_job";
inline constexpr std::string_view kDefaultComponentProvider = "ryl";
inline constexpr std::string_view kDefaultComponentVersion = "v1.0.0";

// Simple form: "pipeline" maps step names to their settings.
struct SimpleStepSpec {
  std::string Component;  // "identifier:provider:version"; empty for the default
  std::map<std::string, std::string> Args;
  std::string ArgsFile;  // parameters file merged under Args
  std::vector<std::string> Requires;
  bool operator==(const SimpleStepSpec&) const = default;
};

struct SimplePipelineSpec {
  std::map<std::string, SimpleStepSpec> Pipeline;  // ordered by name, byte-wise
  bool operator==(const SimplePipelineSpec&) const = default;
};

// Reads every document of `content` as a SubPipelineDef; keys the records
// do not know are ignored and empty documents are skipped. The first
// malformed document, or value of the wrong shape, fails with its line.
Result<PipelineDef> NewPipelineSpecFromYaml(std::string_view content);

// Reads the first non-empty document of `content` as the simple form. A
// text without documents is an empty pipeline; a document without a
// "pipeline" map is an error.
Result<SimplePipelineSpec> NewSimplePipelineSpecFromYaml(std::string_view content);

// The entry point: the full form when the last document names API version
// "core/v1" (all documents, unchanged), an error for any other version, and
// otherwise the simple form converted into one definition. Warnings about
// parameters-file lines go to `warnings` (standard error by default).
Result<PipelineDef> LoadAndConvertPipelineSpec(std::string_view content);
Result<PipelineDef> LoadAndConvertPipelineSpec(std::string_view content,
                                               std::ostream& warnings);

// Converts the simple form: the default or named component per step,
// arguments from the parameters file overlaid by "args" and sorted by name,
// "requires" as dependencies, steps sorted by name.
Result<SubPipelineDef> ConvertSimplePipelineSpec(const SimplePipelineSpec& spec,
                                                 std::ostream& warnings);

// Reads a parameters file: "name=value" lines, names starting with a
// letter; a later line replaces an earlier one of the same name. Malformed
// lines are skipped with a warning on `warnings`.
Result<std::map<std::string, std::string>> ReadParamsFile(const std::string& path,
                                                          std::ostream& warnings);
// The same over the file's text.
std::map<std::string, std::string> ParseParams(std::string_view text,
                                               std::ostream& warnings);

// Checks one definition's step graph: step names are unique, every
// dependency names a step, and the steps form no cycle (in that order).
Result<void> CheckSubPipelineDef(const SubPipelineDef& def);

// Writes every definition as one YAML document. Strings that would read
// back as another type (numbers, booleans, null, dates, the empty string)
// are quoted, so the text reads back into the same definitions.
Result<std::string> ToYaml(const PipelineDef& def);

}  // namespace oxt::pipeline
