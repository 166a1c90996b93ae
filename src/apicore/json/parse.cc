// JSON parsing: RapidJSON's SAX reader drives a handler that builds our own
// Value directly, so no library document is built, and numbers arrive as the
// text they were written with. The reader runs iteratively, so the depth
// limit below is the only bound on nesting; strings are checked to be
// well-formed UTF-8 as they arrive (faster than the reader's own check).

// Every x86-64 processor has SSE2: the reader then skips white space and
// copies plain string runs 16 bytes at a time.
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apicore/json/value.h"
#include "base/text.h"

namespace oxt::apicore::json {

namespace {

namespace rj = rapidjson;

// True when the number text reads as a finite double (or an integer, which
// always does): numbers beyond a double's range are refused.
bool NumberInRange(const char* text, std::size_t length) {
  bool simple = length <= 18;
  for (std::size_t i = 0; simple && i < length; ++i) {
    const char c = text[i];
    simple = (c >= '0' && c <= '9') || c == '-';
  }
  if (simple) return true;
  const std::string copy(text, length);
  return std::isfinite(std::strtod(copy.c_str(), nullptr));
}

// Strings must be well-formed UTF-8, decoded escapes included: a lone
// surrogate escape ("\udc00") would leave bytes that are not.
bool ValidText(const char* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    // Plain ASCII, nearly all text, is passed over eight bytes at a time.
    if (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s + i, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = base::DecodeUtf8(std::string_view(s + i, n - i), &cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Values wait on one flat stack until their container closes; the
// container is then built with exactly as many slots as it has members, so
// no vector grows (and copies) member by member and none keeps spare room.
class Builder {
 public:
  explicit Builder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool Null() { return Put(Value()); }
  bool Bool(bool b) { return Put(Value(b)); }
  // With kParseNumbersAsStringsFlag every number arrives as RawNumber.
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* text, rj::SizeType length, bool) {
    if (!NumberInRange(text, length)) {
      return Fail("number out of range: " + std::string(text, length));
    }
    return Put(Value::RawNumber(std::string(text, length)));
  }
  bool String(const char* s, rj::SizeType length, bool) {
    if (!ValidText(s, length)) return Fail("invalid UTF-8 in a string");
    return Put(Value(std::string(s, length)));
  }
  bool StartObject() { return Open(true); }
  bool Key(const char* s, rj::SizeType length, bool) {
    if (!ValidText(s, length)) return Fail("invalid UTF-8 in a string");
    key_.assign(s, length);
    return true;
  }
  bool EndObject(rj::SizeType) { return Close(); }
  bool StartArray() { return Open(false); }
  bool EndArray(rj::SizeType) { return Close(); }

  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  const std::string& error() const { return error_; }
  Value& root() { return root_; }

 private:
  struct Frame {
    std::size_t first;  // index in pending_ of the container's first value
    bool object;
    std::string key;    // the container's own key in its parent object
  };

  bool Open(bool object) {
    if (frames_.size() >= max_depth_) {
      return Fail("nesting deeper than " + std::to_string(max_depth_) +
                  " levels");
    }
    frames_.push_back(Frame{pending_.size(), object, std::move(key_)});
    return true;
  }

  bool Close() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(frame.first);
    Value done;
    if (frame.object) {
      Object object;
      object.Reserve(pending_.size() - frame.first);
      // A key whose mark (from its length and last letter) was not seen yet
      // in this object is new and appended; only the others are looked up,
      // so that a repeated key keeps its place with the last value.
      std::uint64_t marks = 0;
      for (auto it = first; it != pending_.end(); ++it) {
        const std::string& key = it->key;
        const unsigned last = key.empty() ? 0u : static_cast<unsigned char>(key.back());
        const std::uint64_t mark = std::uint64_t{1} << ((key.size() * 7 + last) & 63);
        if ((marks & mark) == 0) {
          marks |= mark;
          object.Append(std::move(it->key), std::move(it->value));
        } else {
          object.Set(std::move(it->key), std::move(it->value));
        }
      }
      done = Value(std::move(object));
    } else {
      Array array;
      array.reserve(pending_.size() - frame.first);
      for (auto it = first; it != pending_.end(); ++it) {
        array.push_back(std::move(it->value));
      }
      done = Value(std::move(array));
    }
    pending_.erase(first, pending_.end());
    key_ = std::move(frame.key);
    return Put(std::move(done));
  }

  bool Put(Value v) {
    if (frames_.empty()) {
      root_ = std::move(v);
    } else if (frames_.back().object) {
      pending_.push_back(Member{std::move(key_), std::move(v)});
    } else {
      pending_.push_back(Member{std::string(), std::move(v)});
    }
    return true;
  }

  std::size_t max_depth_;
  std::vector<Frame> frames_;    // containers being filled, innermost last
  std::vector<Member> pending_;  // their values so far, in order
  std::string key_;              // the key of the value to come
  Value root_;
  std::string error_;
};

constexpr unsigned kFlags = rj::kParseIterativeFlag |
                            rj::kParseNumbersAsStringsFlag |
                            rj::kParseStopWhenDoneFlag;

// The reader's fast stream wants a NUL-terminated text; a NUL inside the
// text ends its reading early and is caught by the end check below. Its SSE2
// scans read whole aligned 16-byte blocks, up to 15 bytes past the
// terminator: the buffer is padded so that they stay inside it.
constexpr std::size_t kPadding = 16;

// Reads the JSON text at the start of `buffer`, which holds `text` followed
// by kPadding NUL bytes.
Result<Value> ParsePadded(const char* buffer, std::string_view text,
                          std::size_t skipped, const ParseOptions& options) {
  Builder builder(options.max_depth);
  rj::StringStream stream(buffer);
  rj::Reader reader;
  const rj::ParseResult done = reader.Parse<kFlags>(stream, builder);
  std::size_t offset = done.Offset();
  std::string message;
  if (done.IsError()) {
    message = builder.error();
    if (message.empty()) message = rj::GetParseError_En(done.Code());
  } else {
    // The reader stops after the first value: only white space may follow.
    // Checking against the real end also catches text after a NUL byte.
    offset = stream.Tell();
    while (offset < text.size() &&
           (text[offset] == ' ' || text[offset] == '\t' ||
            text[offset] == '\n' || text[offset] == '\r')) {
      ++offset;
    }
    if (offset == text.size()) return std::move(builder.root());
    message = "unexpected text after the JSON value";
  }
  // Reported 1-based: the position of the byte the parser stopped at.
  if (options.error_byte != nullptr) *options.error_byte = skipped + offset + 1;
  // "parse error at line L, column C: what", what in lower case without the
  // library's full stop.
  if (!message.empty() && message.back() == '.') message.pop_back();
  if (!message.empty() && message[0] >= 'A' && message[0] <= 'Z') {
    message[0] = static_cast<char>(message[0] - 'A' + 'a');
  }
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(
                                   before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column =
      offset - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
  return Fail("parse error at line " + std::to_string(line) + ", column " +
                  std::to_string(column) + ": " + message,
              ErrorKind::kParse);
}

// A UTF-8 byte order mark before the text is allowed and skipped; the
// number of bytes skipped.
std::size_t SkipByteOrderMark(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

}  // namespace

Result<Value> Parse(std::string_view text, const ParseOptions& options) {
  const std::size_t skipped = SkipByteOrderMark(text);
  text.remove_prefix(skipped);
  std::string padded;
  padded.reserve(text.size() + kPadding);  // one allocation, one copy
  padded.append(text).append(kPadding, '\0');
  return ParsePadded(padded.c_str(), text, skipped, options);
}

Result<Value> ParseOwned(std::string text, const ParseOptions& options) {
  const std::size_t size = text.size();
  text.append(kPadding, '\0');
  const std::size_t skipped = SkipByteOrderMark(text);
  return ParsePadded(text.c_str() + skipped,
                     std::string_view(text).substr(skipped, size - skipped), skipped,
                     options);
}

}  // namespace oxt::apicore::json
