#pragma once

// The non-generic pieces behind the record operations: the tolerant decoders
// of texts, booleans and numbers, the constraint checks with their messages,
// and the error values both produce.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "apicore/json/value.h"
#include "apicore/model/field.h"
#include "base/error.h"

namespace oxt::apicore::model::detail {

// A decoding failure: "<operation>: <reason>" and where it happened, as a
// path of keys and indexes filled in while the walk unwinds.
struct DecodeError {
  std::string message;
  std::string path;
};
using DecodeStatus = std::expected<void, DecodeError>;

std::unexpected<DecodeError> DecodeFail(std::string_view operation,
                                        std::string_view reason);
// Puts `key` in front of the error's path.
DecodeError AtKey(DecodeError e, std::string_view key);
DecodeError AtIndex(DecodeError e, std::size_t index);
// The error value handed to callers: message plus location.
Error ToError(const DecodeError& e);

// Tolerant scalar decoders. JSON null gives the zero value; callers holding
// an optional field handle null themselves (it makes the field absent).
DecodeStatus DecodeText(json::Value& v, std::string& out);
DecodeStatus DecodeBool(const json::Value& v, bool& out);
DecodeStatus DecodeFloat64(const json::Value& v, double& out);
DecodeStatus DecodeFloat32(const json::Value& v, float& out);

// Integer targets are described by their width and signedness.
struct IntTarget {
  std::string_view name;  // "int8", "uint64", ...
  bool is_signed;
  int bits;
};
DecodeStatus DecodeSigned(const json::Value& v, const IntTarget& t,
                          std::int64_t& out);
DecodeStatus DecodeUnsigned(const json::Value& v, const IntTarget& t,
                            std::uint64_t& out);

template <class T>
constexpr IntTarget IntTargetOf() {
  constexpr bool s = std::is_signed_v<T>;
  constexpr int bits = sizeof(T) * 8;
  constexpr std::string_view name =
      bits == 8    ? (s ? "int8" : "uint8")
      : bits == 16 ? (s ? "int16" : "uint16")
      : bits == 32 ? (s ? "int32" : "uint32")
                   : (s ? "int64" : "uint64");
  return IntTarget{name, s, bits};
}

template <class T>
DecodeStatus DecodeInteger(const json::Value& v, T& out) {
  if constexpr (std::is_signed_v<T>) {
    std::int64_t n = 0;
    auto st = DecodeSigned(v, IntTargetOf<T>(), n);
    if (st) out = static_cast<T>(n);
    return st;
  } else {
    std::uint64_t n = 0;
    auto st = DecodeUnsigned(v, IntTargetOf<T>(), n);
    if (st) out = static_cast<T>(n);
    return st;
  }
}

// Constraint checks. `m.name` names the field in length and size messages;
// `m.key` names it in the message of a missing required field.
Result<void> RequireFailure(const FieldMeta& m);
Result<void> CheckText(std::string_view value, const FieldMeta& m);
Result<void> CheckNumber(double value, const FieldMeta& m);
Result<void> CheckItems(std::size_t count, const FieldMeta& m);

// A copy of `v` whose objects, at every depth, list their members in
// ascending key order.
json::Value SortedCopy(const json::Value& v);

// Copies the non-null members of the JSON object in `text` into `out`;
// text that is not a JSON object contributes nothing.
void MergeJsonText(std::string_view text, json::Object& out);
// Copies the non-null members of `from` into `out`.
void MergeObject(const json::Object& from, json::Object& out);

}  // namespace oxt::apicore::model::detail
