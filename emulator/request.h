#pragma once

// The emulator's view of one HTTP exchange, independent of the HTTP server
// library: what arrived and what to answer.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apicore/json/value.h"

namespace oxt::emulator {

namespace json = oxt::apicore::json;

// Header names compared without regard to case.
struct CaseInsensitiveLess {
  bool operator()(std::string_view a, std::string_view b) const;
};
using HeaderMap = std::map<std::string, std::string, CaseInsensitiveLess>;

struct IncomingRequest {
  std::string method;
  std::string target;  // path and query exactly as sent, still encoded
  HeaderMap headers;   // first value of each name
  std::string body;
  std::string remote_addr;

  // The header's value, or nullopt when absent.
  std::optional<std::string> Header(std::string_view name) const;
};

// The target split into its raw (still encoded) path and its query with
// keys and values decoded ('+' as a space, %XX as the byte). The first
// occurrence of a repeated key wins.
struct ParsedTarget {
  std::string raw_path;
  std::map<std::string, std::string> query;
};
ParsedTarget ParseTarget(std::string_view target);

// %XX decoding; with `plus_as_space`, '+' becomes a space. Malformed escapes
// are kept as they are.
std::string PercentDecode(std::string_view text, bool plus_as_space);

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json;charset=utf-8";
  std::map<std::string, std::string> headers;
  // Wait this long before answering (fault injection).
  std::chrono::milliseconds delay{0};
  // Close the connection after the status line and headers instead of
  // sending the body (fault injection).
  bool drop = false;
  // Send only this many bytes of the body, then close (fault injection).
  std::optional<std::int64_t> truncate_at;
  // Close the connection without answering (fault injection).
  bool reset = false;
  // Instead of `body`, a JSON object of this many bytes produced while it
  // is sent (fault injection).
  std::int64_t body_bytes = 0;
};

// A JSON answer with `status` and `body` (a JSON object's text).
Reply JsonReply(int status, const json::Object& body);

// The service's error answer: RequestId, HostId, Code and Message.
Reply ErrorReply(int status, const std::string& request_id, std::string_view code,
                 std::string_view message);

}  // namespace oxt::emulator
