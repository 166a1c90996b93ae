#pragma once

// Printable ASCII runs, found eight bytes at a time: nearly all the text a
// table shows is plain ASCII, which then needs no look at each character.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace oxt::util::detail {

// The number of printable ASCII bytes (U+0020 to U+007E) at the start of
// `text`.
inline std::size_t PrintablePrefix(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::size_t i = 0;
  while (text.size() - i >= 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, sizeof w);
    const std::uint64_t below = (w - kOnes * 0x20) & ~w & kHighs;  // a byte under 0x20
    const std::uint64_t x = w ^ (kOnes * 0x7F);
    const std::uint64_t del = (x - kOnes) & ~x & kHighs;  // a DEL byte
    if (((w & kHighs) | below | del) != 0) break;
    i += 8;
  }
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7F) break;
    ++i;
  }
  return i;
}

}  // namespace oxt::util::detail
