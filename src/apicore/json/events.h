#pragma once

// The reader's events: a JSON text as the sequence of its parts, for
// consumers that build something other than a Value tree (the typed
// decoding of large answers) or only a part of one.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "apicore/json/value.h"

namespace oxt::apicore::json {

// Receives the parts of one JSON text in order. Texts arrive checked:
// strings and keys well-formed UTF-8 (escapes decoded), numbers as their
// JSON text and within a double's range, nesting within the limit. A false
// return stops the reading.
class Events {
 public:
  virtual bool Null() = 0;
  virtual bool Bool(bool b) = 0;
  virtual bool Number(std::string_view text) = 0;
  virtual bool String(std::string_view text) = 0;
  virtual bool Key(std::string_view key) = 0;
  virtual bool StartObject() = 0;
  virtual bool EndObject() = 0;
  // `ahead` is the text after the array's '[' to the end of the whole
  // text, not read yet (so not checked either): a consumer may count the
  // elements to come, to size what it fills.
  virtual bool StartArray(std::string_view ahead) = 0;
  virtual bool EndArray() = 0;

 protected:
  ~Events() = default;
};

// Builds the Value of the events it receives, with Parse's rules: objects
// keep their first order, a repeated key keeps the position of the first and
// the value of the last. After one complete value, Take() hands it over and
// the builder is ready for the next.
class ValueBuilder final : public Events {
 public:
  bool Null() override { return Put(Value()); }
  bool Bool(bool b) override { return Put(Value(b)); }
  bool Number(std::string_view text) override {
    return Put(Value::RawNumber(std::string(text)));
  }
  bool String(std::string_view text) override { return Put(Value(std::string(text))); }
  bool Key(std::string_view key) override {
    key_.assign(key);
    return true;
  }
  bool StartObject() override { return Open(true); }
  bool EndObject() override { return Close(); }
  bool StartArray(std::string_view) override { return Open(false); }
  bool EndArray() override { return Close(); }

  Value Take() { return std::move(root_); }

 private:
  struct Frame {
    std::size_t first;  // index in pending_ of the container's first value
    bool object;
    std::string key;    // the container's own key in its parent object
  };

  bool Open(bool object);
  bool Close();
  bool Put(Value v);

  // Values wait on one flat stack until their container closes; the
  // container is then built with exactly as many slots as it has members.
  std::vector<Frame> frames_;    // containers being filled, innermost last
  std::vector<Member> pending_;  // their values so far, in order
  std::string key_;              // the key of the value to come
  Value root_;
};

// Reads the one JSON text in `text` and passes its parts to `events`; false
// when `events` stopped the reading or the reader declined the text. It
// reads a strict subset of what Parse reads (a byte order mark before the
// value and white space after it allowed; numbers with an exponent, or
// longer than 64 characters, declined), and reads it the same way; a caller
// that needs the reason for a decline parses the text.
bool ReadEvents(std::string_view text, Events& events, std::size_t max_depth = 512);

// The number of elements of the array that `ahead` (as StartArray gives it)
// goes on with, for well-formed text; for other text, a number no larger
// than ahead's length.
std::size_t CountElements(std::string_view ahead);

}  // namespace oxt::apicore::json
