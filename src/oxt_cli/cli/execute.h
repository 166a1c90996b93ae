#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "oxt_cli/cli/command.h"

namespace oxt::cli {

// Parses `args` (the process arguments without the program name) against the
// tree under `root`, marks the flags given as changed, and dispatches the
// selected command. `--help`/`-h` shows the selected command's help instead.
// Returns what the run step returned (RunResult), 0 for a help listing. A
// command line the parser rejects is reported on standard error (the error
// and a usage hint) and returned as an error of kind ErrorKind::kUsage;
// nothing runs then.
RunResult Execute(Command& root, const std::vector<std::string>& args);

}  // namespace oxt::cli
