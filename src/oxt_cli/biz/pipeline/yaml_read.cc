// Reading pipeline definitions with yaml-cpp.

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "oxt_cli/biz/pipeline/pipeline_def.h"
#include "oxt_cli/biz/pipeline/plain_scalar.h"

namespace oxt::pipeline {

YamlValue YamlValue::String(std::string s) {
  YamlValue v;
  v.kind = Kind::kScalar;
  v.text = std::move(s);
  v.is_string = true;
  return v;
}

bool YamlValue::operator==(const YamlValue& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    case Kind::kNull:
      return true;
    case Kind::kScalar:
      return text == other.text && is_string == other.is_string;
    case Kind::kSequence:
      return items == other.items;
    case Kind::kMapping:
      return entries == other.entries;
  }
  return false;
}

namespace {

using YAML::Node;

// Aliases can make a small text expand into a huge (or, through a
// recursive anchor, endless) tree: a list of steps that all name one anchor,
// each with the same aliased list of parameters, grows with the square of
// the text. Reading stops at these limits: the nesting of a value, and the
// values read in all. Without aliases every value takes at least a byte of
// the text, so only aliases reach the second.
constexpr int kMaxDepth = 256;
constexpr size_t kBaseValues = 100'000;
constexpr size_t kValuesPerByte = 4;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// "line L, column C: " for a known place, else "".
std::string Where(const YAML::Mark& mark) {
  if (mark.is_null()) return "";
  return "line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1) +
         ": ";
}

// Walks the node tree into records, remembering the first value of the
// wrong shape; later reads then return empty values.
class Decoder {
 public:
  // For a text of `size` bytes.
  explicit Decoder(size_t size) : max_values_(kBaseValues + kValuesPerByte * size) {}

  const std::optional<Error>& error() const { return error_; }

  void Bad(const Node& n, const std::string& what) {
    if (error_) return;
    error_ = Error("pipeline yaml: " + Where(n.Mark()) + what, ErrorKind::kParse);
  }

  static bool Absent(const Node& n) { return !n.IsDefined() || n.IsNull(); }

  // Counts one more value read; false, with an error, past the limit.
  bool Count(const Node& n) {
    if (++values_ <= max_values_) return true;
    Bad(n, "aliases repeat values too often (more than " + std::to_string(max_values_) +
               " values in all)");
    return false;
  }

  // True for a mapping; false, quietly, for an absent or null value; false
  // with an error for any other shape.
  bool IsMap(const Node& n, std::string_view key) {
    if (Absent(n) || !Count(n)) return false;
    if (n.IsMap()) return true;
    Bad(n, Quoted(key) + " must be a mapping");
    return false;
  }

  std::string Text(const Node& n, std::string_view key) {
    if (Absent(n) || !Count(n)) return "";
    if (n.IsScalar()) return n.Scalar();
    Bad(n, Quoted(key) + " must be text");
    return "";
  }

  bool Bool(const Node& n, std::string_view key) {
    if (Absent(n) || !Count(n)) return false;
    if (n.IsScalar() && n.Tag() == "?") {
      static const std::set<std::string, std::less<>> kTrue = {
          "y", "Y", "yes", "Yes", "YES", "true", "True", "TRUE", "on", "On", "ON"};
      static const std::set<std::string, std::less<>> kFalse = {
          "n", "N", "no", "No", "NO", "false", "False", "FALSE", "off", "Off", "OFF"};
      if (kTrue.contains(n.Scalar())) return true;
      if (kFalse.contains(n.Scalar())) return false;
    }
    Bad(n, Quoted(key) + " must be true or false");
    return false;
  }

  std::vector<std::string> Texts(const Node& n, std::string_view key) {
    std::vector<std::string> out;
    if (Absent(n)) return out;
    if (!n.IsSequence()) {
      Bad(n, Quoted(key) + " must be a list");
      return out;
    }
    for (const Node& item : n) {
      if (error_ || !Count(item)) break;
      out.push_back(Text(item, key));
    }
    return out;
  }

  template <class T, class F>
  std::vector<T> List(const Node& n, std::string_view key, F decode_item) {
    std::vector<T> out;
    if (Absent(n)) return out;
    if (!n.IsSequence()) {
      Bad(n, Quoted(key) + " must be a list");
      return out;
    }
    for (const Node& item : n) {
      if (error_ || !Count(item)) break;
      out.push_back(decode_item(*this, item));
    }
    return out;
  }

  YamlValue Value(const Node& n, int depth = 0) {
    YamlValue v;
    if (Absent(n) || error_) return v;
    if (depth > kMaxDepth) {
      Bad(n, "value nested too deeply");
      return v;
    }
    if (!Count(n)) return v;
    if (n.IsScalar()) {
      v.kind = YamlValue::Kind::kScalar;
      v.text = n.Scalar();
      const std::string& tag = n.Tag();
      if (tag == "?") {
        v.is_string = detail::PlainReadsAsString(v.text);
      } else {
        // Quoted and block scalars ("!"), explicit strings and unknown
        // tags are strings; explicit core types keep their type.
        static constexpr std::string_view kCore = "tag:yaml.org,2002:";
        v.is_string = !tag.starts_with(kCore) || tag == "tag:yaml.org,2002:str";
      }
    } else if (n.IsSequence()) {
      v.kind = YamlValue::Kind::kSequence;
      for (const Node& item : n) v.items.push_back(Value(item, depth + 1));
    } else if (n.IsMap()) {
      v.kind = YamlValue::Kind::kMapping;
      for (const auto& entry : n) {
        v.entries.push_back(
            YamlEntry{Value(entry.first, depth + 1), Value(entry.second, depth + 1)});
      }
    }
    return v;
  }

 private:
  std::optional<Error> error_;
  size_t max_values_;
  size_t values_ = 0;
};

Metadata DecodeMetadata(Decoder& d, const Node& n) {
  Metadata m;
  if (!d.IsMap(n, "metadata")) return m;
  m.Identifier = d.Text(n["identifier"], "identifier");
  m.Provider = d.Text(n["provider"], "provider");
  m.Version = d.Text(n["version"], "version");
  m.Guid = d.Text(n["guid"], "guid");
  return m;
}

ArtifactDef DecodeArtifactDef(Decoder& d, const Node& n) {
  ArtifactDef a;
  if (!d.IsMap(n, "artifacts")) return a;
  a.From = d.Text(n["from"], "from");
  a.Metadata = d.Value(n["metadata"]);
  a.Name = d.Text(n["name"], "name");
  a.Required = d.Bool(n["required"], "required");
  return a;
}

ParameterDef DecodeParameterDef(Decoder& d, const Node& n) {
  ParameterDef p;
  if (!d.IsMap(n, "parameters")) return p;
  p.Name = d.Text(n["name"], "name");
  p.Value = d.Text(n["value"], "value");
  p.Type = d.Text(n["type"], "type");
  p.Desc = d.Text(n["desc"], "desc");
  return p;
}

InputsDef DecodeInputs(Decoder& d, const Node& n, std::string_view key) {
  InputsDef in;
  if (!d.IsMap(n, key)) return in;
  in.Artifacts = d.List<ArtifactDef>(n["artifacts"], "artifacts", DecodeArtifactDef);
  in.Parameters = d.List<ParameterDef>(n["parameters"], "parameters", DecodeParameterDef);
  return in;
}

Artifact DecodeArtifact(Decoder& d, const Node& n) {
  Artifact a;
  if (!d.IsMap(n, "artifacts")) return a;
  a.From = d.Text(n["from"], "from");
  a.Name = d.Text(n["name"], "name");
  a.Value = d.Text(n["value"], "value");
  return a;
}

Parameter DecodeParameter(Decoder& d, const Node& n) {
  Parameter p;
  if (!d.IsMap(n, "parameters")) return p;
  p.From = d.Text(n["from"], "from");
  p.Name = d.Text(n["name"], "name");
  p.Value = d.Value(n["value"]);
  return p;
}

PipelineStep DecodeStep(Decoder& d, const Node& n) {
  PipelineStep step;
  if (!d.IsMap(n, "pipelines")) return step;
  if (const Node m = n["metadata"]; d.IsMap(m, "metadata")) {
    step.Metadata.Identifier = d.Text(m["identifier"], "identifier");
    step.Metadata.Name = d.Text(m["name"], "name");
    step.Metadata.Provider = d.Text(m["provider"], "provider");
    step.Metadata.Version = d.Text(m["version"], "version");
  }
  if (const Node s = n["spec"]; d.IsMap(s, "spec")) {
    if (const Node a = s["arguments"]; d.IsMap(a, "arguments")) {
      step.Spec.Arguments.Artifacts =
          d.List<Artifact>(a["artifacts"], "artifacts", DecodeArtifact);
      step.Spec.Arguments.Parameters =
          d.List<Parameter>(a["parameters"], "parameters", DecodeParameter);
    }
    step.Spec.Dependencies = d.Texts(s["dependencies"], "dependencies");
  }
  return step;
}

SubPipelineDef DecodeDocument(Decoder& d, const Node& doc) {
  SubPipelineDef def;
  if (!doc.IsMap()) {
    d.Bad(doc, "a pipeline document must be a mapping");
    return def;
  }
  def.ApiVersion = d.Text(doc["apiVersion"], "apiVersion");
  def.Metadata = DecodeMetadata(d, doc["metadata"]);
  if (const Node s = doc["spec"]; d.IsMap(s, "spec")) {
    def.Spec.Inputs = DecodeInputs(d, s["inputs"], "inputs");
    def.Spec.Outputs = DecodeInputs(d, s["outputs"], "outputs");
    def.Spec.Pipelines = d.List<PipelineStep>(s["pipelines"], "pipelines", DecodeStep);
  }
  return def;
}

SimpleStepSpec DecodeSimpleStep(Decoder& d, const Node& n, const std::string& name) {
  SimpleStepSpec step;
  if (!d.IsMap(n, name)) return step;
  step.Component = d.Text(n["component"], "component");
  if (const Node args = n["args"]; d.IsMap(args, "args")) {
    for (const auto& entry : args) {
      if (d.error()) break;
      // A repeated name takes its last value.
      step.Args[d.Text(entry.first, "args")] = d.Text(entry.second, "args");
    }
  }
  step.ArgsFile = d.Text(n["args_file"], "args_file");
  step.Requires = d.Texts(n["requires"], "requires");
  return step;
}

// Notes where each document starts. yaml-cpp stops consuming the text at a
// "," outside a flow collection and from then on hands out the same empty
// document without end; a document that starts where the one before it
// started shows that.
class DocumentStarts : public YAML::EventHandler {
 public:
  bool stuck() const { return stuck_; }
  const YAML::Mark& last() const { return last_; }

  void OnDocumentStart(const YAML::Mark& mark) override {
    stuck_ = seen_ && mark.pos == last_.pos;
    seen_ = true;
    last_ = mark;
  }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}

 private:
  bool seen_ = false;
  bool stuck_ = false;
  YAML::Mark last_ = YAML::Mark::null_mark();
};

// All documents of the text; a syntax error comes back with its place.
Result<std::vector<Node>> LoadDocuments(std::string_view content) {
  const std::string text(content);
  try {
    // A first pass over the events finds the text yaml-cpp cannot get past
    // (loading it would never end), then the second builds the nodes.
    std::istringstream in(text);
    YAML::Parser parser(in);
    DocumentStarts starts;
    while (parser.HandleNextDocument(starts)) {
      if (!starts.stuck()) continue;
      const size_t pos = static_cast<size_t>(starts.last().pos);
      const char c = pos < text.size() ? text[pos] : '\0';
      const std::string what =
          c > ' ' && c < 0x7f ? "unexpected \"" + std::string(1, c) + "\"" : "unexpected text";
      return Fail("pipeline yaml: " + Where(starts.last()) + what, ErrorKind::kParse);
    }
    return YAML::LoadAll(text);
  } catch (const YAML::Exception& e) {
    return Fail("pipeline yaml: " + Where(e.mark) + e.msg, ErrorKind::kParse);
  }
}

}  // namespace

Result<PipelineDef> NewPipelineSpecFromYaml(std::string_view content) {
  auto docs = LoadDocuments(content);
  if (!docs) return Fail(std::move(docs.error()));
  PipelineDef out;
  Decoder d(content.size());
  for (const Node& doc : *docs) {
    // An empty document (as after a closing "---") holds no definition.
    if (Decoder::Absent(doc)) continue;
    out.push_back(DecodeDocument(d, doc));
    if (d.error()) return Fail(*d.error());
  }
  return out;
}

Result<SimplePipelineSpec> NewSimplePipelineSpecFromYaml(std::string_view content) {
  auto docs = LoadDocuments(content);
  if (!docs) return Fail(std::move(docs.error()));
  SimplePipelineSpec spec;
  const Node* first = nullptr;
  for (const Node& doc : *docs) {
    if (!Decoder::Absent(doc)) {
      first = &doc;
      break;
    }
  }
  if (first == nullptr) return spec;  // an empty file: no steps

  Decoder d(content.size());
  if (!first->IsMap() || !(*first)["pipeline"].IsDefined()) {
    // Not an empty pipeline: a file that says something else must not be
    // submitted as one.
    d.Bad(*first, "the pipeline file has no \"apiVersion\" and no \"pipeline\" map");
    return Fail(*d.error());
  }
  const Node steps = (*first)["pipeline"];
  if (d.IsMap(steps, "pipeline")) {
    for (const auto& entry : steps) {
      if (d.error()) break;
      std::string name = d.Text(entry.first, "pipeline");
      if (spec.Pipeline.contains(name)) {
        return Fail("duplicate pipeline step name detected: " + name,
                    ErrorKind::kValidation);
      }
      SimpleStepSpec step = DecodeSimpleStep(d, entry.second, name);
      spec.Pipeline.emplace(std::move(name), std::move(step));
    }
  }
  if (d.error()) return Fail(*d.error());
  return spec;
}

}  // namespace oxt::pipeline
