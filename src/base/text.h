#pragma once

#include <string>
#include <string_view>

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

}  // namespace oxt::base
