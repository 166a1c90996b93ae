#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace oxt::wrapper {

// Fails with "<what> can not be empty" when `id` is empty. Checked before
// any request: an empty path value would turn a call on one item into a
// call on its whole collection.
inline Result<void> RequireId(std::string_view what, std::string_view id) {
  if (id.empty()) return Fail(std::string(what) + " can not be empty");
  return {};
}

}  // namespace oxt::wrapper
