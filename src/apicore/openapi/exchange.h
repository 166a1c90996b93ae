#pragma once

// The pieces of the request runtime the OpenAPI client drives: one HTTP
// exchange from a prepared request, the retry and back-off policy, the
// service error record, the default user agent, the XML error reader and
// the not-a-map error. They sit on the runtime's transport interface, so a
// test transport installed with SetTransportFactory sees every exchange.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "apicore/json/value.h"
#include "apicore/runtime/sdk_error.h"
#include "apicore/sign/encode.h"
#include "base/error.h"

namespace oxt::apicore::openapi::detail {

// One outgoing request before it is put on the wire.
struct Request {
  std::string Protocol = "http";  // lower-cased before use
  std::string Method = "GET";
  std::string Pathname;           // already encoded, appended verbatim
  std::optional<int64_t> Port;
  sign::StringMap Headers;        // "host" names the server
  sign::StringMap Query;          // unencoded values
  std::optional<std::string> Body;
};

// One answer: header names lower-cased, first value of each.
struct Response {
  int64_t StatusCode = 0;
  std::string StatusMessage;
  std::map<std::string, std::string> Headers;
  std::string Body;
};

// Transport and retry settings of one call, already resolved from the
// runtime options and the client configuration.
struct RuntimeSettings {
  int64_t read_timeout = 0;     // milliseconds, 0 = none
  int64_t connect_timeout = 0;  // milliseconds, 0 = none
  std::string http_proxy;
  std::string https_proxy;
  std::string no_proxy;
  std::string socks5_proxy;
  std::string socks5_network;
  int64_t max_idle_conns = 0;
  bool ignore_ssl = false;
  bool retryable = false;
  int64_t max_attempts = 3;
  std::string backoff_policy = "no";
  int64_t backoff_period = 1;
};

// The URL the request goes to: protocol://host[:port]pathname plus the
// form-encoded query (sorted keys), after '&' when the path has a '?'.
std::string BuildUrl(const Request& request);

// One HTTP exchange. Any status is a successful exchange here.
Result<Response> DoExchange(const Request& request, const RuntimeSettings& settings);

// The first attempt is always allowed; further ones only with retries on
// and retry_times <= max_attempts.
bool AllowRetry(const RuntimeSettings& settings, int64_t retry_times);

// Seconds to wait before retry number `retry_times`: 0 for policy "no" or a
// zero period, else period * r with r uniform in [0, 2^retry_times - 1).
int64_t GetBackoffTime(const RuntimeSettings& settings, int64_t retry_times);

// Service errors are retryable from status 500 on; other failures always.
bool Retryable(const Error& error);

// The error text of a service error:
// "SDKError:\n   StatusCode: %d\n   Code: %s\n   Message: %s\n   Data: %s\n".
std::string SDKErrorText(const SDKError& e);

// Wraps a service error into the error value passed up the layers.
Error ServiceError(SDKError e);

// "KorvessaCloud (<os>; <arch>) <platform>/<version> Core/0.01 MoxDSL/1",
// computed once.
const std::string& DefaultUserAgent();

// The text printed for a value that is absent.
inline constexpr std::string_view kAbsentValue = "<none>";

// The error for a value that must be a map: the value's text form (the
// absent-value text for nullptr) and a fixed sentence.
Error NotAMapError(const json::Value* value);

// Reads XML text into an object keyed by the root element's name: elements
// with children become objects, leaf elements their text. nullopt when the
// text is not well-formed XML.
std::optional<json::Object> ParseXml(std::string_view text);

}  // namespace oxt::apicore::openapi::detail
