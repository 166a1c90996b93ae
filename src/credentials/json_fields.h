#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace oxt::credentials::detail {

// String members read from a JSON answer.
struct JsonFields {
  bool present = false;  // the object was there (not missing or null)
  std::map<std::string, std::string> values;  // missing or null members: ""

  const std::string& operator[](const std::string& name) const;
};

// Decodes `body` and reads the string members `names` of the object under
// key `object` of the root (the root itself when `object` is empty). Fails
// when the body is not JSON, a level is not an object, or a member is not a
// string. Error texts never quote the body.
Result<JsonFields> ReadStringFields(std::string_view body, std::string_view object,
                                    std::initializer_list<std::string_view> names);

}  // namespace oxt::credentials::detail
