#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "apicore/json/value.h"
#include "apicore/runtime/byte_stream.h"
#include "base/error.h"

namespace oxt::apicore {

// Header and query maps: an absent value means "not given".
using StringPtrMap = std::map<std::string, std::optional<std::string>>;

// One outgoing exchange, fully prepared by the caller (signed, encoded).
struct Request {
  std::optional<std::string> Protocol;  // lower-cased before use; default http
  std::optional<int64_t> Port;          // appended to the host when set
  std::optional<std::string> Method;    // default GET
  std::optional<std::string> Pathname;  // already encoded, appended verbatim
  std::optional<std::string> Domain;    // derived from the "host" header
  StringPtrMap Headers;                 // names as the caller wrote them
  StringPtrMap Query;                   // unencoded
  std::shared_ptr<ByteStream> Body;     // null: no body
};

// What one exchange yields.
struct Response {
  std::shared_ptr<ByteStream> Body;  // unread; the caller reads and closes it
  std::optional<int64_t> StatusCode;
  std::optional<std::string> StatusMessage;  // e.g. "200 OK"
  StringPtrMap Headers;  // names lower-cased, first value of each name
};

// Progress of one exchange.
struct ProgressEvent {
  static constexpr int kTransferStarted = 1;
  static constexpr int kTransferCompleted = 3;
  static constexpr int kTransferFailed = 4;
  int64_t ConsumedBytes = 0;
  int64_t TotalBytes = 0;
  int64_t RwBytes = 0;
  int EventType = 0;
};

class ProgressListener {
 public:
  virtual ~ProgressListener() = default;
  virtual void ProgressChanged(const ProgressEvent& event) = 0;
};

// Counts the request body bytes handed to the transport.
struct ReaderTracker {
  std::atomic<int64_t> CompletedBytes{0};
};

// Request log: after every exchange, the placeholders of `formatTemplate`
// ("{method}", "{uri}", "{code}", "{cost}" ...) are filled in; the line is
// kept in lastLogMsg and, when isOpen, written with a line feed to `sink`.
struct Logger {
  std::ostream* sink = nullptr;
  std::string formatTemplate{};
  bool isOpen = true;
  std::string channel{};  // the "{channel}" value
  std::string lastLogMsg{};

  // Fills the template from `fields` (placeholder to value) and writes it.
  void Write(const std::map<std::string, std::string>& fields);
};

// Per-call transport settings, normally built from a runtime settings map.
struct RuntimeObject {
  std::optional<bool> IgnoreSSL;
  std::optional<int64_t> ReadTimeout;     // ms, whole exchange; 0/absent: none
  std::optional<int64_t> ConnectTimeout;  // ms; 0/absent: none
  std::optional<std::string> LocalAddr;
  std::optional<std::string> HttpProxy;
  std::optional<std::string> HttpsProxy;
  std::optional<std::string> NoProxy;
  std::optional<int64_t> MaxIdleConns;
  std::optional<std::string> Key;   // PEM client private key
  std::optional<std::string> Cert;  // PEM client certificate
  std::optional<std::string> CA;    // PEM roots replacing the system roots
  std::optional<std::string> Socks5Proxy;
  std::optional<std::string> Socks5NetWork;
  std::shared_ptr<ProgressListener> Listener;
  std::shared_ptr<ReaderTracker> Tracker;
  std::shared_ptr<apicore::Logger> Logger;
};

// Copies the documented keys ("ignoreSSL", "readTimeout", ...) that are
// present in `map`; values of another type are ignored. Null: empty record.
RuntimeObject NewRuntimeObject(const json::Object* map);

// One HTTP exchange. Any status, 4xx and 5xx included, is a success here.
// Transport failures are errors of kind kTransport (kTimeout for time-outs)
// with `url` set; bad transport settings (proxy URL, key pair, CA text) fail
// the call and leave the cached client unbuilt so that the next call retries.
Result<Response> DoRequest(Request request, const RuntimeObject& runtime);
Result<Response> DoRequest(Request request, const json::Object& runtime);

// Retry policy. `retry` is the "retry" entry of the runtime settings map and
// `backoff` its "backoff" entry (null pointer: absent). The first attempt
// (retry_times 0) is always allowed; later ones only when retry is
// {"retryable": true, "maxAttempts": n} with n >= retry_times.
bool AllowRetry(const json::Value* retry, int64_t retry_times);
// Seconds to wait before retry number `retry_times`: 0 unless backoff is
// {"policy": not "no", "period": p != 0}; else p * r, r uniformly random in
// [0, 2^retry_times - 1).
int64_t GetBackoffTime(const json::Value* backoff, int64_t retry_times);
// Whether a failed attempt may be repeated: service errors only with a
// status of 500 or more, every other error always; no error never.
bool Retryable(const Error* error);
// Pauses for whole seconds through the process clock.
void Sleep(int64_t seconds);

// Forms the query string: keys ascending, form-escaped, "k=v" joined by &;
// an absent value gives "k=".
std::string EncodeQuery(const StringPtrMap& query);

namespace detail {
// Number of cached HTTP clients (for tests of the cache).
size_t CachedClientCount();
}  // namespace detail

}  // namespace oxt::apicore
