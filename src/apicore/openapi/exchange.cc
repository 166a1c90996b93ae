/*
 * Turns a prepared Request into one HTTP exchange through a transport built on each call from
 * RuntimeSettings, and holds the helpers for deciding on retries and shaping failures. BuildUrl
 * and Domain derive the URL and the Host header, ChooseProxy picks a proxy from the settings or
 * the environment, and the answer's header names are folded to lower case. AllowRetry, Retryable
 * and GetBackoffTime decide whether and how long to wait before another attempt.
 */
#include "apicore/openapi/exchange.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <random>
#include <string_view>
#include <vector>

#include "apicore/runtime/transport.h"
#include "base/env.h"

namespace oxt::apicore::openapi::detail {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The request's domain: the "host" header, with the port when one is set.
std::string Domain(const Request& request) {
  std::string host;
  // A missing or null "host" header yields an empty host, so only ":port" is returned when a port
  // is set; host "api.example" with port 8443 gives "api.example:8443".
  if (auto it = request.Headers.find("host"); it != request.Headers.end() && it->second) {
    host = *it->second;
  }
  if (request.Port) host += ":" + std::to_string(*request.Port);
  return host;
}

std::string FirstNonEmpty(std::initializer_list<std::string> values) {
  for (const std::string& v : values) {
    if (!v.empty()) return v;
  }
  return "";
}

// The proxy for this request: none when the domain is on the bypass list,
// else the configured one for the scheme, else the environment's.
std::string ChooseProxy(const std::string& protocol, const std::string& domain,
                        const RuntimeSettings& s) {
  // Each source is used only when every earlier one is empty: the setting, then the upper-case
  // variable, then the lower-case one.
  std::string bypass = FirstNonEmpty(
      {s.no_proxy, base::GetEnvOr("NO_PROXY"), base::GetEnvOr("no_proxy")});
  std::string_view rest = bypass;
  // Entries are split on commas and compared whole and untrimmed against the domain with its port:
  // bypass "a.example,b.example:8443" and domain "b.example:8443" give no proxy, while "
  // b.example:8443" would not match.
  while (!bypass.empty()) {
    size_t comma = rest.find(',');
    if (rest.substr(0, comma) == domain) return "";
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (protocol == "https") {
    return FirstNonEmpty(
        {s.https_proxy, base::GetEnvOr("HTTPS_PROXY"), base::GetEnvOr("https_proxy")});
  }
  return FirstNonEmpty(
      {s.http_proxy, base::GetEnvOr("HTTP_PROXY"), base::GetEnvOr("http_proxy")});
}

void FillXml(const pugi::xml_node& node, json::Object& out) {
  for (pugi::xml_node child : node.children()) {
    // Only element nodes are kept; text beside element children is dropped.
    if (child.type() != pugi::node_element) continue;
    bool has_elements = false;
    for (pugi::xml_node c : child.children()) {
      if (c.type() == pugi::node_element) has_elements = true;
    }
    if (has_elements) {
      json::Object nested;
      FillXml(child, nested);
      out.Set(child.name(), json::Value(std::move(nested)));
    } else {
      out.Set(child.name(), json::Value(std::string(child.text().get())));
    }
  }
}

}  // namespace

std::string BuildUrl(const Request& request) {
  std::string url = Lower(request.Protocol.empty() ? "http" : request.Protocol);
  url += "://";
  url += Domain(request);
  url += request.Pathname;
  std::string query = sign::FormEncode(request.Query);
  if (!query.empty()) {
    // The search covers the whole URL, so a pathname already holding '?' gets the query after '&'.
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += query;
  }
  return url;
}

Result<Response> DoExchange(const Request& request, const RuntimeSettings& settings) {
  const std::string protocol = Lower(request.Protocol.empty() ? "http" : request.Protocol);
  HttpRequest out;
  out.method = request.Method.empty() ? "GET" : request.Method;
  out.url = BuildUrl(request);
  for (const auto& [name, value] : request.Headers) {
    // Names are matched exactly, so only the lower-case "host" and "user-agent" keys are renamed;
    // headers without a value and content-length are never passed on.
    if (!value || name == "content-length") continue;
    if (name == "host") {
      out.headers.emplace_back("Host", Domain(request));
    } else if (name == "user-agent") {
      out.headers.emplace_back("User-Agent", *value);
    } else {
      out.headers.emplace_back(name, *value);
    }
  }
  out.body = request.Body;

  TransportSettings ts;
  ts.ignore_ssl = settings.ignore_ssl;
  ts.read_timeout_ms = settings.read_timeout;
  ts.connect_timeout_ms = settings.connect_timeout;
  ts.proxy = ChooseProxy(protocol, Domain(request), settings);
  ts.socks5_proxy = settings.socks5_proxy;
  ts.socks5_network = settings.socks5_network;
  ts.max_idle_conns = settings.max_idle_conns;
  // A transport is built anew on each call; its failure, like a failed send, is returned as the
  // error, while any HTTP status counts as success.
  auto transport = MakeTransport(ts);
  if (!transport) return Fail(std::move(transport.error()));
  auto answer = (*transport)->Send(out);
  if (!answer) return Fail(std::move(answer.error()));

  Response response;
  response.StatusCode = answer->status_code;
  response.StatusMessage = answer->status_message;
  for (const auto& [name, value] : answer->headers) {
    // try_emplace keeps the first value when names repeat after lower-casing, so of "Set-Cookie"
    // and "set-cookie" only the earlier survives.
    response.Headers.try_emplace(Lower(name), value);
  }
  response.Body = std::move(answer->body);
  return response;
}

bool AllowRetry(const RuntimeSettings& settings, int64_t retry_times) {
  if (retry_times == 0) return true;
  // Example: with retries on and max_attempts 3, retry_times 1 to 3 pass and 4 is refused; with
  // retries off only retry_times 0 passes.
  return settings.retryable && settings.max_attempts >= retry_times;
}

int64_t GetBackoffTime(const RuntimeSettings& settings, int64_t retry_times) {
  if (settings.backoff_policy == "no" || settings.backoff_period == 0) return 0;
  if (retry_times < 1) return 0;
  // The cap at 62 keeps 1 << shift within int64_t; retry 1 gives bound 1 and no wait, retry 3
  // gives bound 7 and a wait of 0 to 6 periods.
  const int64_t shift = std::min<int64_t>(retry_times, 62);
  const int64_t bound = (int64_t{1} << shift) - 1;  // r < bound
  if (bound <= 1) return 0;
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<int64_t> dist(0, bound - 1);
  return settings.backoff_period * dist(rng);
}

bool Retryable(const Error& error) {
  if (error.kind == ErrorKind::kService && error.sdk) {
    // A service error without a status code is not retried; one without an SDK record falls
    // through to true.
    return error.sdk->StatusCode && *error.sdk->StatusCode >= 500;
  }
  return true;
}

std::string SDKErrorText(const SDKError& e) {
  std::string out = "SDKError:\n   StatusCode: ";
  out += std::to_string(e.StatusCode.value_or(0));
  out += "\n   Code: " + e.Code.value_or("");
  out += "\n   Message: " + e.Message.value_or("");
  out += "\n   Data: " + e.Data.value_or("");
  out += "\n";
  return out;
}

Error ServiceError(SDKError e) {
  Error err(SDKErrorText(e), ErrorKind::kService);
  err.sdk = std::make_shared<const SDKError>(std::move(e));
  return err;
}

const std::string& DefaultUserAgent() {
  static const std::string agent = [] {
#if defined(__linux__)
    std::string os = "linux";
#elif defined(__APPLE__)
    std::string os = "darwin";
#else
    std::string os = "unknown";
#endif
#if defined(__x86_64__)
    std::string arch = "amd64";
#elif defined(__aarch64__)
    std::string arch = "arm64";
#elif defined(__i386__)
    std::string arch = "386";
#else
    std::string arch = "unknown";
#endif
    return "KorvessaCloud (" + os + "; " + arch + ") Cpp/" +
           std::to_string(__cplusplus / 100 % 100) + " Core/0.01 MoxDSL/1";
  }();
  return agent;
}

Error NotAMapError(const json::Value* value) {
  std::string text;
  // A JSON string is shown without quotes; other values are written as JSON text with HTML
  // escaping off.
  if (value == nullptr || value->IsNull()) {
    text = kAbsentValue;
  } else if (const std::string* s = value->IfString()) {
    text = *s;
  } else {
    text = json::Write(*value, json::WriteOptions{.escape_html = false});
  }
  return Error(text + " is not a map from string to dynamic value");
}

std::optional<json::Object> ParseXml(std::string_view text) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size())) return std::nullopt;
  json::Object out;
  FillXml(doc, out);
  // Well-formed text holding no element, such as only a declaration, also yields nullopt.
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace oxt::apicore::openapi::detail
