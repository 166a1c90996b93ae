/*
 * Strict number parsing, splitting and joining, a UTF-8 check and Latin-1 widening, built on the
 * shared base text helpers. Both integer parsers share one template that strips a lone plus sign
 * and then requires std::from_chars to consume the whole input. The float parser handles its own
 * sign before calling from_chars, so only a digit or a point may follow the sign.
 */
#include "util/job/text.h"
#include "base/text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace oxt::util::detail {
inline namespace job_text {
namespace {

using ::oxt::base::DecodeUtf8;

template <class Int>
std::optional<Int> ParseInt(std::string_view s) {
  // A leading plus is stripped here because std::from_chars does not accept one; a minus is left
  // in place for from_chars to handle.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    // "+-1" must not pass as -1.
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  Int value{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
  // Requiring end to reach the input's end rejects trailing text such as "2 " or "0x10"; an
  // out-of-range value sets ec, so "2147483648" fails the 32-bit parse but passes the 64-bit one.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, pos - start));
    // Each step skips exactly one separator byte, so "a,,b" yields "a", "", "b" and a trailing
    // separator yields a final empty item.
    start = pos + 1;
  }
}

std::optional<int64_t> ParseInt64(std::string_view s) {
  return ParseInt<int64_t>(s);
}

std::optional<int32_t> ParseInt32(std::string_view s) {
  return ParseInt<int32_t>(s);
}

std::optional<float> ParseFloat32(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Only a digit or a point may start the number: no "inf", "nan" or hex,
  // and no second sign.
  if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) {
    return std::nullopt;
  }
  float value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value,
                                   std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  // The sign is applied after parsing because from_chars only saw the unsigned part; for "-2" it
  // parses "2" and the result is negated.
  return negative ? -value : value;
}

bool IsValidUtf8(std::string_view s) {
  while (!s.empty()) {
    char32_t cp = 0;
    size_t n = DecodeUtf8(s, &cp);
    // A zero length from DecodeUtf8 is treated as an invalid sequence; any other value is the
    // number of bytes to skip.
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

std::string Latin1ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Casting to unsigned char first keeps bytes of 0x80 and above from turning into negative values
  // before they are encoded as code points.
  for (char c : s) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string Join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

}  // namespace job_text
}  // namespace oxt::util::detail
