#pragma once

// `oxt open-terminal`: an interactive shell in a pod of a running job.

#include <string>

#include "base/error.h"
#include "manager/command_manager.h"
#include "oxt_cli/terminal/web_socket_terminal.h"
#include "util/config/root_configuration.h"

namespace oxt::terminal {

// Options of `oxt open-terminal`.
struct OpenTerminalConfiguration {
  std::string PodId;
  std::string Shell;
};

// Opens the pod's terminal and relays `terminal` to it until the service
// ends the session, closing the connection on every way out. The opening
// request goes to the configured endpoint (wss for https, ws for http),
// signed with the configured keys like a service call and carrying the
// edition's headers. A failed dial comes back as "Failed to dial websocket
// [<address>]: <reason>".
Result<void> OpenTerminal(const util::RootConfiguration& root,
                          const OpenTerminalConfiguration& options,
                          const manager::CommandManager& edition,
                          const LocalTerminal& terminal = {});

}  // namespace oxt::terminal
