// Writing pipeline definitions with libyaml's emitter (YamlEmitter), which
// lets each scalar choose its own quoting.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "oxt_cli/biz/pipeline/pipeline_def.h"
#include "oxt_cli/biz/pipeline/plain_scalar.h"
#include "util/console/yaml_emitter.h"

namespace oxt::pipeline {
namespace {

// The pipeline's writer over the event-level emitter.
class Writer {
 public:
  void StreamStart() { y_.StreamStart(); }
  void StreamEnd() { y_.StreamEnd(); }
  // Documents after the first get the "---" marker from the emitter.
  void DocumentStart() { y_.DocumentStart(true); }
  void DocumentEnd() { y_.DocumentEnd(); }
  void MapStart() { y_.MapStart(); }
  void MapEnd() { y_.MapEnd(); }
  void SeqStart() { y_.SeqStart(); }
  void SeqEnd() { y_.SeqEnd(); }

  // A string: plain when it reads back as the same string, double-quoted
  // otherwise. The emitter itself quotes what cannot be plain at all, but
  // in single quotes, where the line and paragraph separators (U+2028,
  // U+2029) fold with the spaces around them: strings with those are
  // double-quoted, where they are escaped. The next-line character (U+0085)
  // reads back as another text in every form, so it is refused.
  void Str(const std::string& s) {
    if (s.find("\xC2\x85") != std::string::npos) {
      y_.Remember("the next-line character U+0085 cannot be written");
      return;
    }
    const bool separators = s.find("\xE2\x80\xA8") != std::string::npos ||
                            s.find("\xE2\x80\xA9") != std::string::npos;
    if (!separators && detail::PlainReadsAsString(s)) {
      y_.Plain(s);
    } else {
      y_.DoubleQuoted(s);
    }
  }
  // A non-string scalar (number, boolean, null ...), plain as it was read.
  void Plain(const std::string& s) { y_.Plain(s); }

  void Value(const YamlValue& v) {
    switch (v.kind) {
      case YamlValue::Kind::kNull:
        Plain("null");
        return;
      case YamlValue::Kind::kScalar:
        if (v.is_string) {
          Str(v.text);
        } else {
          Plain(v.text);
        }
        return;
      case YamlValue::Kind::kSequence:
        SeqStart();
        for (const YamlValue& item : v.items) Value(item);
        SeqEnd();
        return;
      case YamlValue::Kind::kMapping:
        MapStart();
        for (const YamlEntry& entry : v.entries) {
          Value(entry.key);
          Value(entry.value);
        }
        MapEnd();
        return;
    }
  }

  // Keys of the records are fixed plain words.
  void Key(const char* key) { Plain(key); }

  Result<std::string> Finish() {
    if (y_.failure()) return Fail("cannot write the pipeline as YAML: " + *y_.failure());
    return y_.TakeOutput();
  }

 private:
  util::YamlEmitter y_;
};

void WriteInputs(Writer& w, const InputsDef& in) {
  w.MapStart();
  w.Key("artifacts");
  w.SeqStart();
  for (const ArtifactDef& a : in.Artifacts) {
    w.MapStart();
    w.Key("from");
    w.Str(a.From);
    w.Key("metadata");
    w.Value(a.Metadata);
    w.Key("name");
    w.Str(a.Name);
    w.Key("required");
    w.Plain(a.Required ? "true" : "false");
    w.MapEnd();
  }
  w.SeqEnd();
  w.Key("parameters");
  w.SeqStart();
  for (const ParameterDef& p : in.Parameters) {
    w.MapStart();
    w.Key("name");
    w.Str(p.Name);
    if (!p.Value.empty()) {
      w.Key("value");
      w.Str(p.Value);
    }
    w.Key("type");
    w.Str(p.Type);
    w.Key("desc");
    w.Str(p.Desc);
    w.MapEnd();
  }
  w.SeqEnd();
  w.MapEnd();
}

void WriteStep(Writer& w, const PipelineStep& step) {
  w.MapStart();
  w.Key("metadata");
  w.MapStart();
  w.Key("identifier");
  w.Str(step.Metadata.Identifier);
  w.Key("name");
  w.Str(step.Metadata.Name);
  w.Key("provider");
  w.Str(step.Metadata.Provider);
  w.Key("version");
  w.Str(step.Metadata.Version);
  w.MapEnd();
  if (!step.Spec.Empty()) {
    w.Key("spec");
    w.MapStart();
    w.Key("arguments");
    w.MapStart();
    w.Key("artifacts");
    w.SeqStart();
    for (const Artifact& a : step.Spec.Arguments.Artifacts) {
      w.MapStart();
      w.Key("from");
      w.Str(a.From);
      w.Key("name");
      w.Str(a.Name);
      if (!a.Value.empty()) {
        w.Key("value");
        w.Str(a.Value);
      }
      w.MapEnd();
    }
    w.SeqEnd();
    w.Key("parameters");
    w.SeqStart();
    for (const Parameter& p : step.Spec.Arguments.Parameters) {
      w.MapStart();
      if (!p.From.empty()) {
        w.Key("from");
        w.Str(p.From);
      }
      w.Key("name");
      w.Str(p.Name);
      if (!p.Value.IsNull()) {
        w.Key("value");
        w.Value(p.Value);
      }
      w.MapEnd();
    }
    w.SeqEnd();
    w.MapEnd();
    w.Key("dependencies");
    w.SeqStart();
    for (const std::string& dep : step.Spec.Dependencies) w.Str(dep);
    w.SeqEnd();
    w.MapEnd();
  }
  w.MapEnd();
}

void WriteDefinition(Writer& w, const SubPipelineDef& def) {
  w.DocumentStart();
  w.MapStart();
  w.Key("apiVersion");
  w.Str(def.ApiVersion);
  w.Key("metadata");
  w.MapStart();
  w.Key("identifier");
  w.Str(def.Metadata.Identifier);
  if (!def.Metadata.Provider.empty()) {
    w.Key("provider");
    w.Str(def.Metadata.Provider);
  }
  w.Key("version");
  w.Str(def.Metadata.Version);
  w.Key("guid");
  w.Str(def.Metadata.Guid);
  w.MapEnd();
  w.Key("spec");
  w.MapStart();
  w.Key("inputs");
  WriteInputs(w, def.Spec.Inputs);
  w.Key("outputs");
  WriteInputs(w, def.Spec.Outputs);
  w.Key("pipelines");
  w.SeqStart();
  for (const PipelineStep& step : def.Spec.Pipelines) WriteStep(w, step);
  w.SeqEnd();
  w.MapEnd();
  w.MapEnd();
  w.DocumentEnd();
}

}  // namespace

Result<std::string> ToYaml(const PipelineDef& def) {
  Writer w;
  w.StreamStart();
  for (const SubPipelineDef& sub : def) WriteDefinition(w, sub);
  w.StreamEnd();
  return w.Finish();
}

}  // namespace oxt::pipeline
