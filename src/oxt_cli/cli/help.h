#pragma once

#include <string>

#include "oxt_cli/cli/command.h"

namespace oxt::cli {

// The usage text: usage lines, aliases, sub-commands, the command's own flags
// and the flags it inherits.
std::string UsageText(const Command& cmd);
// The help text: the long (else short) description, a blank line, the usage.
std::string HelpText(const Command& cmd);
// Writes the help text to the console's output stream.
void PrintHelp(const Command& cmd);

}  // namespace oxt::cli
