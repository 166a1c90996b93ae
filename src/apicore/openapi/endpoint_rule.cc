#include "apicore/openapi/endpoint_rule.h"

#include "base/text.h"

namespace oxt::apicore::openapi {

Result<std::string> GetEndpointRules(std::string_view product,
                                     const std::optional<std::string>& region_id,
                                     std::string_view endpoint_type,
                                     const std::optional<std::string>& network,
                                     const std::optional<std::string>& suffix,
                                     std::string_view service_domain) {
  std::string host = base::ToLower(product);
  if (suffix && !suffix->empty()) host += "-" + *suffix;
  if (network && !network->empty() && *network != "public") host += "-" + *network;
  if (endpoint_type == "regional") {
    if (!region_id || region_id->empty()) {
      return Fail("RegionId is empty, please set a valid RegionId");
    }
    host += "." + *region_id;
  }
  host += ".";
  host += service_domain;
  return host;
}

}  // namespace oxt::apicore::openapi
