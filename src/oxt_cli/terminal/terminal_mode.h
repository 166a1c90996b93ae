#pragma once

// Raw mode of the local terminal for the length of a session. The previous
// mode (and the descriptor's file status flags, which non-blocking reads
// change) is restored when the guard goes away, when the process exits, and
// when SIGINT, SIGTERM or SIGHUP ends it.

#include <memory>

#include "base/error.h"

namespace oxt::terminal {

class RawMode {
 public:
  // Switches the terminal on `fd` to raw mode: no echo, no line editing, no
  // signal keys, so Ctrl-C and Ctrl-D reach the pod as bytes. Fails when
  // `fd` is not a terminal. One guard at a time per process.
  static Result<std::unique_ptr<RawMode>> Enter(int fd);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  RawMode() = default;
};

// The terminal's size in character rows and columns.
struct WindowSize {
  unsigned short rows = 0;
  unsigned short cols = 0;
};
Result<WindowSize> GetWindowSize(int fd);

}  // namespace oxt::terminal
