/*
 * Decodes JSON values into scalar record fields tolerantly and checks decoded values against field
 * annotations. The integer, text, bool and float decoders each accept strings, numbers, null and
 * booleans, and turn other shapes into a DecodeError. A DecodeError starts with an empty path;
 * callers add one segment per level with AtKey and AtIndex on the way out, and ToError turns it
 * into a kParse Error. The checks produce kValidation errors and share one process-wide cache of
 * compiled patterns, guarded by a mutex. SortedCopy, MergeObject and MergeJsonText copy and merge
 * JSON objects.
 */
#include "apicore/model/scalar.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace oxt::apicore::model::detail {

namespace {

// Succeeds only when from_chars reads the whole text without error. For example, "1e3" read into
// an integer stops at 'e' with no error code, so it is rejected as invalid syntax. The error code
// is set either way, so callers can tell out-of-range input from bad syntax. from_chars takes no
// leading '+', and no '-' for unsigned targets, so "-1" into uint16 is also invalid syntax.
template <class T>
bool ReadWhole(std::string_view text, T& out, std::errc& ec) {
  const char* first = text.data();
  const char* last = first + text.size();
  auto r = std::from_chars(first, last, out);
  ec = r.ec;
  return r.ec == std::errc() && r.ptr == last;
}

std::string Quoted(std::string_view s) {
  std::string out = "\"";
  out += s;
  out += '"';
  return out;
}

std::string ReadOp(const IntTarget& t) { return "read " + std::string(t.name); }
std::string FuzzyOp(const IntTarget& t) {
  return "fuzzy decode " + std::string(t.name);
}

// The text an integer target reads from a JSON value, or an error for types
// that have none.
std::expected<std::string_view, DecodeError> IntegerText(const json::Value& v) {
  // Number text is returned as written, so digits beyond double precision stay exact. The view
  // points into v's storage, so v must outlive it.
  switch (v.type()) {
    case json::Type::kString: {
      const std::string& s = v.AsString();
      return s.empty() ? std::string_view("0") : std::string_view(s);
    }
    case json::Type::kNumber:
      return std::string_view(v.NumberTextOf());
    case json::Type::kNull:
      return std::string_view("0");
    case json::Type::kBool:
      return std::string_view(v.AsBool() ? "1" : "0");
    default:
      return DecodeFail("fuzzyIntegerDecoder", "not number or string");
  }
}

// A text with a decimal point is read as a double, checked against the
// target's range and truncated toward zero. The upper end is exclusive at
// the next power of two so the conversion never overflows.
std::expected<double, DecodeError> ReadFraction(std::string_view text,
                                                const IntTarget& t, double lo,
                                                double hi, double limit) {
  // With hi inclusive, a fraction over hi fails even when its truncation would fit: for uint16,
  // 65535.9 is above 65535 and is rejected. For int8 the accepted range is [-128, 127]. The limit
  // check only matters at 64 bits, where hi converted to double rounds up to 2^63 or 2^64.
  double d = 0;
  std::errc ec{};
  if (!ReadWhole(text, d, ec)) {
    return DecodeFail(FuzzyOp(t), "invalid number " + Quoted(text));
  }
  if (!(d >= lo && d <= hi) || d >= limit) {
    return DecodeFail(FuzzyOp(t), "exceed range");
  }
  return std::trunc(d);
}

}  // namespace

// The message reads "operation: reason". The path starts empty and is filled in by callers.
std::unexpected<DecodeError> DecodeFail(std::string_view operation,
                                        std::string_view reason) {
  std::string message(operation);
  message += ": ";
  message += reason;
  return std::unexpected(DecodeError{std::move(message), {}});
}

namespace {
// Puts `part` in front of `path`, with a dot unless the path starts with an
// index.
std::string Prefixed(std::string_view part, const std::string& path) {
  std::string out;
  out.reserve(part.size() + 1 + path.size());
  out.append(part);
  // Path example: Count fails, then AtIndex(1) gives "[1].Count", then AtKey("Children") adds no
  // dot before '[' and gives "Children[1].Count".
  if (!path.empty() && path.front() != '[') out.push_back('.');
  out.append(path);
  return out;
}
}  // namespace

DecodeError AtKey(DecodeError e, std::string_view key) {
  e.path = Prefixed(key, e.path);
  return e;
}

DecodeError AtIndex(DecodeError e, std::size_t index) {
  std::string part = "[";
  part += std::to_string(index);
  part += ']';
  e.path = Prefixed(part, e.path);
  return e;
}

Error ToError(const DecodeError& e) {
  std::string text = e.message;
  // Every decode failure becomes a kParse error, whatever its source.
  if (!e.path.empty()) text += ", error found at " + e.path;
  return Error(std::move(text), ErrorKind::kParse);
}

// v is taken as non-const so a string can be moved out of it, which leaves v's string moved-from.
// Numbers keep their written digits ("1.50e2" stays "1.50e2"), and null becomes an empty text.
DecodeStatus DecodeText(json::Value& v, std::string& out) {
  switch (v.type()) {
    case json::Type::kString:
      out = std::move(v.AsString());
      return {};
    case json::Type::kNumber:
      out = v.NumberTextOf();
      return {};
    case json::Type::kNull:
      out.clear();
      return {};
    case json::Type::kBool:
      out = v.AsBool() ? "true" : "false";
      return {};
    default:
      return DecodeFail("fuzzyStringDecoder", "not number or string or bool");
  }
}

DecodeStatus DecodeBool(const json::Value& v, bool& out) {
  switch (v.type()) {
    case json::Type::kString: {
      std::string lower = v.AsString();
      // The lowering is ASCII-only. The error quotes the lowered text, so "Yes" is reported as
      // "yes".
      std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      });
      if (lower == "true") {
        out = true;
      } else if (lower == "false" || lower.empty()) {
        out = false;
      } else {
        return DecodeFail("fuzzyBoolDecoder", "unsupported bool value: " + lower);
      }
      return {};
    }
    case json::Type::kNumber: {
      // A number AsInt64 cannot give, such as 1.5, fails instead of being rounded. Any other
      // number is true unless it is zero.
      const auto n = v.AsInt64();
      if (!n) {
        return DecodeFail("fuzzyBoolDecoder", "get value from json.number failed");
      }
      out = *n != 0;
      return {};
    }
    case json::Type::kNull:
      out = false;
      return {};
    case json::Type::kBool:
      out = v.AsBool();
      return {};
    default:
      return DecodeFail("fuzzyBoolDecoder", "not number or string or nil");
  }
}

DecodeStatus DecodeSigned(const json::Value& v, const IntTarget& t,
                          std::int64_t& out) {
  auto text = IntegerText(v);
  if (!text) return std::unexpected(std::move(text.error()));
  // Both 64-bit bounds are special-cased because shifting 1 left by 63 would leave int64's range.
  // For bits = 8: half = 128, lo = -128, hi = 127.
  const double half = std::ldexp(1.0, t.bits - 1);
  const std::int64_t lo = t.bits == 64 ? INT64_MIN : -(std::int64_t{1} << (t.bits - 1));
  const std::int64_t hi = t.bits == 64 ? INT64_MAX : (std::int64_t{1} << (t.bits - 1)) - 1;
  // Any '.' sends the text to the fraction path, so "7.5" gives 7 and "1.5e2" gives 150. Without a
  // '.', an exponent is invalid syntax.
  if (text->find('.') != std::string_view::npos) {
    auto d = ReadFraction(*text, t, -half, static_cast<double>(hi), half);
    if (!d) return std::unexpected(std::move(d.error()));
    out = static_cast<std::int64_t>(*d);
    return {};
  }
  std::int64_t n = 0;
  std::errc ec{};
  if (!ReadWhole(*text, n, ec)) {
    if (ec == std::errc::result_out_of_range) {
      return DecodeFail(ReadOp(t), "value out of range: " + std::string(*text));
    }
    return DecodeFail(ReadOp(t), "invalid syntax: " + Quoted(*text));
  }
  // The text was read as int64 first, so "300" for int8 parses fine and is rejected here against
  // hi = 127.
  if (n < lo || n > hi) {
    return DecodeFail(ReadOp(t), "value out of range: " + std::string(*text));
  }
  out = n;
  return {};
}

DecodeStatus DecodeUnsigned(const json::Value& v, const IntTarget& t,
                            std::uint64_t& out) {
  auto text = IntegerText(v);
  if (!text) return std::unexpected(std::move(text.error()));
  // limit is 2^bits: 65536 for uint16, so 65535.0 is accepted.
  const double limit = std::ldexp(1.0, t.bits);
  const std::uint64_t hi =
      t.bits == 64 ? UINT64_MAX : (std::uint64_t{1} << t.bits) - 1;
  if (text->find('.') != std::string_view::npos) {
    auto d = ReadFraction(*text, t, 0.0, static_cast<double>(hi), limit);
    if (!d) return std::unexpected(std::move(d.error()));
    out = static_cast<std::uint64_t>(*d);
    return {};
  }
  std::uint64_t n = 0;
  std::errc ec{};
  if (!ReadWhole(*text, n, ec)) {
    if (ec == std::errc::result_out_of_range) {
      return DecodeFail(ReadOp(t), "value out of range: " + std::string(*text));
    }
    return DecodeFail(ReadOp(t), "invalid syntax: " + Quoted(*text));
  }
  if (n > hi) {
    return DecodeFail(ReadOp(t), "value out of range: " + std::string(*text));
  }
  out = n;
  return {};
}

namespace {

// Empty text and null decode to 0 and booleans to 1 or 0. Other input must be a whole float in F's
// range; 1e39 into float reports out of range.
template <class F>
DecodeStatus DecodeFloating(const json::Value& v, F& out, std::string_view op) {
  std::string_view text;
  switch (v.type()) {
    case json::Type::kString:
      text = v.AsString();
      if (text.empty()) {
        out = 0;
        return {};
      }
      break;
    case json::Type::kNumber:
      text = v.NumberTextOf();
      break;
    case json::Type::kNull:
      out = 0;
      return {};
    case json::Type::kBool:
      out = v.AsBool() ? 1 : 0;
      return {};
    default:
      return DecodeFail(op, "not number or string");
  }
  F f{};
  std::errc ec{};
  if (!ReadWhole(text, f, ec)) {
    if (ec == std::errc::result_out_of_range) {
      return DecodeFail(op, "value out of range: " + std::string(text));
    }
    return DecodeFail(op, "invalid number " + Quoted(text));
  }
  out = f;
  return {};
}

}  // namespace

DecodeStatus DecodeFloat64(const json::Value& v, double& out) {
  return DecodeFloating(v, out, "nullableFuzzyFloat64Decoder");
}

DecodeStatus DecodeFloat32(const json::Value& v, float& out) {
  return DecodeFloating(v, out, "nullableFuzzyFloat32Decoder");
}

// ---------------------------------------------------------------- checks

namespace {

// Number of Unicode characters; a byte that starts no well-formed sequence
// counts as one character.
std::int64_t CharCount(std::string_view s) {
  std::int64_t count = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: below 0x80 it is 1 byte, 0xC0–0xDF 2, 0xE0–0xEF 3,
    // 0xF0 and above 4. Stray continuation bytes count alone.
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text, or one with a bad continuation byte, counts as
    // one byte. For example, a lone "\xC3" has a count of 1.
    if (i + len > s.size()) len = 1;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    i += len;
    ++count;
  }
  return count;
}

// The format must take a %s for the name and then specifiers matching a and b. Output longer than
// 511 bytes is cut off.
std::string Printf(const char* format, std::string_view name, auto a, auto b) {
  char buf[512];
  const std::string n(name);
  std::snprintf(buf, sizeof buf, format, n.c_str(), a, b);
  return buf;
}

Result<void> LengthFailure(std::string_view name, std::int64_t n,
                           std::int64_t limit, bool more) {
  return Fail(Printf(more ? "The length of %s is %lld which is more than %lld"
                          : "The length of %s is %lld which is less than %lld",
                     name, static_cast<long long>(n), static_cast<long long>(limit)),
              ErrorKind::kValidation);
}

// Compiled patterns, kept for the life of the process: the same few record
// fields are validated again and again.
const RE2* CompiledPattern(std::string_view pattern) {
  // Entries are never erased, and each RE2 lives behind a unique_ptr, so the returned pointer
  // stays valid after a rehash and after the lock is released.
  static std::mutex mu;
  static std::unordered_map<std::string, std::unique_ptr<RE2>> cache;
  std::lock_guard<std::mutex> lock(mu);
  std::string key(pattern);
  auto it = cache.find(key);
  if (it == cache.end()) {
    // Wrapping the pattern in ^ and $ lets PartialMatch in CheckText test the whole text. A
    // pattern that fails to compile is cached too, so ok() is checked on every use.
    auto re = std::make_unique<RE2>("^" + key + "$", RE2::Quiet);
    it = cache.emplace(std::move(key), std::move(re)).first;
  }
  return it->second.get();
}

}  // namespace

Result<void> RequireFailure(const FieldMeta& m) {
  // This message names the JSON key; the length and size messages name the member.
  return Fail(std::string(m.key) + " should be setted", ErrorKind::kValidation);
}

// Checks run as pattern, then max length, then min length, and the first failure is returned.
// Empty text skips the first two but not min length: Code "" with MinLength(2) gives "The length
// of Code is 0 which is less than 2".
Result<void> CheckText(std::string_view value, const FieldMeta& m) {
  if (!m.pattern.empty() && !value.empty()) {
    const RE2* re = CompiledPattern(m.pattern);
    if (!re->ok()) {
      return Fail("error parsing regexp: " + re->error(), ErrorKind::kValidation);
    }
    if (!RE2::PartialMatch(value, *re)) {
      return Fail(std::string(value) + " is not matched " + std::string(m.pattern),
                  ErrorKind::kValidation);
    }
  }
  if (m.max_length && !value.empty()) {
    const std::int64_t n = CharCount(value);
    if (n > *m.max_length) return LengthFailure(m.name, n, *m.max_length, true);
  }
  if (m.min_length) {
    const std::int64_t n = CharCount(value);
    if (n < *m.min_length) return LengthFailure(m.name, n, *m.min_length, false);
  }
  return {};
}

Result<void> CheckNumber(double value, const FieldMeta& m) {
  // Values are printed with %f, so 11 reads "11.000000". The maximum is checked before the
  // minimum.
  if (m.maximum && value > *m.maximum) {
    return Fail(Printf("The size of %s is %f which is greater than %f", m.name,
                       value, *m.maximum),
                ErrorKind::kValidation);
  }
  if (m.minimum && value < *m.minimum) {
    return Fail(Printf("The size of %s is %f which is less than %f", m.name, value,
                       *m.minimum),
                ErrorKind::kValidation);
  }
  return {};
}

Result<void> CheckItems(std::size_t count, const FieldMeta& m) {
  // A present empty list counts as 0 items, so MinItems(1) rejects it.
  const auto n = static_cast<std::int64_t>(count);
  if (m.max_items && n > *m.max_items) {
    return LengthFailure(m.name, n, *m.max_items, true);
  }
  if (m.min_items && n < *m.min_items) {
    return LengthFailure(m.name, n, *m.min_items, false);
  }
  return {};
}

// ---------------------------------------------------------------- maps

json::Value SortedCopy(const json::Value& v) {
  // Rebuilds the value with object members sorted by key at every depth, which fixes the order map
  // fields print in. Arrays keep their element order, and scalars are copied as they are.
  if (const json::Array* a = v.IfArray()) {
    json::Array out;
    out.reserve(a->size());
    for (const json::Value& e : *a) out.push_back(SortedCopy(e));
    return out;
  }
  if (const json::Object* o = v.IfObject()) {
    std::vector<const json::Member*> members;
    members.reserve(o->size());
    for (const json::Member& m : *o) members.push_back(&m);
    std::sort(members.begin(), members.end(),
              [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
    json::Object out;
    out.Reserve(members.size());
    for (const json::Member* m : members) out.Append(m->key, SortedCopy(m->value));
    return out;
  }
  return v;
}

void MergeObject(const json::Object& from, json::Object& out) {
  for (const json::Member& m : from) {
    // Null members are skipped. The shown ToMap test has a later argument's value replacing an
    // earlier one under the same key.
    if (!m.value.IsNull()) out.Set(m.key, m.value);
  }
}

void MergeJsonText(std::string_view text, json::Object& out) {
  auto parsed = json::Parse(text);
  // Text that does not parse, or parses to something other than an object, adds nothing. The
  // parsed tree is local, so its keys and values are moved rather than copied.
  if (!parsed) return;
  if (json::Object* o = parsed->IfObject()) {
    for (json::Member& m : *o) {
      if (!m.value.IsNull()) out.Set(std::move(m.key), std::move(m.value));
    }
  }
}

}  // namespace oxt::apicore::model::detail
