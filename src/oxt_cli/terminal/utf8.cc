#include "oxt_cli/terminal/utf8.h"

namespace oxt::terminal {
namespace {

// Length announced by a lead byte, 0 for a byte that cannot start a
// character (continuation bytes, C0/C1 overlong leads, F5..FF).
std::size_t LeadLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// The allowed range of the second byte after lead `b`; later bytes are
// always 0x80..0xBF.
bool SecondByteOk(unsigned char lead, unsigned char b) {
  switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;  // no overlongs
    case 0xED: return b >= 0x80 && b <= 0x9F;  // no surrogates
    case 0xF0: return b >= 0x90 && b <= 0xBF;  // no overlongs
    case 0xF4: return b >= 0x80 && b <= 0x8F;  // at most U+10FFFF
    default: return b >= 0x80 && b <= 0xBF;
  }
}

}  // namespace

std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
  if (i >= text.size()) return 0;
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t n = LeadLength(lead);
  if (n == 0 || i + n > text.size()) return 0;
  if (n == 1) {
    cp = lead;
    return 1;
  }
  char32_t value = lead & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    const bool ok = k == 1 ? SecondByteOk(lead, b) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  cp = value;
  return n;
}

std::size_t IncompleteUtf8Tail(std::string_view text) {
  // A lead byte can only be among the last three bytes of a cut character.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto b = static_cast<unsigned char>(text[size - back]);
    if (b >= 0x80 && b <= 0xBF) continue;  // continuation byte: look further
    const std::size_t n = LeadLength(b);
    if (n <= back) return 0;  // complete (or not a lead at all)
    // Check that what follows the lead fits the character it begins.
    for (std::size_t k = 1; k < back; ++k) {
      const auto c = static_cast<unsigned char>(text[size - back + k]);
      const bool ok = k == 1 ? SecondByteOk(b, c) : (c >= 0x80 && c <= 0xBF);
      if (!ok) return 0;
    }
    return back;
  }
  return 0;
}

}  // namespace oxt::terminal
