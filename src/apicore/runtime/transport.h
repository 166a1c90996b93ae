#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace oxt::apicore {

// Defaults of the transport's limits (see TransportSettings).
inline constexpr int64_t kDefaultConnectTimeoutMs = 30'000;
inline constexpr int64_t kDefaultStallLimitMs = 120'000;
inline constexpr int64_t kMaxBodyBytes = int64_t{256} << 20;  // 256 MiB
// Environment variables that lower the stall limit (milliseconds) and the
// body cap (bytes) of every transport MakeTransport builds, for tests of
// silent and oversized answers; values above the defaults are ignored.
inline constexpr const char* kStallLimitEnv = "OXT_TEST_STALL_LIMIT_MS";
inline constexpr const char* kMaxBodyEnv = "OXT_TEST_MAX_ANSWER_BYTES";

// One HTTP header line, name and value.
using HttpHeader = std::pair<std::string, std::string>;
using HttpHeaders = std::vector<HttpHeader>;

// One outgoing exchange as the transport sees it: the URL is absolute and
// already encoded, the header list is final.
struct HttpRequest {
  std::string method = "GET";
  std::string url;                  // http://host[:port]/path?query
  HttpHeaders headers;              // sent in order, names exactly as written
  std::optional<std::string> body;  // nullopt: no body at all
};

// What came back. Any status (4xx and 5xx included) is a successful exchange
// at this level.
struct HttpResponse {
  int64_t status_code = 0;
  std::string status_message;  // the status text with its code, e.g. "200 OK"
  HttpHeaders headers{};       // as received: order, names and repeats kept
  std::string body{};
};

// Connection settings of one transport, fixed when it is built. The
// transport does no proxy lookup in the environment of its own: `proxy` is
// the proxy to use, or empty for none.
struct TransportSettings {
  bool ignore_ssl = false;         // https: skip server certificate checks
  int64_t read_timeout_ms = 0;     // limit for the whole exchange; 0 = none
  int64_t connect_timeout_ms = 0;  // limit for opening a connection; 0 = none
  std::string local_addr{};          // local IP to bind to; empty = any
  std::string proxy{};               // http://[user:pass@]host:port or empty;
                                   // user info becomes Basic proxy auth
  std::string socks5_proxy{};        // socks5://[user:pass@]host:port or empty
  std::string socks5_network{};      // "tcp", "tcp4" or "tcp6" when socks5 set
  int64_t max_idle_conns = 0;      // idle-connection limit; 0 = default
  std::string key_pem{};             // client private key (PEM), with cert_pem
  std::string cert_pem{};            // client certificate (PEM), with key_pem
  std::string ca_pem{};              // root certificates replacing the system's
  // Limits that hold even when no time limit was configured, so that a
  // silent server cannot hang a command: opening a connection takes at most
  // kDefaultConnectTimeoutMs when connect_timeout_ms is 0, and an answer
  // that stops arriving (no byte for stall_limit_ms) ends the exchange with
  // a time-out. A slow but steady download is never cut.
  int64_t stall_limit_ms = kDefaultStallLimitMs;
  // Largest answer body accepted; a larger one fails the exchange.
  int64_t max_body_bytes = kMaxBodyBytes;
};

// Sends HTTP exchanges with fixed settings and keeps its connections open
// for reuse. Safe to call from several threads.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // One exchange. Failures to send or receive come back as errors of kind
  // kTransport (kTimeout when a time limit ran out) with `url` set.
  virtual Result<HttpResponse> Send(const HttpRequest& request) = 0;
};

// Builds the production transport. Unusable settings (a malformed proxy
// URL, a key pair or CA text that does not parse) are reported here.
Result<std::shared_ptr<HttpTransport>> NewDefaultTransport(
    const TransportSettings& settings);

// Builder used by the request runtime for every new cached client.
// Tests install a fake; passing an empty function restores the default.
// Installing a factory also retires every client the runtime has cached,
// since those were built by the factory it replaces.
using TransportFactory = std::function<Result<std::shared_ptr<HttpTransport>>(
    const TransportSettings&)>;
void SetTransportFactory(TransportFactory factory);
Result<std::shared_ptr<HttpTransport>> MakeTransport(
    const TransportSettings& settings);

namespace detail {
// Counts the calls of SetTransportFactory; the runtime's client cache keeps
// the value it was filled under and starts afresh when it changes.
uint64_t TransportFactoryGeneration();
}  // namespace detail

}  // namespace oxt::apicore
