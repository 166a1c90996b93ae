#pragma once

namespace oxt::wrapper {

// The switches of the commands that stop or delete after asking.
struct CmdConfiguration {
  bool Force = false;  // skip the confirmation prompt
  bool Quiet = false;  // do not wait for completion
};

}  // namespace oxt::wrapper
