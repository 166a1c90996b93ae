// Text forms of the dynamic call records, compiled once here.

#include "sdk/ryl-oxt-20201203/client/dynamic_models.h"

namespace oxt::sdk {

OXT_RECORD_TEXT(DynamicRequest)
OXT_RECORD_TEXT(DynamicResponse)

}  // namespace oxt::sdk
