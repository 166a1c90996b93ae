#pragma once

#include <map>
#include <string>
#include <string_view>

#include "apicore/json/value.h"
#include "apicore/sign/encode.h"

namespace oxt::apicore::sign {

// Flattens a map of dynamic values into query parameters:
//   object member   -> prefix.name (recursively)
//   array element i -> prefix.i, counting from 1 (objects recursively)
//   string, number  -> the text (numbers as their decimal text), boolean
//                      -> "true"/"false", null -> nothing
// Tags=[{Key:"a"}], Size=3 gives Tags.1.Key=a, Size=3. An array directly
// inside an array becomes one text: "[1 2 x]". Null array elements are
// left out (their index is still used). Anything but an object as input
// flattens to an empty map.
StringMap Query(const json::Value& map);
StringMap Query(const std::map<std::string, json::Value>& map);

// Form body of a map: Query, then FormEncode.
std::string ToForm(const json::Value& map);
std::string ToForm(const std::map<std::string, json::Value>& map);

// Wire text of a list-valued parameter. `value` may be null (absent); then,
// and for an unknown style, the result is empty.
//   "repeatList"     flattened under `prefix`, sorted, name=value joined
//                    with "&&": Ids.1=1&&Ids.2=2
//   "simple"         elements joined with ","; strings as is, anything else
//                    as JSON text; a value that is not an array is treated
//                    as a one-element list
//   "spaceDelimited" as "simple", joined with " "
//   "pipeDelimited"  as "simple", joined with "|"
//   "json"           JSON text, keys sorted, <, > and & escaped
std::string ArrayToStringWithSpecifiedStyle(const json::Value* value,
                                            std::string_view prefix,
                                            std::string_view style);

}  // namespace oxt::apicore::sign
