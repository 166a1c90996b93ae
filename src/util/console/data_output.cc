// Rendering service records as JSON or YAML. YAML goes through libyaml's
// emitter, event by event (YamlEmitter), so that each scalar gets the
// quoting it needs.

#include "util/console/data_output.h"

#include <array>
#include <cctype>
#include <optional>
#include <string>

#include "util/console/console.h"
#include "util/console/yaml_emitter.h"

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

// One YAML document of a JSON value; nullopt when the emitter fails.
class YamlWriter {
 public:
  std::optional<std::string> Document(const json::Value& value) {
    y_.StreamStart();
    // An explicit "---", so that documents printed one after the other
    // (a job and then its events) read as a stream of documents.
    y_.DocumentStart(false);
    Node(value);
    y_.DocumentEnd();
    y_.StreamEnd();
    if (y_.failure()) return std::nullopt;
    return y_.TakeOutput();
  }

 private:
  void Node(const json::Value& v) {
    switch (v.type()) {
      case json::Type::kNull:
        y_.Plain("null");
        return;
      case json::Type::kBool:
        y_.Plain(v.AsBool() ? "true" : "false");
        return;
      case json::Type::kNumber:
        y_.Plain(v.NumberTextOf());
        return;
      case json::Type::kString:
        Text(v.AsString());
        return;
      case json::Type::kArray:
        y_.SeqStart();
        for (const json::Value& item : v.AsArray()) Node(item);
        y_.SeqEnd();
        return;
      case json::Type::kObject:
        y_.MapStart();
        for (const json::Member& m : v.AsObject()) {
          Text(m.key);
          Node(m.value);
        }
        y_.MapEnd();
        return;
    }
  }

  void Text(const std::string& s) {
    if (PlainIsString(s)) {
      y_.Plain(s);
    } else {
      y_.DoubleQuoted(s);
    }
  }

  YamlEmitter y_;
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
