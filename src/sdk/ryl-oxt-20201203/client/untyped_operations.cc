// The operations offered with pass-through records.

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/client.h"
#include "sdk/ryl-oxt-20201203/client/dynamic_models.h"
#include "sdk/ryl-oxt-20201203/client/invoke.h"

namespace oxt::sdk {

// The untyped operations reuse the typed definers with DynamicRequest and DynamicResponse. The
// suffix 0, 1 or 2 picks the R, PR or PPR definer, which takes that many extra parameters before
// the request.
#define OXT_SDK_DEF_UNTYPED_0(Name) OXT_SDK_DEF_R(Name, DynamicRequest, DynamicResponse)
#define OXT_SDK_DEF_UNTYPED_1(Name, P1) \
  OXT_SDK_DEF_PR(Name, P1, DynamicRequest, DynamicResponse)
#define OXT_SDK_DEF_UNTYPED_2(Name, P1, P2) \
  OXT_SDK_DEF_PPR(Name, P1, P2, DynamicRequest, DynamicResponse)

OXT_SDK_UNTYPED_OPERATIONS(OXT_SDK_DEF_UNTYPED_0, OXT_SDK_DEF_UNTYPED_1,
                           OXT_SDK_DEF_UNTYPED_2)

}  // namespace oxt::sdk
