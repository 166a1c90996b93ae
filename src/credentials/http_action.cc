/*
 * Carries out the credential library's own HTTP exchanges and keeps secrets out of what they
 * print. DoAction builds a transport from the runtime's time limits and proxy. It copies the
 * request's method, URL, non-empty headers and form-encoded body, sends it, and, when the
 * credential debug channel is on, traces both directions. Traced header values pass through
 * TraceValue, the traced URL through RequestUri, and a failed answer's body through
 * MaskSecretFields. SplitEndpoint and GetURLFormedMap help callers form the URLs and bodies they
 * send.
 */
#include "credentials/http_action.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "apicore/runtime/debug.h"
#include "apicore/runtime/transport.h"
#include "apicore/runtime/url.h"
#include "base/text.h"

namespace oxt::credentials::detail {
namespace {

// Header values that grant access are never traced in the clear.
std::string TraceValue(std::string_view name, std::string_view value) {
  // Names are compared lower-cased, so "X-quvane-kavo-metadata-token" and "Set-Cookie" are both
  // masked whole; every other header goes to the core's masking.
  std::string n = base::ToLower(name);
  if (n.ends_with("token") || n == "cookie" || n == "set-cookie") return "******";
  return apicore::MaskHeaderValue(name, value);
}

void Trace(std::string_view line) { apicore::DebugTrace(kTraceChannel, line); }

// Path and query of an absolute URL, query values masked.
std::string RequestUri(std::string_view full_url) {
  const std::string url = apicore::RedactUrl(full_url);
  size_t scheme = url.find("://");
  size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  size_t path = url.find_first_of("/?", from);
  if (path == std::string::npos) return "/";
  std::string uri(url.substr(path));
  if (uri.starts_with('?')) uri.insert(0, "/");
  return uri;
}

std::string UrlHost(std::string_view url) {
  size_t scheme = url.find("://");
  size_t from = scheme == std::string_view::npos ? 0 : scheme + 3;
  size_t end = url.find_first_of("/?#", from);
  std::string_view authority = url.substr(from, end == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : end - from);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  return std::string(authority);
}

}  // namespace

// Keys are matched together with their quotes, so "\"Token\"" never hits inside
// "\"SecurityToken\"", which is listed on its own.
std::string MaskSecretFields(std::string_view body) {
  static constexpr std::string_view kSecretKeys[] = {
      "AccessKeySecret", "SecurityToken", "BearerToken", "Token", "Password"};
  std::string out(body);
  for (std::string_view key : kSecretKeys) {
    const std::string quoted = "\"" + std::string(key) + "\"";
    // Every occurrence is examined, not only the first. A quoted key that is not followed by ':'
    // and then a string value (for instance one whose value is a number or an object) is left
    // alone.
    for (size_t pos = out.find(quoted); pos != std::string::npos;
         pos = out.find(quoted, pos + 1)) {
      size_t i = pos + quoted.size();
      while (i < out.size() && std::isspace(static_cast<unsigned char>(out[i]))) ++i;
      if (i >= out.size() || out[i] != ':') continue;
      ++i;
      while (i < out.size() && std::isspace(static_cast<unsigned char>(out[i]))) ++i;
      if (i >= out.size() || out[i] != '"') continue;
      // The string value up to its closing quote (or the end of a cut text).
      size_t end = i + 1;
      while (end < out.size() && out[end] != '"') end += out[end] == '\\' ? 2 : 1;
      // A backslash skips the character after it, so \" inside the value does not end it. This
      // clamp catches a trailing backslash that stepped past the end, and an unterminated value is
      // masked to the end of the text.
      end = std::min(end, out.size());
      // The quotes stay and only their content becomes "******", so {"Token": "abc"} becomes
      // {"Token": "******"}. The edit lies after pos, so the next search from pos + 1 is
      // unaffected.
      out.replace(i + 1, end - i - 1, "******");
    }
  }
  return out;
}

Endpoint SplitEndpoint(std::string_view text, std::string_view default_scheme) {
  size_t sep = text.find("://");
  if (sep == std::string_view::npos) {
    return {std::string(default_scheme), std::string(text)};
  }
  std::string host(text.substr(sep + 3));
  while (host.ends_with('/')) host.pop_back();
  return {base::ToLower(text.substr(0, sep)), host};
}

// std::map iterates in key order, so {"b":"x y","a":"1"} becomes "a=1&b=x+y".
std::string GetURLFormedMap(const std::map<std::string, std::string>& params) {
  std::string out;
  for (const auto& [k, v] : params) {
    if (!out.empty()) out.push_back('&');
    out.append(apicore::FormEscape(k)).push_back('=');
    out.append(apicore::FormEscape(v));
  }
  return out;
}

Result<std::string> DoAction(const ActionRequest& request, const Runtime& runtime) {
  apicore::TransportSettings settings;
  // Runtime limits are in seconds and the transport's are in milliseconds. Widening to int64_t
  // before the multiplication keeps large second counts from overflowing int.
  settings.read_timeout_ms = static_cast<int64_t>(runtime.ReadTimeout) * 1000;
  settings.connect_timeout_ms = static_cast<int64_t>(runtime.ConnectTimeout) * 1000;
  if (!runtime.Proxy.empty()) {
    // The proxy is parsed only so that an unusable one fails before any request is sent; the
    // transport gets the text as given.
    if (auto parsed = apicore::ParseUrl(runtime.Proxy); !parsed) {
      return std::unexpected(parsed.error());
    }
    settings.proxy = runtime.Proxy;
  }
  auto transport = apicore::MakeTransport(settings);
  if (!transport) return std::unexpected(transport.error());

  apicore::HttpRequest http;
  http.method = request.method;
  http.url = request.url;
  // The traced host is the explicit host when there is one, and the URL's authority otherwise;
  // only an explicit host is sent as a header.
  std::string host = request.host.empty() ? UrlHost(request.url) : request.host;
  if (!request.host.empty()) http.headers.emplace_back("Host", request.host);
  for (const auto& [name, value] : request.headers) {
    if (!value.empty()) http.headers.emplace_back(name, value);
  }
  if (!request.body.empty()) http.body = GetURLFormedMap(request.body);

  // The flag is read once and governs both halves of the trace.
  const bool trace = apicore::DebugEnabled(kTraceChannel);
  if (trace) {
    Trace("> " + request.method + " " + RequestUri(request.url) + " HTTP/1.1");
    Trace("> Host: " + host);
    for (const auto& [name, value] : http.headers) {
      // The Host line was already printed from `host`, so its header copy is skipped.
      if (name == "Host") continue;
      Trace("> " + name + ": " + TraceValue(name, value));
    }
    Trace(">");
  }

  auto response = (*transport)->Send(http);
  if (!response) return std::unexpected(response.error());

  if (trace) {
    // The status line shows the transport's status message when it has one, and the bare code
    // otherwise.
    std::string status = response->status_message.empty()
                             ? std::to_string(response->status_code)
                             : response->status_message;
    Trace("< HTTP/1.1 " + status);
    // Repeated names are shown together, as one list per name.
    std::vector<std::pair<std::string, std::vector<std::string>>> grouped;
    // Names keep the order of their first appearance, and each header scans the groups collected
    // so far.
    for (const auto& [name, value] : response->headers) {
      auto it = std::find_if(grouped.begin(), grouped.end(),
                             [&](const auto& g) { return g.first == name; });
      if (it == grouped.end()) {
        grouped.push_back({name, {}});
        it = std::prev(grouped.end());
      }
      it->second.emplace_back(TraceValue(name, value));
    }
    for (const auto& [name, values] : grouped) {
      std::string line = "< " + name + ": [";
      for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) line.push_back(' ');
        line.append(values[i]);
      }
      line.push_back(']');
      Trace(line);
    }
    Trace("<");
  }

  // Only 200 counts as success, so other 2xx codes fail too. The body is masked because it becomes
  // part of the error text.
  if (response->status_code != 200) {
    return Fail("httpStatus: " + std::to_string(response->status_code) +
                    ", message = " + MaskSecretFields(response->body),
                ErrorKind::kTransport);
  }
  // The body is moved out of the response, which is not used after this.
  return std::move(response->body);
}

}  // namespace oxt::credentials::detail
