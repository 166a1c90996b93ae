#pragma once

// The one payload of the pod terminal connection: a JSON object with the
// members "operation", "data", "rows" and "cols", always all four, in that
// order, in compact form, sent as one text frame.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace oxt::terminal {

inline constexpr std::string_view kOpStdin = "stdin";    // keyboard bytes
inline constexpr std::string_view kOpStdout = "stdout";  // output bytes
inline constexpr std::string_view kOpResize = "resize";  // window size

struct Message {
  std::string Operation;
  std::string Data;
  uint16_t Rows = 0;
  uint16_t Cols = 0;
};

// Compact JSON text of the message. Bytes of Data that are not valid UTF-8
// are sent as U+FFFD.
std::string EncodeMessage(const Message& message);

// Reads a message. Members may be missing or null (they keep their zero
// value) and unknown members are ignored; anything that is not an object,
// an operation or data that is not a string, or a size that is not an
// integer from 0 to 65535 fails.
Result<Message> DecodeMessage(std::string_view text);

// Builders of the three messages the client and the service exchange.
Message StdinMessage(std::string data);
Message StdoutMessage(std::string data);
Message ResizeMessage(uint16_t rows, uint16_t cols);

// True when the operation is "stdout" in any case.
bool IsStdout(const Message& message);

// The bytes as a double-quoted string: printable UTF-8 kept, quote and
// backslash escaped, \a \b \f \n \r \t \v for those controls, other bytes
// below 0x20, DEL and invalid UTF-8 bytes as \xNN, other non-printable
// characters as \uNNNN.
std::string QuoteBytes(std::string_view bytes);

}  // namespace oxt::terminal
