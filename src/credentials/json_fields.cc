#include "credentials/json_fields.h"

#include <nlohmann/json.hpp>

namespace oxt::credentials::detail {

const std::string& JsonFields::operator[](const std::string& name) const {
  static const std::string kEmpty;
  auto it = values.find(name);
  return it == values.end() ? kEmpty : it->second;
}

Result<JsonFields> ReadStringFields(std::string_view body, std::string_view object,
                                    std::initializer_list<std::string_view> names) {
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error& e) {
    return Fail("invalid JSON at byte " + std::to_string(e.byte), ErrorKind::kParse);
  }
  auto not_object = [](std::string_view what) {
    return Fail("cannot decode " + std::string(what) + ": not a JSON object",
                ErrorKind::kParse);
  };
  if (root.is_null()) return JsonFields{};
  if (!root.is_object()) return not_object("the answer");
  const nlohmann::json* node = &root;
  if (!object.empty()) {
    auto it = root.find(std::string(object));
    if (it == root.end() || it->is_null()) return JsonFields{};
    if (!it->is_object()) return not_object(object);
    node = &*it;
  }
  JsonFields out;
  out.present = true;
  for (std::string_view name : names) {
    std::string key(name);
    auto it = node->find(key);
    if (it == node->end() || it->is_null()) {
      out.values[key] = "";
      continue;
    }
    if (!it->is_string()) {
      return Fail("cannot decode " + key + ": not a JSON string", ErrorKind::kParse);
    }
    out.values[key] = it->get<std::string>();
  }
  return out;
}

}  // namespace oxt::credentials::detail
