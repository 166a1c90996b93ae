// Rendering service records as JSON or YAML. YAML goes through libyaml's
// emitter, event by event, so that each scalar gets the quoting it needs.

#include "util/console/data_output.h"

#include <yaml.h>

#include <array>
#include <cctype>
#include <optional>
#include <string>

#include "util/console/console.h"

namespace oxt::util {
namespace {

namespace json = apicore::json;

// Keys whose text values are secrets: they never reach the output.
constexpr std::array<std::string_view, 7> kSecretKeys = {
    "CodeRepoAccessToken", "Auth",           "Password",       "password",
    "SecurityToken",       "AccessKeySecret", "AccessKey"};

bool IsSecretKey(std::string_view key) {
  for (std::string_view k : kSecretKeys) {
    if (k == key) return true;
  }
  return false;
}

void MaskSecrets(json::Value& value) {
  if (json::Array* items = value.IfArray()) {
    for (json::Value& item : *items) MaskSecrets(item);
    return;
  }
  json::Object* object = value.IfObject();
  if (object == nullptr) return;
  for (json::Member& m : *object) {
    if (const std::string* s = m.value.IfString(); s && IsSecretKey(m.key)) {
      if (!s->empty()) m.value = json::Value(kSecretMask);
      continue;
    }
    MaskSecrets(m.value);
  }
}

// Whether `text` can be written as a plain YAML scalar and read back as the
// same string: a word starting with a letter, made of letters, digits and
// _ . / -, that no YAML 1.1 or 1.2 reader takes for a boolean or null.
bool PlainIsString(std::string_view text) {
  if (text.empty() || std::isalpha(static_cast<unsigned char>(text[0])) == 0) return false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) == 0 && c != '_' && c != '.' && c != '/' && c != '-') return false;
  }
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr std::string_view kWords[] = {"y",   "n",  "yes", "no",    "on",
                                                "off", "true", "false", "null"};
  for (std::string_view w : kWords) {
    if (lower == w) return false;
  }
  return true;
}

int AppendOutput(void* data, unsigned char* buffer, size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

// One YAML document written through libyaml's events; the first failure is
// kept and later events are dropped.
class YamlWriter {
 public:
  YamlWriter() {
    if (yaml_emitter_initialize(&emitter_) == 0) {
      failure_ = "cannot initialise the YAML writer";
      return;
    }
    initialised_ = true;
    yaml_emitter_set_output(&emitter_, AppendOutput, &out_);
    yaml_emitter_set_unicode(&emitter_, 1);
    yaml_emitter_set_width(&emitter_, -1);
    yaml_emitter_set_indent(&emitter_, 2);
  }
  ~YamlWriter() {
    if (initialised_) yaml_emitter_delete(&emitter_);
  }
  YamlWriter(const YamlWriter&) = delete;
  YamlWriter& operator=(const YamlWriter&) = delete;

  std::optional<std::string> Document(const json::Value& value) {
    yaml_event_t e;
    yaml_stream_start_event_initialize(&e, YAML_UTF8_ENCODING);
    Emit(&e);
    // An explicit "---", so that documents printed one after the other
    // (a job and then its events) read as a stream of documents.
    yaml_document_start_event_initialize(&e, nullptr, nullptr, nullptr, 0);
    Emit(&e);
    Node(value);
    yaml_document_end_event_initialize(&e, 1);
    Emit(&e);
    yaml_stream_end_event_initialize(&e);
    Emit(&e);
    if (failure_) return std::nullopt;
    return std::move(out_);
  }

 private:
  void Node(const json::Value& v) {
    yaml_event_t e;
    switch (v.type()) {
      case json::Type::kNull:
        Scalar("null", YAML_PLAIN_SCALAR_STYLE);
        return;
      case json::Type::kBool:
        Scalar(v.AsBool() ? "true" : "false", YAML_PLAIN_SCALAR_STYLE);
        return;
      case json::Type::kNumber:
        Scalar(v.NumberTextOf(), YAML_PLAIN_SCALAR_STYLE);
        return;
      case json::Type::kString:
        Text(v.AsString());
        return;
      case json::Type::kArray:
        yaml_sequence_start_event_initialize(&e, nullptr, nullptr, 1,
                                             YAML_BLOCK_SEQUENCE_STYLE);
        Emit(&e);
        for (const json::Value& item : v.AsArray()) Node(item);
        yaml_sequence_end_event_initialize(&e);
        Emit(&e);
        return;
      case json::Type::kObject:
        yaml_mapping_start_event_initialize(&e, nullptr, nullptr, 1,
                                            YAML_BLOCK_MAPPING_STYLE);
        Emit(&e);
        for (const json::Member& m : v.AsObject()) {
          Text(m.key);
          Node(m.value);
        }
        yaml_mapping_end_event_initialize(&e);
        Emit(&e);
        return;
    }
  }

  void Text(const std::string& s) {
    Scalar(s, PlainIsString(s) ? YAML_PLAIN_SCALAR_STYLE : YAML_DOUBLE_QUOTED_SCALAR_STYLE);
  }

  void Scalar(const std::string& s, yaml_scalar_style_t style) {
    yaml_event_t e;
    // libyaml takes non-const pointers but only reads through them.
    auto* chars = reinterpret_cast<yaml_char_t*>(const_cast<char*>(s.c_str()));
    const int plain = style == YAML_PLAIN_SCALAR_STYLE ? 1 : 0;
    if (yaml_scalar_event_initialize(&e, nullptr, nullptr, chars, static_cast<int>(s.size()),
                                     plain, 1, style) == 0) {
      if (!failure_) failure_ = "out of memory";
      return;
    }
    Emit(&e);
  }

  void Emit(yaml_event_t* e) {
    if (failure_) {
      yaml_event_delete(e);
      return;
    }
    // The emitter owns the event from here, also when it fails.
    if (yaml_emitter_emit(&emitter_, e) == 0) {
      failure_ = emitter_.problem != nullptr ? emitter_.problem : "unknown error";
    }
  }

  yaml_emitter_t emitter_{};
  bool initialised_ = false;
  std::string out_;
  std::optional<std::string> failure_;
};

std::string Json(const json::Value& value) {
  json::WriteOptions options;
  options.indent = "  ";
  options.escape_html = false;
  return json::Write(value, options) + "\n";
}

}  // namespace

Result<OutputForm> ParseOutputForm(std::string_view text) {
  if (text == "table") return OutputForm::kTable;
  if (text == "json") return OutputForm::kJson;
  if (text == "yaml") return OutputForm::kYaml;
  return Fail("unknown output format \"" + ReplaceControls(text) +
                  "\": use table, json or yaml",
              ErrorKind::kValidation);
}

std::string RenderData(const json::Value& value, OutputForm form) {
  json::Value masked = value;
  MaskSecrets(masked);
  if (form != OutputForm::kYaml) return Json(masked);
  YamlWriter writer;
  // The emitter fails only on events it cannot write, which a JSON value
  // never produces; JSON is valid YAML should it happen all the same.
  if (auto text = writer.Document(masked)) return std::move(*text);
  return Json(masked);
}

void PrintData(const json::Value& value, OutputForm form) {
  Out() << RenderData(value, form);
  Out().flush();
}

}  // namespace oxt::util
