#pragma once

// Small UTF-8 helpers for the terminal's byte streams.

#include <cstddef>
#include <string_view>

namespace oxt::terminal {

// Decodes the character starting at `text[i]`. Returns its length in bytes
// and stores it in `cp`, or returns 0 when the bytes there are not a valid,
// complete, shortest-form encoding of a character (surrogates and values
// above U+10FFFF are invalid).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp);

// The number of bytes at the end of `text` that begin a valid character but
// stop before its end: 0 when the text ends on a character boundary or in
// bytes that could never complete a character. At most 3.
std::size_t IncompleteUtf8Tail(std::string_view text);

}  // namespace oxt::terminal
