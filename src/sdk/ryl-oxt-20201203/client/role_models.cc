// Text forms of the job role records, compiled once here.

#include "sdk/ryl-oxt-20201203/client/role_models.h"

namespace oxt::sdk {

OXT_RECORD_TEXT(ElasticSpotSpec)
OXT_RECORD_TEXT(ResourceConfig)
OXT_RECORD_TEXT(SpotSpec)
OXT_RECORD_TEXT(DravixConfig)

}  // namespace oxt::sdk
