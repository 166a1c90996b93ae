#pragma once

#include "sdk/ryl-oxt-20201203/client/role_models.h"

// The service records that the job model carries: resources of a role,
// spot specifications and the Dravix settings travel into the request as
// they are.
namespace oxt::util {

using sdk::DravixConfig;
using sdk::ElasticSpotSpec;
using sdk::ResourceConfig;
using sdk::SpotSpec;

}  // namespace oxt::util
