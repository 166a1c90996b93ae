#include "apicore/runtime/utility.h"

#include <pugixml.hpp>

#include <utility>

#include "apicore/runtime/url.h"
#include "apicore/sign/time_text.h"

namespace oxt::apicore {
namespace {

void FillXml(const pugi::xml_node& node, json::Object& out) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    bool has_elements = false;
    for (pugi::xml_node c : child.children()) {
      if (c.type() == pugi::node_element) has_elements = true;
    }
    if (has_elements) {
      json::Object nested;
      FillXml(child, nested);
      out.Set(child.name(), json::Value(std::move(nested)));
    } else {
      out.Set(child.name(), json::Value(std::string(child.text().get())));
    }
  }
}

}  // namespace

std::string TextOf(const json::Value& v) {
  if (v.IsNull()) return std::string(kAbsentValueText);
  if (const std::string* s = v.IfString()) return *s;
  if (v.IsNumber()) return v.NumberTextOf();
  if (v.IsBool()) return v.AsBool() ? "true" : "false";
  return json::Write(v, {.sort_keys = true, .escape_html = false});
}

Error NotAMapError(const json::Value& value) {
  return Error(TextOf(value) + " is not a map from string to dynamic value",
               ErrorKind::kOther);
}

Result<json::Object> AssertAsMap(const json::Value& value) {
  if (const json::Object* o = value.IfObject()) return *o;
  return Fail(NotAMapError(value));
}

Result<json::Object> AssertAsMap(json::Value&& value) {
  if (json::Object* o = value.IfObject()) return std::move(*o);
  return Fail(NotAMapError(value));
}

Result<std::vector<uint8_t>> ReadAsBytes(ByteStream* stream) {
  auto text = ReadAll(stream);
  if (!text) return std::unexpected(text.error());
  return std::vector<uint8_t>(text->begin(), text->end());
}

Result<std::string> ReadAsString(ByteStream* stream) { return ReadAll(stream); }

Result<json::Value> ReadAsJSON(ByteStream* stream) {
  auto text = ReadAll(stream);
  if (!text) return std::unexpected(text.error());
  return ParseJSON(std::move(*text));
}

Result<json::Value> ParseJSON(std::string text) {
  if (text.empty()) return json::Value();
  return json::ParseOwned(std::move(text));
}

std::string ToJSONString(const json::Value& value) {
  if (const std::string* s = value.IfString()) return *s;
  return json::Write(value, {.sort_keys = true});
}

Result<std::string> ToJSONString(ByteStream* stream) { return ReadAll(stream); }

std::string ToFormString(const json::Object* map) {
  if (map == nullptr) return "";
  std::map<std::string, std::string> sorted;
  for (const json::Member& m : *map) {
    sorted[m.key] = m.value.IsNull() ? "" : TextOf(m.value);
  }
  std::string out;
  for (const auto& [k, v] : sorted) {
    if (!out.empty()) out.push_back('&');
    out += FormEscape(k) + "=" + FormEscape(v);
  }
  return out;
}

const std::string& DefaultUserAgent() {
  static const std::string agent = [] {
#if defined(__linux__)
    std::string os = "linux";
#elif defined(__APPLE__)
    std::string os = "darwin";
#else
    std::string os = "unknown";
#endif
#if defined(__x86_64__)
    std::string arch = "amd64";
#elif defined(__aarch64__)
    std::string arch = "arm64";
#elif defined(__i386__)
    std::string arch = "386";
#else
    std::string arch = "unknown";
#endif
    return "KorvessaCloud (" + os + "; " + arch + ") Cpp/" +
           std::to_string(__cplusplus / 100 % 100) + " Core/0.01 MoxDSL/1";
  }();
  return agent;
}

std::optional<json::Object> ParseXml(std::string_view text) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size())) return std::nullopt;
  json::Object out;
  FillXml(doc, out);
  if (out.empty()) return std::nullopt;
  return out;
}

std::string GetDateUTCString() { return sign::GetHttpDate(); }

std::optional<json::Object> ParseToMap(const json::Value& value) {
  if (const json::Object* o = value.IfObject()) return *o;
  return std::nullopt;
}

}  // namespace oxt::apicore
