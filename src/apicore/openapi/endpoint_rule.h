#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace oxt::apicore::openapi {

// The host a product's endpoint rule gives:
//   "regional":  <product><suffix><network>.<region>.<domain>
//   otherwise:   <product><suffix><network>.<domain>
// with the product lower-cased, <suffix> "-" + suffix when non-empty and
// <network> "-" + network when non-empty and not "public". The regional
// rule fails for an empty region.
Result<std::string> GetEndpointRules(std::string_view product,
                                     const std::optional<std::string>& region_id,
                                     std::string_view endpoint_type,
                                     const std::optional<std::string>& network,
                                     const std::optional<std::string>& suffix,
                                     std::string_view service_domain);

}  // namespace oxt::apicore::openapi
