#pragma once

// One pod terminal session over a WebSocket connection. Every network
// operation runs on the calling thread's event loop: frame reads (and the
// pongs and close replies they send), keystroke frames and resize frames,
// so frames never interleave.

#include <memory>
#include <string>

#include "base/error.h"
#include "oxt_cli/terminal/opening_request.h"

namespace oxt::terminal {

// The local terminal the session relays: keystrokes are read from `in`
// (which must be a terminal; its size is the one announced) and the pod's
// output is written to `out`.
struct LocalTerminal {
  int in = 0;
  int out = 1;
};

class WebSocketTerminal {
 public:
  virtual ~WebSocketTerminal() = default;

  // The session: raw mode, the initial and every later window size, the
  // keystrokes out in chunks of at most 128 bytes, the pod's output in.
  // Returns success when the service ends the session; the raw-mode error
  // when `terminal.in` is not a terminal; otherwise the failure that ended
  // it (standard input closed, a frame that is not a message, a failed
  // send, a broken connection). The terminal's mode is restored first.
  virtual Result<void> Run(const LocalTerminal& terminal) = 0;

  // Closes the connection.
  virtual void Stop() = 0;

  std::string PodId;
  std::string ShellType;
};

// Connects and opens the WebSocket with the request's headers; TLS with
// certificate and host-name verification for wss. The error tells why the
// dial failed (a refused connection, a TLS failure, or the service's
// answer when it declined the upgrade).
Result<std::unique_ptr<WebSocketTerminal>> NewWebSocketTerminal(
    const OpeningRequest& request, const std::string& pod_id);

}  // namespace oxt::terminal
