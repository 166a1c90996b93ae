#pragma once

// The emulator's stand-in for a shell in a pod: it echoes what is typed,
// edits one line, and answers a few words that let a user or a test see
// what the terminal sent and make the service misbehave on purpose:
//   size      prints the last window size received ("rows R cols C")
//   color     prints a word in colour (escape sequences pass unchanged)
//   heartbeat sends a message with an operation the client should ignore
//   binary    sends a binary frame
//   badframe  sends a text frame that is not a message
//   exit      ends the session (so does Ctrl-D on an empty line)
// Any other line is printed back. Independent of the WebSocket library.

#include <string>
#include <string_view>
#include <vector>

namespace oxt::emulator {

// What the session must send or do.
struct ShellAction {
  enum Kind {
    kOutput,     // a "stdout" message with `data`
    kTextFrame,  // `data` as a text frame, as it is
    kBinaryFrame,
    kClose,      // end the session normally
  };
  Kind kind;
  std::string data;
};

class EchoShell {
 public:
  EchoShell(std::string pod_id, std::string shell)
      : pod_id_(std::move(pod_id)), shell_(std::move(shell)) {}

  // The greeting and the first prompt.
  std::vector<ShellAction> Start() const;
  std::vector<ShellAction> Input(std::string_view bytes);
  void Resize(unsigned rows, unsigned cols) {
    rows_ = rows;
    cols_ = cols;
  }

 private:
  void RunLine(std::vector<ShellAction>& out);

  std::string pod_id_;
  std::string shell_;
  std::string line_;
  unsigned rows_ = 0;
  unsigned cols_ = 0;
};

}  // namespace oxt::emulator
