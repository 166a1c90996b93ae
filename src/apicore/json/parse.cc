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
#include <string>
#include <vector>

#include "apicore/json/events.h"
#include "apicore/json/value.h"
#include "base/text.h"
#include "base/words.h"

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
    if (n - i >= 8 && base::words::HasHighByte(base::words::Load(s + i)) == 0) {
      i += 8;
      continue;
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

// The reader's handler: checks what the reader passes (UTF-8, number
// range, depth) and hands it on to the tree builder.
class Checked {
 public:
  Checked(ValueBuilder& sink, std::size_t max_depth) : sink_(sink), max_depth_(max_depth) {}

  bool Null() { return sink_.Null(); }
  bool Bool(bool b) { return sink_.Bool(b); }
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
    return sink_.Number(std::string_view(text, length));
  }
  bool String(const char* s, rj::SizeType length, bool) {
    if (!ValidText(s, length)) return Fail("invalid UTF-8 in a string");
    return sink_.String(std::string_view(s, length));
  }
  bool Key(const char* s, rj::SizeType length, bool) {
    if (!ValidText(s, length)) return Fail("invalid UTF-8 in a string");
    return sink_.Key(std::string_view(s, length));
  }
  bool StartObject() { return Open() && sink_.StartObject(); }
  bool EndObject(rj::SizeType) {
    --depth_;
    return sink_.EndObject();
  }
  bool StartArray() { return Open() && sink_.StartArray({}); }
  bool EndArray(rj::SizeType) {
    --depth_;
    return sink_.EndArray();
  }

  const std::string& error() const { return error_; }

 private:
  bool Open() {
    if (depth_ >= max_depth_) {
      return Fail("nesting deeper than " + std::to_string(max_depth_) + " levels");
    }
    ++depth_;
    return true;
  }
  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  ValueBuilder& sink_;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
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

// How a reading ended: `offset` is where the reader stopped (on success,
// the end of the text).
struct Reading {
  bool ok;
  std::size_t offset;
  rj::ParseErrorCode code;
};

// Reads the JSON text at the start of `buffer`, which holds `text` followed
// by kPadding NUL bytes, into `handler`.
template <class Handler>
Reading Read(const char* buffer, std::string_view text, Handler& handler) {
  rj::StringStream stream(buffer);
  rj::Reader reader;
  const rj::ParseResult done = reader.Parse<kFlags>(stream, handler);
  if (done.IsError()) return {false, done.Offset(), done.Code()};
  // The reader stops after the first value: only white space may follow.
  // Checking against the real end also catches text after a NUL byte.
  std::size_t offset = stream.Tell();
  while (offset < text.size() && (text[offset] == ' ' || text[offset] == '\t' ||
                                  text[offset] == '\n' || text[offset] == '\r')) {
    ++offset;
  }
  return {offset == text.size(), offset, rj::kParseErrorNone};
}

Result<Value> ParsePadded(const char* buffer, std::string_view text,
                          std::size_t skipped, const ParseOptions& options) {
  ValueBuilder builder;
  Checked checked(builder, options.max_depth);
  const Reading done = Read(buffer, text, checked);
  if (done.ok) return builder.Take();
  std::size_t offset = done.offset;
  std::string message;
  if (done.code != rj::kParseErrorNone) {
    message = checked.error();
    if (message.empty()) message = rj::GetParseError_En(done.code);
  } else {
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
