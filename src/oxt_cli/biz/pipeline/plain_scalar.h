#pragma once

#include <string_view>

namespace oxt::pipeline::detail {

// Whether `text`, written as a plain (unquoted) YAML scalar, reads back as
// a string. False for what a YAML 1.1 or 1.2 reader takes as null, a
// boolean, an integer, a float, a date or a merge key, and for the empty
// text: such strings must be quoted.
bool PlainReadsAsString(std::string_view text);

}  // namespace oxt::pipeline::detail
