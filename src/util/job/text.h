#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

// Small text helpers shared by the job model and the job-file reader.
namespace oxt::util::detail {
// Mangled apart from other components' helpers of the same names.
inline namespace job_text {

// The shared text helpers, under the names the job code uses.
using ::oxt::base::EqualFold;
using ::oxt::base::ToLower;
using ::oxt::base::TrimSpace;

// Splits on every occurrence of `sep`; an empty input gives one empty item.
std::vector<std::string> Split(std::string_view s, char sep);

// Base-10 signed integers: an optional sign and digits, nothing else (no
// blanks), within the range of the target width.
std::optional<int64_t> ParseInt64(std::string_view s);
std::optional<int32_t> ParseInt32(std::string_view s);

// Decimal or exponent notation with an optional sign, representable as a
// finite 32-bit float.
std::optional<float> ParseFloat32(std::string_view s);

// Whether `s` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view s);

using base::AppendUtf8;

// Converts Latin-1 bytes to UTF-8.
std::string Latin1ToUtf8(std::string_view s);

// Joins items with a separator.
std::string Join(const std::vector<std::string>& items, std::string_view sep);

}  // namespace job_text
}  // namespace oxt::util::detail
