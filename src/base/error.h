#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace oxt {

struct SDKError;  // the service's fields of a failed call (base/sdk_error.h)

// What went wrong, coarsely; the command layer picks its message by kind.
enum class ErrorKind {
  kOther,       // plain text error
  kValidation,  // a value the user gave is not acceptable
  kService,     // the service answered with an error (sdk is set)
  kTimeout,     // a request to `url` ran out of time
  kTransport,   // the request could not be sent or answered (url may be set)
  kIo,          // a local file or stream failed
  kParse,       // malformed text (JSON, TOML, XML, properties ...)
  kFatal,       // ends the command at once: `text` is the whole line for the
                // error stream, and the process status is 1
  kUsage,       // the command line was rejected: the exit line, status 1
};

// The error value passed up through every layer. Nothing below the command
// layer prints or exits; it returns one of these instead.
struct Error {
  ErrorKind kind = ErrorKind::kOther;
  std::string text;  // the error's own text
  std::string url;   // the request URL for transport and time-out errors
  std::shared_ptr<const SDKError> sdk;  // set when kind == kService

  Error() = default;
  explicit Error(std::string message, ErrorKind k = ErrorKind::kOther)
      : kind(k), text(std::move(message)) {}

  const std::string& Text() const { return text; }
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for returning a failure: `return Fail("bad value");`
inline std::unexpected<Error> Fail(std::string message,
                                   ErrorKind kind = ErrorKind::kOther) {
  return std::unexpected(Error(std::move(message), kind));
}
inline std::unexpected<Error> Fail(Error e) {
  return std::unexpected(std::move(e));
}

}  // namespace oxt
