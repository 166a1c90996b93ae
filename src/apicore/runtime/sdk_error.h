#pragma once

#include "base/sdk_error.h"

namespace oxt::apicore {

// The error of a failed service call, under the request runtime's name; the
// record itself lives with the error value in base.
using ::oxt::SDKError;

}  // namespace oxt::apicore
