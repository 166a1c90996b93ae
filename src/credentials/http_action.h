#pragma once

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
// exchange to the "credential" debug channel (token values masked). Status 200 yields the body; any other status
// fails with "httpStatus: <code>, message = <body>", secret fields masked.
Result<std::string> DoAction(const ActionRequest& request, const Runtime& runtime);

// The text with the string values of secret JSON fields (AccessKeySecret,
// SecurityToken, BearerToken, Token, Password) replaced by "******"; works
// on cut or malformed JSON too.
std::string MaskSecretFields(std::string_view body);

// Debug channel of the library's exchanges (switched on through DEBUG).
inline constexpr std::string_view kTraceChannel = "credential";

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
