#pragma once

#include <memory>

#include "manager/command_manager.h"
#include "oxt_cli/cli/command.h"
#include "oxt_cli/cli/context.h"

namespace oxt::cli {

// Builds the root command with the global flags, prepares ctx.reader (binding
// the configuration keys; ResolveGlobalOptions reads the file), and
// attaches every command the edition `mgr` enables, in registration order,
// followed by the help and completion commands. `ctx` must outlive the tree.
std::unique_ptr<Command> NewRootCommand(Context& ctx,
                                        const manager::CommandManager& mgr);
// The same under the process-wide edition (manager::CmdMgr()).
std::unique_ptr<Command> NewRootCommand(Context& ctx);

}  // namespace oxt::cli
