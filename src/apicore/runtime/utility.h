#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "apicore/json/value.h"
#include "apicore/model/record.h"
#include "apicore/runtime/byte_stream.h"
#include "base/absent.h"
#include "base/error.h"

namespace oxt::apicore {

// The text printed for an absent value.
inline constexpr std::string_view kAbsentValueText = base::kAbsentValue;

// The text form of a value: the absent-value text for null, a text as it
// is, a number as its decimal text, true/false, anything else as JSON with
// object keys ascending.
std::string TextOf(const json::Value& value);

// True for an absent value: an empty optional, a null pointer, a null JSON
// value. A present value (even an empty text, map or list) is set.
template <class T>
bool IsUnset(const T& value) {
  if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    return value == nullptr;
  } else if constexpr (requires { value.has_value(); }) {
    return !value.has_value();
  } else if constexpr (requires { value.get(); value == nullptr; }) {
    return value == nullptr;  // smart pointers
  } else if constexpr (std::is_same_v<T, json::Value>) {
    return value.IsNull();
  } else {
    return false;
  }
}

// The error for a value that must be a map: the value's text form (the
// absent-value text for null) and a fixed sentence.
Error NotAMapError(const json::Value& value);

// A JSON object copied out of `value`, or the not-a-map error.
Result<json::Object> AssertAsMap(const json::Value& value);
// The same, moving the object out of a value the caller no longer needs.
Result<json::Object> AssertAsMap(json::Value&& value);

// Read the stream to its end and close it.
Result<std::vector<uint8_t>> ReadAsBytes(ByteStream* stream);
Result<std::string> ReadAsString(ByteStream* stream);
// An empty body gives null and no error; otherwise one JSON value (numbers
// keep their text) or the parse error.
Result<json::Value> ReadAsJSON(ByteStream* stream);
// The same for a body already read.
Result<json::Value> ParseJSON(std::string text);

// JSON text of a value: texts as they are, bytes as text, a stream read
// whole, records in field order, other values with object keys ascending
// and <, > and & escaped.
std::string ToJSONString(const json::Value& value);
inline std::string ToJSONString(const std::string& text) { return text; }
inline std::string ToJSONString(const std::string* text) { return text ? *text : ""; }
inline std::string ToJSONString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}
Result<std::string> ToJSONString(ByteStream* stream);
template <model::Record R>
std::string ToJSONString(const R& record) {
  return model::ToJson(record);
}

// Form text of a map: keys ascending, each value's text form escaped (space
// as +), pairs joined by &. Null gives "".
std::string ToFormString(const json::Object* map);

// "KorvessaCloud (<os>; <arch>) <platform>/<version> Core/0.01 MoxDSL/1",
// computed once.
const std::string& DefaultUserAgent();

// Reads XML text into an object keyed by the root element's name: elements
// with child elements become objects, the others their text. nullopt when
// the text is not well-formed XML.
std::optional<json::Object> ParseXml(std::string_view text);

// The current time (process clock) as an HTTP date in UTC,
// e.g. "Mon, 02 Jan 2006 15:04:05 GMT".
std::string GetDateUTCString();

// A generic map of `value`'s JSON form; nullopt when the value is unset or
// its JSON form is not an object. Numbers keep their decimal text.
std::optional<json::Object> ParseToMap(const json::Value& value);
template <model::Record R>
std::optional<json::Object> ParseToMap(const R& record) {
  return ParseToMap(model::ToValue(record));
}
template <class T>
std::optional<json::Object> ParseToMap(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return ParseToMap(*value);
}

}  // namespace oxt::apicore
