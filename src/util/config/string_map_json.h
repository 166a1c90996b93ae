#pragma once

#include <map>
#include <string>

namespace oxt::util {

// Decodes a JSON object whose values are all strings; anything else (not
// JSON, not an object, a non-string value) gives an empty map.
std::map<std::string, std::string> StringMapFromJson(const std::string& text);

}  // namespace oxt::util
