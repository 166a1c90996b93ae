#pragma once

#include <cstdint>
#include <string>

#include "apicore/model/record.h"

namespace oxt::apicore {

// Per-call options of a service operation. Every field is optional; an unset
// field lets the OpenAPI client fall back to its configuration or default.
// Setters store the value and return the record so that calls chain:
//   RuntimeOptions().SetAutoretry(true).SetMaxAttempts(5)
struct RuntimeOptions {
#define OXT_FIELDS(X)                                    \
  X(Autoretry, bool, Key("autoretry"))                   \
  X(IgnoreSSL, bool, Key("ignoreSSL"))                   \
  X(MaxAttempts, std::int64_t, Key("maxAttempts"))       \
  X(BackoffPolicy, std::string, Key("backoffPolicy"))    \
  X(BackoffPeriod, std::int64_t, Key("backoffPeriod"))   \
  X(ReadTimeout, std::int64_t, Key("readTimeout"))       \
  X(ConnectTimeout, std::int64_t, Key("connectTimeout")) \
  X(LocalAddr, std::string, Key("localAddr"))            \
  X(HttpProxy, std::string, Key("httpProxy"))            \
  X(HttpsProxy, std::string, Key("httpsProxy"))          \
  X(NoProxy, std::string, Key("noProxy"))                \
  X(MaxIdleConns, std::int64_t, Key("maxIdleConns"))     \
  X(Socks5Proxy, std::string, Key("socks5Proxy"))        \
  X(Socks5NetWork, std::string, Key("socks5NetWork"))    \
  X(KeepAlive, bool, Key("keepAlive"))
  OXT_RECORD(RuntimeOptions, OXT_FIELDS);
#undef OXT_FIELDS
};

// The text form of the options: indented JSON with every key, absent fields
// as null.
std::string Prettify(const RuntimeOptions& options);

}  // namespace oxt::apicore
