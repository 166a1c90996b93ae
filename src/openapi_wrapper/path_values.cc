/*
 * Rejects a value meant to become one path segment: an empty value first, then "." or ".." in
 * either encoding, and for raw encoding also any value holding "/", "?" or "#". The message names
 * the value through `what`.
 */
#include "openapi_wrapper/path_values.h"

#include <string>

namespace oxt::wrapper {

Result<void> CheckPathValue(std::string_view what, std::string_view value,
                            PathEncoding encoding) {
  const std::string name(what);
  if (value.empty()) {
    return Fail(name + " isn't provided, please provide legal " + name + ".",
                ErrorKind::kValidation);
  }
  const bool dots = value == "." || value == "..";
  // Percent-encoding escapes these three characters, so only raw values are searched for them.
  const bool separators =
      encoding == PathEncoding::kRaw && value.find_first_of("/?#") != std::string_view::npos;
  if (dots || separators) {
    std::string rule = "it must not be \".\" or \"..\"";
    if (encoding == PathEncoding::kRaw) rule += " nor hold \"/\", \"?\" or \"#\"";
    return Fail(name + " [" + std::string(value) + "] is illegal, " + rule,
                ErrorKind::kValidation);
  }
  return {};
}

}  // namespace oxt::wrapper
