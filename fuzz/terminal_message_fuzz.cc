// Fuzz target: the pod terminal's message codec and the quoting of bytes
// for traces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "oxt_cli/terminal/message.h"

namespace terminal = oxt::terminal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)terminal::QuoteBytes(text);

  // Any bytes as a keystroke message encode into a message that decodes.
  const std::string encoded = terminal::EncodeMessage(terminal::StdinMessage(std::string(text)));
  auto stdin_back = terminal::DecodeMessage(encoded);
  if (!stdin_back || stdin_back->Operation != terminal::kOpStdin) __builtin_trap();

  auto message = terminal::DecodeMessage(text);
  if (!message) return 0;
  // A decoded message survives encoding and decoding unchanged (its data is
  // valid UTF-8 already, since it came out of JSON text).
  auto back = terminal::DecodeMessage(terminal::EncodeMessage(*message));
  if (!back || back->Operation != message->Operation || back->Data != message->Data ||
      back->Rows != message->Rows || back->Cols != message->Cols) {
    __builtin_trap();
  }
  (void)terminal::IsStdout(*message);
  return 0;
}
