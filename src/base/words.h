#pragma once

// Tests on eight bytes of text at once. Each gives a nonzero mark when some
// byte of the word matches; the lowest marked byte is the first match (a
// borrow can mark later bytes too, so only the first mark is exact).

#include <bit>
#include <cstdint>
#include <cstring>

namespace oxt::base::words {

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kHighs = 0x8080808080808080u;

// Eight bytes of text, the first in the lowest byte of the word.
inline std::uint64_t Load(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Marks bytes equal to `byte`.
constexpr std::uint64_t HasByte(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighs;
}

// Marks bytes below `limit` (at most 0x80).
constexpr std::uint64_t HasByteBelow(std::uint64_t word, unsigned char limit) {
  return (word - kOnes * limit) & ~word & kHighs;
}

// Marks bytes of 0x80 and above (those of multi-byte UTF-8 characters).
constexpr std::uint64_t HasHighByte(std::uint64_t word) { return word & kHighs; }

// The index of the first marked byte.
inline int FirstMarked(std::uint64_t marks) { return std::countr_zero(marks) / 8; }

}  // namespace oxt::base::words
