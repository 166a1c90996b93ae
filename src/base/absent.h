#pragma once

#include <string_view>

namespace oxt::base {

// The text shown wherever an absent value is printed in its text form:
// console output, service error messages and error texts of the core.
inline constexpr std::string_view kAbsentValue = "<none>";

}  // namespace oxt::base
