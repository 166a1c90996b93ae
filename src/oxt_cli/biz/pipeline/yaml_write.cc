// Writing pipeline definitions with libyaml's emitter, which lets each
// scalar choose its own quoting.

#include <yaml.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "oxt_cli/biz/pipeline/pipeline_def.h"
#include "oxt_cli/biz/pipeline/plain_scalar.h"

namespace oxt::pipeline {
namespace {

// Collects the emitter's output.
int AppendOutput(void* data, unsigned char* buffer, size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

yaml_char_t* Chars(const std::string& s) {
  // libyaml takes non-const pointers but only reads through them.
  return reinterpret_cast<yaml_char_t*>(const_cast<char*>(s.c_str()));
}

// Event-level writer; the first failure is kept and later calls do nothing.
class Writer {
 public:
  Writer() {
    if (yaml_emitter_initialize(&emitter_) == 0) {
      failure_ = "cannot initialise the YAML writer";
      return;
    }
    initialised_ = true;
    yaml_emitter_set_output(&emitter_, AppendOutput, &out_);
    yaml_emitter_set_unicode(&emitter_, 1);
    yaml_emitter_set_width(&emitter_, -1);  // no folding of long lines
    yaml_emitter_set_indent(&emitter_, 2);
  }
  ~Writer() {
    if (initialised_) yaml_emitter_delete(&emitter_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void StreamStart() {
    yaml_event_t e;
    yaml_stream_start_event_initialize(&e, YAML_UTF8_ENCODING);
    Emit(&e);
  }
  void StreamEnd() {
    yaml_event_t e;
    yaml_stream_end_event_initialize(&e);
    Emit(&e);
  }
  // Documents after the first get the "---" marker from the emitter.
  void DocumentStart() {
    yaml_event_t e;
    yaml_document_start_event_initialize(&e, nullptr, nullptr, nullptr, 1);
    Emit(&e);
  }
  void DocumentEnd() {
    yaml_event_t e;
    yaml_document_end_event_initialize(&e, 1);
    Emit(&e);
  }
  void MapStart() {
    yaml_event_t e;
    yaml_mapping_start_event_initialize(&e, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
    Emit(&e);
  }
  void MapEnd() {
    yaml_event_t e;
    yaml_mapping_end_event_initialize(&e);
    Emit(&e);
  }
  // An empty sequence comes out as "[]".
  void SeqStart() {
    yaml_event_t e;
    yaml_sequence_start_event_initialize(&e, nullptr, nullptr, 1,
                                         YAML_BLOCK_SEQUENCE_STYLE);
    Emit(&e);
  }
  void SeqEnd() {
    yaml_event_t e;
    yaml_sequence_end_event_initialize(&e);
    Emit(&e);
  }

  // A string: plain when it reads back as the same string, double-quoted
  // otherwise. The emitter itself quotes what cannot be plain at all, but
  // in single quotes, where the line and paragraph separators (U+2028,
  // U+2029) fold with the spaces around them: strings with those are
  // double-quoted, where they are escaped. The next-line character (U+0085)
  // reads back as another text in every form, so it is refused.
  void Str(const std::string& s) {
    if (s.find("\xC2\x85") != std::string::npos) {
      Remember("the next-line character U+0085 cannot be written");
      return;
    }
    const bool separators = s.find("\xE2\x80\xA8") != std::string::npos ||
                            s.find("\xE2\x80\xA9") != std::string::npos;
    Scalar(s, !separators && detail::PlainReadsAsString(s) ? YAML_PLAIN_SCALAR_STYLE
                                                           : YAML_DOUBLE_QUOTED_SCALAR_STYLE);
  }
  // A non-string scalar (number, boolean, null ...), plain as it was read.
  void Plain(const std::string& s) { Scalar(s, YAML_PLAIN_SCALAR_STYLE); }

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
    if (failure_) return Fail("cannot write the pipeline as YAML: " + *failure_);
    return std::move(out_);
  }

 private:
  void Scalar(const std::string& s, yaml_scalar_style_t style) {
    yaml_event_t e;
    const int plain_implicit = style == YAML_PLAIN_SCALAR_STYLE ? 1 : 0;
    if (yaml_scalar_event_initialize(&e, nullptr, nullptr, Chars(s),
                                     static_cast<int>(s.size()), plain_implicit, 1,
                                     style) == 0) {
      Remember("out of memory");
      return;
    }
    Emit(&e);
  }

  void Emit(yaml_event_t* e) {
    if (failure_) {
      yaml_event_delete(e);
      return;
    }
    // The emitter takes ownership of the event, also on failure.
    if (yaml_emitter_emit(&emitter_, e) == 0) {
      Remember(emitter_.problem != nullptr ? emitter_.problem : "unknown error");
    }
  }

  void Remember(std::string what) {
    if (!failure_) failure_ = std::move(what);
  }

  yaml_emitter_t emitter_{};
  bool initialised_ = false;
  std::string out_;
  std::optional<std::string> failure_;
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
