#include "util/config/string_map_json.h"

#include <nlohmann/json.hpp>

namespace oxt::util {

std::map<std::string, std::string> StringMapFromJson(const std::string& text) {
  const auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return {};
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : doc.items()) {
    if (!value.is_string()) return {};
    out[key] = value.get<std::string>();
  }
  return out;
}

}  // namespace oxt::util
