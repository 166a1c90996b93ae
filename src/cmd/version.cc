// The build passes OXT_VERSION to this file alone, so a new version rebuilds
// nothing else.
#include "cmd/version.h"

#ifndef OXT_VERSION
#define OXT_VERSION "000000000-000000000000"
#endif

namespace oxt::cmd {

const char* Version() { return OXT_VERSION; }

}  // namespace oxt::cmd
