#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "credentials/session_credential.h"

namespace oxt::credentials::detail {

// One request of the library's own HTTP exchange.
struct ActionRequest {
  std::string method = "GET";
  std::string url;   // absolute URL, query included
  std::string host;  // sent as the Host header when non-empty
  std::vector<std::pair<std::string, std::string>> headers;  // empty values skipped
  std::map<std::string, std::string> body;  // form-encoded when non-empty
};

// Sends the request with the runtime's time limits and proxy and writes the
// "credential" debug trace. Status 200 yields the body; any other status
// fails with "httpStatus: <code>, message = <body>".
Result<std::string> DoAction(const ActionRequest& request, const Runtime& runtime);

// The "credential" debug channel: on when one comma-separated piece of
// DEBUG equals "credential" (read once per process).
bool TraceEnabled();
void Trace(std::string_view line);
// Test hook: sends trace lines to `sink` with the channel switched on; an
// empty function restores the default (standard output, DEBUG decides).
void SetTraceSinkForTest(std::function<void(std::string_view)> sink);

// A host setting with an optional explicit scheme ("http://h:1" or "h:1").
struct Endpoint {
  std::string scheme;
  std::string host;  // host[:port]
};
Endpoint SplitEndpoint(std::string_view text, std::string_view default_scheme);

// Form encoding of a parameter map: keys sorted, key=value pairs joined by
// "&", both sides form-escaped (space as "+").
std::string GetURLFormedMap(const std::map<std::string, std::string>& params);

}  // namespace oxt::credentials::detail
