#pragma once

#include <string>

#include "base/error.h"

namespace oxt::base {

// The whole content of a local file, byte for byte. Failures are
// ErrorKind::kIo errors reading "open <path>: <reason>" or
// "read <path>: <reason>".
Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace oxt::base
