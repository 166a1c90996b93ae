#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace oxt::apicore {

// Per-call options of a service operation. Every field is optional; an unset
// field lets the OpenAPI client fall back to its configuration or default.
// Setters store the value and return the record so that calls chain:
//   RuntimeOptions().SetAutoretry(true).SetMaxAttempts(5)
struct RuntimeOptions {
  std::optional<bool> Autoretry;             // "autoretry"
  std::optional<bool> IgnoreSSL;             // "ignoreSSL"
  std::optional<int64_t> MaxAttempts;        // "maxAttempts"
  std::optional<std::string> BackoffPolicy;  // "backoffPolicy"
  std::optional<int64_t> BackoffPeriod;      // "backoffPeriod", seconds
  std::optional<int64_t> ReadTimeout;        // "readTimeout", milliseconds
  std::optional<int64_t> ConnectTimeout;     // "connectTimeout", milliseconds
  std::optional<std::string> LocalAddr;      // "localAddr"
  std::optional<std::string> HttpProxy;      // "httpProxy"
  std::optional<std::string> HttpsProxy;     // "httpsProxy"
  std::optional<std::string> NoProxy;        // "noProxy"
  std::optional<int64_t> MaxIdleConns;       // "maxIdleConns"
  std::optional<std::string> Socks5Proxy;    // "socks5Proxy"
  std::optional<std::string> Socks5NetWork;  // "socks5NetWork"
  std::optional<bool> KeepAlive;             // "keepAlive"

  RuntimeOptions& SetAutoretry(bool v) { Autoretry = v; return *this; }
  RuntimeOptions& SetIgnoreSSL(bool v) { IgnoreSSL = v; return *this; }
  RuntimeOptions& SetMaxAttempts(int64_t v) { MaxAttempts = v; return *this; }
  RuntimeOptions& SetBackoffPolicy(std::string v) {
    BackoffPolicy = std::move(v);
    return *this;
  }
  RuntimeOptions& SetBackoffPeriod(int64_t v) { BackoffPeriod = v; return *this; }
  RuntimeOptions& SetReadTimeout(int64_t v) { ReadTimeout = v; return *this; }
  RuntimeOptions& SetConnectTimeout(int64_t v) {
    ConnectTimeout = v;
    return *this;
  }
  RuntimeOptions& SetLocalAddr(std::string v) {
    LocalAddr = std::move(v);
    return *this;
  }
  RuntimeOptions& SetHttpProxy(std::string v) {
    HttpProxy = std::move(v);
    return *this;
  }
  RuntimeOptions& SetHttpsProxy(std::string v) {
    HttpsProxy = std::move(v);
    return *this;
  }
  RuntimeOptions& SetNoProxy(std::string v) {
    NoProxy = std::move(v);
    return *this;
  }
  RuntimeOptions& SetMaxIdleConns(int64_t v) { MaxIdleConns = v; return *this; }
  RuntimeOptions& SetSocks5Proxy(std::string v) {
    Socks5Proxy = std::move(v);
    return *this;
  }
  RuntimeOptions& SetSocks5NetWork(std::string v) {
    Socks5NetWork = std::move(v);
    return *this;
  }
  RuntimeOptions& SetKeepAlive(bool v) { KeepAlive = v; return *this; }
};

}  // namespace oxt::apicore
