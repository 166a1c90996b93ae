/*
 * Parses text as a JSON object and copies its string values into a sorted map, all or nothing.
 */
#include "util/config/string_map_json.h"

#include "apicore/json/value.h"

namespace oxt::util {

std::map<std::string, std::string> StringMapFromJson(const std::string& text) {
  const auto doc = apicore::json::Parse(text);
  if (!doc || !doc->IsObject()) return {};
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : doc->AsObject()) {
    // One non-string value also discards the entries already copied.
    if (!value.IsString()) return {};
    out[key] = value.AsString();
  }
  return out;
}

}  // namespace oxt::util
