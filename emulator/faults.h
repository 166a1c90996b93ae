#pragma once

// Faults that tests ask for: the next calls of an action answered with a
// given status and body, delayed, or cut off.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "apicore/json/value.h"
#include "base/error.h"

namespace oxt::emulator {

struct Fault {
  std::string action;  // an operation name, or "*" for every operation
  int count = 1;       // calls it applies to
  int skip = 0;        // matching calls served normally before it applies
  // Answer with this status instead of serving the call.
  std::optional<int> status;
  std::string code = "InternalError";
  std::string message = "The emulator was told to fail this call.";
  // The answer's body as is, instead of the error body built from the
  // request id, code and message.
  std::optional<std::string> body;
  std::chrono::milliseconds delay{0};
  bool drop = false;  // close the connection after the headers
  // Send only this many bytes of the body the headers announce, then close
  // the connection; alone, the call is served and its answer cut.
  std::optional<std::int64_t> truncate_at;
  bool reset = false;  // close the connection without any answer
  // Answer (with `status`, 200 by default) a JSON body of this many bytes,
  // produced as it is sent.
  std::int64_t body_bytes = 0;
};

// Reads a fault from its JSON form ({"Action": ..., "Count": ..., "Skip": ...,
// "Status": ..., "Code": ..., "Message": ..., "Body": ..., "DelayMs": ...,
// "Drop": ..., "TruncateAt": ..., "Reset": ..., "BodyBytes": ...}).
Result<Fault> ParseFault(const apicore::json::Value& value);

// Faults in the order they were added. Not thread-safe.
class FaultTable {
 public:
  void Add(Fault fault) { faults_.push_back(std::move(fault)); }
  // The first fault for `action` (or "*"), counted as used once. While that
  // fault still has calls to skip, one is counted off and the call is served
  // without a fault.
  std::optional<Fault> Take(std::string_view action);
  void Clear() { faults_.clear(); }
  std::size_t size() const { return faults_.size(); }

 private:
  std::deque<Fault> faults_;
};

}  // namespace oxt::emulator
