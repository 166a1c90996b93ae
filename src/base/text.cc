/*
 * Byte-level text helpers: ASCII case folding and trimming, trimming of Unicode spaces built on a
 * strict UTF-8 decoder, UTF-8 encoding and hex digit values. TrimSpace decodes each end with
 * DecodeUtf8 and tests the code point with IsSpaceCodePoint.
 */
#include "base/text.h"

#include <algorithm>

namespace oxt::base {
namespace {

// The Unicode White_Space characters, with U+2000 to U+200A handled as a range.
bool IsSpaceCodePoint(char32_t cp) {
  switch (cp) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EqualFold(std::string_view a, std::string_view b) {
  // Only ASCII letters fold, so other bytes must match exactly; strings of different lengths are
  // never equal.
  return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    char32_t cp = 0;
    size_t n = DecodeUtf8(s, &cp);
    // Stops at a byte that is not valid UTF-8, so invalid bytes are kept rather than trimmed.
    if (n == 0 || !IsSpaceCodePoint(cp)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // Step back to the start of the last sequence (at most 3 continuation
    // bytes) and check that it decodes to exactly the tail.
    size_t start = s.size() - 1;
    for (int i = 0; i < 3 && start > 0 &&
                    (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80;
         ++i) {
      --start;
    }
    char32_t cp = 0;
    size_t n = DecodeUtf8(s.substr(start), &cp);
    // For 'a' E3 80 80, start walks back to 1, the three bytes decode to U+3000 and end at the
    // tail, so they are removed. For 'a' followed by a stray 0x80, decoding from 'a' gives one
    // byte, which fails the length check, so trimming stops.
    if (n == 0 || start + n != s.size() || !IsSpaceCodePoint(cp)) break;
    s.remove_suffix(n);
  }
  return s;
}

std::string_view TrimAsciiSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t b = s.find_first_not_of(kSpace);
  // All-space or empty input gives an empty view; otherwise find_last_not_of is sure to find a
  // byte at or after b.
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

size_t DecodeUtf8(std::string_view s, char32_t* cp) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  size_t len = 0;
  char32_t value = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, value = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, value = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates. For example C0 80 gives 0, below
  // 0x80, and F4 90 80 80 gives 0x110000. On failure *cp is left unchanged and 0 is returned.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *cp = value;
  return len;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Out-of-range values and surrogates are written as U+FFFD; a valid value such as U+00E9 becomes
  // C3 A9.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int HexValue(char c) {
  // Accepts digits of either case, returning 0 to 15, and -1 for any other character.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace oxt::base
