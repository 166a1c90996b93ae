#pragma once

// Printable ASCII runs, found eight bytes at a time: nearly all the text a
// table shows is plain ASCII, which then needs no look at each character.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/words.h"

namespace oxt::util::detail {

// The number of printable ASCII bytes (U+0020 to U+007E) at the start of
// `text`.
inline std::size_t PrintablePrefix(std::string_view text) {
  namespace words = base::words;
  std::size_t i = 0;
  while (text.size() - i >= 8) {
    const std::uint64_t w = words::Load(text.data() + i);
    if ((words::HasByteBelow(w, 0x20) | words::HasByte(w, 0x7F) | words::HasHighByte(w)) != 0) {
      break;
    }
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
