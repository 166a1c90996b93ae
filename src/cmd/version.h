#pragma once

namespace oxt::cmd {

// The build's version: 9 hex digits of the source revision, a hyphen and the
// build time as yyyymmddHHMM.
const char* Version();

}  // namespace oxt::cmd
