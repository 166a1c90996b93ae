#pragma once

// Minimal records of the operations the client offers without the program
// using them: the query parameters and the body travel as given, and the
// answer's body is kept as a dynamic value.

#include <cstdint>

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/response.h"

namespace oxt::sdk {

struct DynamicRequest {
#define OXT_FIELDS(X)          \
  X(Query, DynamicMap)         \
  X(Body, Dynamic)
  OXT_RECORD(DynamicRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct DynamicResponse {
  using OxtBody = Dynamic;
  OXT_RECORD(DynamicResponse, OXT_SDK_FULL_RESPONSE_FIELDS);
};

}  // namespace oxt::sdk
