/*
 * Reads named string members out of a JSON answer into a JsonFields map. ReadStringFields parses
 * the body, steps into an optional nested object, and stores each requested name, with "" for a
 * member that is missing or null. JsonFields::operator[] reads them back and gives "" for a name
 * that was never requested.
 */
#include "credentials/json_fields.h"

#include "apicore/json/value.h"

namespace oxt::credentials::detail {

namespace json = apicore::json;

const std::string& JsonFields::operator[](const std::string& name) const {
  // A static empty string gives absent names a reference that outlives the call.
  static const std::string kEmpty;
  auto it = values.find(name);
  return it == values.end() ? kEmpty : it->second;
}

Result<JsonFields> ReadStringFields(std::string_view body, std::string_view object,
                                    std::initializer_list<std::string_view> names) {
  std::size_t error_byte = 0;
  auto root = json::Parse(body, {.error_byte = &error_byte});
  if (!root) {
    // When the parser reports no byte position (0 stays unchanged), its own error is returned as
    // is; otherwise only the offset is reported.
    if (error_byte == 0) return Fail(std::move(root.error()));
    return Fail("invalid JSON at byte " + std::to_string(error_byte), ErrorKind::kParse);
  }
  auto not_object = [](std::string_view what) {
    return Fail("cannot decode " + std::string(what) + ": not a JSON object",
                ErrorKind::kParse);
  };
  // A null root yields fields with present false and no values, not an error.
  if (root->IsNull()) return JsonFields{};
  if (!root->IsObject()) return not_object("the answer");
  const json::Value* node = &*root;
  if (!object.empty()) {
    node = root->Find(object);
    // A missing or null nested object is treated like a null root: no error, and present stays
    // false.
    if (node == nullptr || node->IsNull()) return JsonFields{};
    if (!node->IsObject()) return not_object(object);
  }
  JsonFields out;
  out.present = true;
  for (std::string_view name : names) {
    std::string key(name);
    const json::Value* v = node->Find(key);
    if (v == nullptr || v->IsNull()) {
      out.values[key] = "";
      continue;
    }
    if (!v->IsString()) {
      return Fail("cannot decode " + key + ": not a JSON string", ErrorKind::kParse);
    }
    out.values[key] = v->AsString();
  }
  return out;
}

}  // namespace oxt::credentials::detail
