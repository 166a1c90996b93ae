#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace oxt::apicore::sign {

// Header and query maps: names in byte order, absent values allowed.
using StringMap = std::map<std::string, std::optional<std::string>>;

// Form escaping: letters, digits and - _ . ~ kept, space as '+', every
// other byte as %XX (upper-case hex).
void AppendFormEscaped(std::string& out, std::string_view text);
std::string FormEscape(std::string_view text);

// Percent encoding: as form escaping but space as %20, so the result keeps
// exactly letters, digits and - _ . ~.
void AppendPercentEncoded(std::string& out, std::string_view text);

// Path-parameter encoding (percent encoding): "a/b c~d*" -> "a%2Fb%20c~d%2A".
// An absent text gives the empty text.
std::string GetEncodeParam(std::string_view text);
std::string GetEncodeParam(const std::optional<std::string>& text);

// Form body: pairs key=value in key order, both form-escaped, joined with
// '&'; an absent value is written as the empty text.
std::string FormEncode(const StringMap& params);

// Replaces '+' by "%20", '*' by "%2A" and "%7E" by '~' in place.
void FixPercentEncoding(std::string& text, size_t from = 0);

}  // namespace oxt::apicore::sign
