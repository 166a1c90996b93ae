#pragma once

#include <string>
#include <vector>

#include "oxt_cli/cli/command.h"

namespace oxt::cli {

// Candidates for the last of `words` (the words after the program name; the
// last one is the partial word, possibly empty): sub-command names, or flag
// names when the partial word starts with "-". None after a flag that
// expects a value.
std::vector<std::string> CompletionCandidates(const Command& root,
                                              const std::vector<std::string>& words);

// A bash completion script that asks `<program> __complete <words...>`.
std::string BashCompletionScript(const std::string& program);

}  // namespace oxt::cli
