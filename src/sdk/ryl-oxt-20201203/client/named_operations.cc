// The named operations of every row: one-line wrappers over the generic call
// path.

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/client.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "sdk/ryl-oxt-20201203/client/dynamic_models.h"
#include "sdk/ryl-oxt-20201203/client/invoke.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"
#include "sdk/ryl-oxt-20201203/client/source_models.h"

namespace oxt::sdk {

OXT_SDK_OPERATIONS(OXT_SDK_DEF_ROW)

}  // namespace oxt::sdk
