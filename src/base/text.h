#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small text helpers shared by every layer. Prefix and suffix tests are the
// standard library's starts_with and ends_with.
namespace oxt::base {

// ASCII lower-casing (header names, protocols, query keys); other bytes,
// including UTF-8 sequences, are kept as they are.
inline std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// ASCII case-insensitive equality.
bool EqualFold(std::string_view a, std::string_view b);

// Removes leading and trailing white space: the ASCII blanks and the
// Unicode space characters, decoded from UTF-8 (text that people write:
// flags, job files).
std::string_view TrimSpace(std::string_view s);

// Removes leading and trailing ASCII white space (" \t\n\v\f\r") only
// (protocol text: header lines and values, generated JSON).
std::string_view TrimAsciiSpace(std::string_view s);

// Decodes the well-formed UTF-8 sequence at the start of `s` into `*cp`;
// returns its length, or 0 when the bytes there are not a well-formed
// sequence (overlong forms, surrogates and values above U+10FFFF included).
size_t DecodeUtf8(std::string_view s, char32_t* cp);

// Appends the UTF-8 encoding of `cp`; a surrogate or a value above U+10FFFF
// is written as U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// The value of a hexadecimal digit, or -1 for any other character.
int HexValue(char c);

}  // namespace oxt::base
