#pragma once

#include <string>
#include <vector>

#include "oxt_cli/cli/command.h"

namespace oxt::cli {

// Candidates for the last of `words` (the words after the program name; the
// last one is the partial word, possibly empty): sub-command names; flag
// names, long and short, when the partial word starts with "-"; after a flag
// that takes a value (or in "--flag=..."), the values the flag offers, none
// when it offers none.
std::vector<std::string> CompletionCandidates(const Command& root,
                                              const std::vector<std::string>& words);

// Scripts for each shell that ask `<program> __complete <words...>`.
std::string BashCompletionScript(const std::string& program);
std::string ZshCompletionScript(const std::string& program);
std::string FishCompletionScript(const std::string& program);

}  // namespace oxt::cli
