#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace oxt::apicore::sign {

// Standard base64 (RFC 4648 alphabet, '=' padding).
std::string Base64Encode(std::string_view bytes);
void AppendBase64(std::string& out, std::string_view bytes);

// Strict decoding: the length must be a multiple of four, only alphabet
// characters are allowed before at most two trailing '=', and the unused
// low bits of the last character must be zero. No white space is skipped.
Result<std::string> Base64Decode(std::string_view text);

}  // namespace oxt::apicore::sign
