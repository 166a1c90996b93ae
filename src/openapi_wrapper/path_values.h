#pragma once

// Checks of identifiers that become a segment of a request path, made before
// anything is sent: an empty value would address the collection (or another
// resource) instead of the one meant, and a value that the path takes as it
// is could step into another path altogether.

#include <string_view>

#include "base/error.h"

namespace oxt::wrapper {

// How the service client puts a value into the path.
enum class PathEncoding {
  kEncoded,  // percent-encoded: only "." and ".." still change the path
  kRaw,      // as it is: "/", "?" and "#" change it as well
};

// Fails for an empty value with "<what> isn't provided, please provide legal
// <what>.", and for a value that would change the addressed path with
// "<what> [<value>] is illegal, ...". `what` names the value ("quota id").
Result<void> CheckPathValue(std::string_view what, std::string_view value,
                            PathEncoding encoding);

}  // namespace oxt::wrapper
