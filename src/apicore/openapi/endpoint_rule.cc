/*
 * Builds an endpoint host name from a product, an optional suffix and network and, for the
 * "regional" type only, a checked region id, ending in the service domain. It fails for a missing
 * or empty region and for a region with any character outside a-z, 0-9 and '-'.
 */
#include "apicore/openapi/endpoint_rule.h"

#include <algorithm>

#include "base/text.h"

namespace oxt::apicore::openapi {

Result<std::string> GetEndpointRules(std::string_view product,
                                     const std::optional<std::string>& region_id,
                                     std::string_view endpoint_type,
                                     const std::optional<std::string>& network,
                                     const std::optional<std::string>& suffix,
                                     std::string_view service_domain) {
  std::string host = base::ToLower(product);
  // Example: product "ECS", suffix "x", network "vpc", type "regional", region "eu-1" and domain
  // "svc.example" give "ecs-x-vpc.eu-1.svc.example".
  if (suffix && !suffix->empty()) host += "-" + *suffix;
  if (network && !network->empty() && *network != "public") host += "-" + *network;
  if (endpoint_type == "regional") {
    if (!region_id || region_id->empty()) {
      return Fail("RegionId is empty, please set a valid RegionId");
    }
    // The region becomes part of the host the signed request goes to, so
    // it may not carry dots, colons, slashes or anything else that would
    // point the request elsewhere.
    const bool plain = std::all_of(region_id->begin(), region_id->end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!plain) {
      // Control bytes in the echoed region become '?' so the error text stays on one printable
      // line.
      std::string shown = *region_id;
      for (char& c : shown) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
      }
      return Fail("invalid region \"" + shown +
                      "\": a region holds only lower-case letters, digits and -",
                  ErrorKind::kValidation);
    }
    host += "." + *region_id;
  }
  host += ".";
  host += service_domain;
  return host;
}

}  // namespace oxt::apicore::openapi
