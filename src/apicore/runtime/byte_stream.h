#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"

namespace oxt::apicore {

// A readable, closable stream of bytes: request and response bodies.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads up to `n` bytes into `buf`; 0 means the end was reached.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
  virtual void Close() {}
  // The unread rest in one piece, taken without copying, for a stream that
  // holds it in memory; nullopt when the stream must be read instead.
  virtual std::optional<std::string> TakeRest() { return std::nullopt; }
};

// A stream over `text`.
std::shared_ptr<ByteStream> ToReader(std::string text);

// Reads `stream` to its end and closes it. A null stream reads as empty.
Result<std::string> ReadAll(ByteStream* stream);

}  // namespace oxt::apicore
