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
#include <cstdlib>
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

  bool StartObject() { return Open(Value(Object())); }
  bool Key(const char* s, rj::SizeType length, bool) {
    if (!ValidText(s, length)) return Fail("invalid UTF-8 in a string");
    keys_.back().assign(s, length);
    return true;
  }
  bool EndObject(rj::SizeType) { return Close(); }
  bool StartArray() { return Open(Value(Array())); }
  bool EndArray(rj::SizeType) { return Close(); }

  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  const std::string& error() const { return error_; }
  Value& root() { return root_; }

 private:
  bool Open(Value container) {
    if (stack_.size() >= max_depth_) {
      return Fail("nesting deeper than " + std::to_string(max_depth_) +
                  " levels");
    }
    stack_.push_back(std::move(container));
    keys_.emplace_back();
    return true;
  }

  bool Close() {
    Value done = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    return Put(std::move(done));
  }

  bool Put(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Value& top = stack_.back();
    if (Array* a = top.IfArray()) {
      a->push_back(std::move(v));
    } else {
      top.AsObject().Set(std::move(keys_.back()), std::move(v));
    }
    return true;
  }

  std::size_t max_depth_;
  std::vector<Value> stack_;        // containers being filled
  std::vector<std::string> keys_;   // pending key per open container
  Value root_;
  std::string error_;
};

constexpr unsigned kFlags = rj::kParseIterativeFlag |
                            rj::kParseNumbersAsStringsFlag |
                            rj::kParseStopWhenDoneFlag;

}  // namespace

Result<Value> Parse(std::string_view text, const ParseOptions& options) {
  // A UTF-8 byte order mark before the text is allowed and skipped.
  std::size_t skipped = 0;
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
    skipped = 3;
  }
  Builder builder(options.max_depth);
  // The reader's fast stream wants a NUL-terminated text; a NUL inside the
  // text ends its reading early and is caught by the end check below. Its
  // SSE2 scans read whole aligned 16-byte blocks, up to 15 bytes past the
  // terminator: the copy is padded so that they stay inside it.
  std::string terminated;
  terminated.reserve(text.size() + 16);  // one allocation, one copy
  terminated.append(text).append(16, '\0');
  rj::StringStream stream(terminated.c_str());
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

}  // namespace oxt::apicore::json
