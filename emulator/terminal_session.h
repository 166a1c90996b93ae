#pragma once

// The pod terminal's WebSocket side: after the service has accepted an
// opening request (signature, job and pod checked), the connection is
// upgraded and relays "stdin", "stdout" and "resize" messages to a shell:
// the built-in echo shell, or, when the emulator allows it, a real local
// shell in a pseudo-terminal.

#include <functional>
#include <string>

#include "request.h"

namespace oxt::emulator {

struct TerminalOptions {
  // Run the shell the client asks for (an absolute path listed in
  // /etc/shells) in a pseudo-terminal instead of the echo shell.
  bool real_shell = false;
};

// Upgrades the connection of `request` (the connected socket `fd`, which
// stays the caller's) and serves the session until either side ends it.
// `record` receives every text frame the client sends. When the real shell
// is not allowed for the request, answers 400 instead.
void ServeTerminal(const IncomingRequest& request, int fd, const TerminalOptions& options,
                   const std::function<void(const std::string&)>& record);

// The connected socket of this process whose peer is `remote_addr` port
// `remote_port` and whose own port is `local_port`; -1 when there is none.
int FindConnectedSocket(const std::string& remote_addr, int remote_port, int local_port);

}  // namespace oxt::emulator
