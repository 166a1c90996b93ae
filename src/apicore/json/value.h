#pragma once

// A JSON document model of our own: objects keep their members in insertion
// order, numbers keep the exact decimal text they were read or written with,
// and the writer produces the exact output forms the program prints and sends.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace oxt::apicore::json {

enum class Type : std::uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

class Value;
struct Member;

using Array = std::vector<Value>;

// A JSON object: members in insertion order, looked up by key. Setting a key
// that is already present replaces its value in place (last one wins).
class Object {
 public:
  using iterator = std::vector<Member>::iterator;
  using const_iterator = std::vector<Member>::const_iterator;

  Object();
  Object(const Object& other);
  Object(Object&& other) noexcept;
  Object& operator=(const Object& other);
  Object& operator=(Object&& other) noexcept;
  ~Object();

  std::size_t size() const;
  bool empty() const;
  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;
  const Member& operator[](std::size_t i) const;

  // The value stored under `key`, or nullptr.
  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  // Like Find, but starts looking at member `cursor` and wraps around; on a
  // hit `cursor` moves past the member found. Lookups of keys in the order
  // they were stored thus cost one comparison each.
  const Value* FindFrom(std::string_view key, std::size_t& cursor) const;

  // Stores `value` under `key`: in place when the key exists, else appended.
  Value& Set(std::string key, Value value);
  // Appends without looking for an existing member; the caller guarantees
  // that `key` is not present yet.
  Value& Append(std::string key, Value value);
  // The value under `key`, appending a null member when absent.
  Value& operator[](std::string_view key);
  // Removes `key`; false when it was absent.
  bool Erase(std::string_view key);
  void Reserve(std::size_t n);
  void Clear();

  // Same keys with equal values; member order is not compared.
  bool operator==(const Object& other) const;

 private:
  struct Index;
  const Index* GetIndex() const;

  std::vector<Member> members_;
  mutable std::unique_ptr<Index> index_;  // built on demand for large objects
};

// One JSON value. A default-constructed Value is null.
class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  Value(I n) : v_(NumberText{IntegerText(n)}) {}
  // Shortest text that reads back as the same double; NaN and infinities,
  // which JSON cannot hold, become null.
  Value(double d);
  // As above, but shortest for single precision.
  Value(float f);
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  // A number given by its JSON text, kept exactly. The text is not checked;
  // use NumberFromText for text of unknown origin.
  static Value RawNumber(std::string text);
  // A number from text that must be a JSON number, else nullopt.
  static std::optional<Value> NumberFromText(std::string_view text);

  Type type() const { return static_cast<Type>(v_.index()); }
  bool IsNull() const { return type() == Type::kNull; }
  bool IsBool() const { return type() == Type::kBool; }
  bool IsNumber() const { return type() == Type::kNumber; }
  bool IsString() const { return type() == Type::kString; }
  bool IsArray() const { return type() == Type::kArray; }
  bool IsObject() const { return type() == Type::kObject; }

  // Checked access: nullptr when the value has another type.
  const bool* IfBool() const { return std::get_if<bool>(&v_); }
  const std::string* IfString() const { return std::get_if<std::string>(&v_); }
  std::string* IfString() { return std::get_if<std::string>(&v_); }
  const std::string* IfNumberText() const;
  const Array* IfArray() const { return std::get_if<Array>(&v_); }
  Array* IfArray() { return std::get_if<Array>(&v_); }
  const Object* IfObject() const { return std::get_if<Object>(&v_); }
  Object* IfObject() { return std::get_if<Object>(&v_); }

  // Unchecked access: the value must have the type asked for.
  bool AsBool() const { return std::get<bool>(v_); }
  const std::string& AsString() const { return std::get<std::string>(v_); }
  std::string& AsString() { return std::get<std::string>(v_); }
  const std::string& NumberTextOf() const { return std::get<NumberText>(v_).text; }
  const Array& AsArray() const { return std::get<Array>(v_); }
  Array& AsArray() { return std::get<Array>(v_); }
  const Object& AsObject() const { return std::get<Object>(v_); }
  Object& AsObject() { return std::get<Object>(v_); }

  // Numeric readings of a number: nullopt when the value is not a number or
  // its text does not fit (AsInt64/AsUint64 take integer text only).
  std::optional<std::int64_t> AsInt64() const;
  std::optional<std::uint64_t> AsUint64() const;
  std::optional<double> AsDouble() const;

  // Member lookup on an object; nullptr for a missing key or a non-object.
  const Value* Find(std::string_view key) const;

  // Structural equality; numbers compare by their text, objects ignore
  // member order.
  bool operator==(const Value& other) const;

 private:
  struct NumberText {
    std::string text;
    bool operator==(const NumberText&) const = default;
  };
  template <std::integral I>
  static std::string IntegerText(I n) {
    if constexpr (std::is_signed_v<I>) {
      return std::to_string(static_cast<long long>(n));
    } else {
      return std::to_string(static_cast<unsigned long long>(n));
    }
  }

  // Order matches Type.
  std::variant<std::monostate, bool, NumberText, std::string, Array, Object> v_;
};

struct Member {
  std::string key;
  Value value;
  bool operator==(const Member&) const = default;
};

struct ParseOptions {
  // Arrays and objects nested deeper than this are rejected, so hostile
  // input cannot exhaust the stack of the recursive walkers.
  std::size_t max_depth = 512;
  // When set and the text is not well-formed JSON, receives the position
  // (1-based) of the byte at which the parser stopped, for callers that
  // report it.
  std::size_t* error_byte = nullptr;
};

// Parses one JSON text. Invalid UTF-8, trailing content, nesting beyond the
// limit and any syntax error yield an ErrorKind::kParse error, as do numbers
// beyond the range of a double (1e400). Duplicate object keys keep the
// position of the first and the value of the last.
Result<Value> Parse(std::string_view text, const ParseOptions& options = {});
// The same for a text the caller gives up: it is read where it lies (a few
// bytes are appended to it), not copied first. Large answers are read so.
Result<Value> ParseOwned(std::string text, const ParseOptions& options = {});

struct WriteOptions {
  // Empty: compact form. Otherwise one member or element per line, each
  // nesting level indented by this text, and ": " after keys.
  std::string_view indent = {};
  // Write object members in ascending byte order of their keys.
  bool sort_keys = false;
  // Write <, > and & as \u003c, \u003e and \u0026.
  bool escape_html = true;
};

// The JSON text of `value`. Control characters, U+2028 and U+2029 are always
// escaped; invalid UTF-8 in strings is written as U+FFFD.
std::string Write(const Value& value, const WriteOptions& options = {});
void AppendTo(std::string& out, const Value& value,
              const WriteOptions& options = {});

// Appends `s` as a quoted JSON string with the escapes above.
void AppendQuoted(std::string& out, std::string_view s, bool escape_html = true);

// The text Value(double)/Value(float) produce, for writers that format
// numbers themselves.
std::string FormatDouble(double d);
std::string FormatFloat(float f);

}  // namespace oxt::apicore::json
