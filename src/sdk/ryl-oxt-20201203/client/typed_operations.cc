// The named typed operations: one-line wrappers over the generic call path.

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/client.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "sdk/ryl-oxt-20201203/client/invoke.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"
#include "sdk/ryl-oxt-20201203/client/source_models.h"

namespace oxt::sdk {

OXT_SDK_TYPED_OPERATIONS(OXT_SDK_DEF_R, OXT_SDK_DEF_P, OXT_SDK_DEF_PR, OXT_SDK_DEF_PPR,
                         OXT_SDK_DEF_HR, OXT_SDK_DEF_HP, OXT_SDK_DEF_H0)

}  // namespace oxt::sdk
