/*
 * Performs one HTTP exchange and supplies the retry and backoff arithmetic around it. DoRequest
 * builds the URL and header list from a Request and checks them. It then obtains a transport from
 * a process-wide cache keyed by connection settings, sends the body, and turns the answer into a
 * Response. Along the way it emits debug traces, progress events and an optional request-log line.
 * The cache is emptied whenever the transport factory generation changes, and each cached client
 * builds its transport under its own mutex.
 */
#include "apicore/runtime/runtime.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <random>
#include <unordered_map>

#include "apicore/runtime/debug.h"
#include "apicore/runtime/sdk_error.h"
#include "apicore/runtime/transport.h"
#include "apicore/runtime/url.h"
#include "apicore/sign/encode.h"
#include "base/clock.h"
#include "base/env.h"
#include "base/text.h"

namespace oxt::apicore {
namespace {

constexpr std::string_view kChannel = "mox";

std::string Format(const char* fmt, const std::string& a, const std::string& b = {}) {
  // Trace lines are "> %s %s" and the like; a tiny formatter keeps the
  // call sites close to those forms.
  std::string out;
  const std::string* args[] = {&a, &b};
  int next = 0;
  for (const char* p = fmt; *p; ++p) {
    // Only the first two %s are substituted; any further %s, or a lone %, is copied as written.
    if (p[0] == '%' && p[1] == 's' && next < 2) {
      out += *args[next++];
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

// --- runtime object

template <class T>
void CopyKey(const json::Object& map, std::string_view key, std::optional<T>& out) {
  const json::Value* v = map.Find(key);
  if (v == nullptr || v->IsNull()) return;
  // A bool field takes only a JSON bool, an int64 field whatever AsInt64 yields, and a string
  // field only a JSON string; a missing, null or mismatched value leaves the field unset.
  if constexpr (std::is_same_v<T, bool>) {
    if (const bool* b = v->IfBool()) out = *b;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    if (auto n = v->AsInt64()) out = *n;
  } else {
    if (const std::string* s = v->IfString()) out = *s;
  }
}

// --- client cache

struct MoxClient {
  std::mutex mu;  // guards the one-time build of the transport
  // This is set only after a successful build, so a failed build is tried again by the next
  // request with this tag.
  bool ifInit = false;
  std::shared_ptr<HttpTransport> transport;
};

struct ClientCache {
  std::mutex mu;
  uint64_t factory_generation = 0;  // the transport factory the clients came from
  std::unordered_map<std::string, std::shared_ptr<MoxClient>> clients;
};

ClientCache& Cache() {
  static ClientCache cache;
  return cache;
}

std::shared_ptr<MoxClient> ClientFor(const std::string& tag) {
  ClientCache& c = Cache();
  std::lock_guard lock(c.mu);
  // A changed generation means every cached client came from an older factory. Clearing the map
  // drops them, though requests already holding one keep it alive through their shared_ptr.
  if (const uint64_t now = detail::TransportFactoryGeneration();
      now != c.factory_generation) {
    c.clients.clear();
    c.factory_generation = now;
  }
  // operator[] inserts an empty slot for a new tag and it is filled under the cache lock, so
  // callers with one tag share one client.
  auto& slot = c.clients[tag];
  if (!slot) slot = std::make_shared<MoxClient>();
  return slot;
}

// The key of the cached client: every setting that shapes the connection,
// plus the protocol and the domain. Key, certificate, CA and idle limit are
// deliberately left out: the first request with a key builds the client.
std::string ClientTag(const std::string& protocol, const std::string& domain,
                      const RuntimeObject& rt) {
  // Fields are joined without separators. ReadTimeout 5000, everything else absent and domain
  // "h:443" give "false50000h:443|https".
  std::string tag;
  tag += rt.IgnoreSSL.value_or(false) ? "true" : "false";
  tag += std::to_string(rt.ReadTimeout.value_or(0));
  tag += std::to_string(rt.ConnectTimeout.value_or(0));
  tag += rt.LocalAddr.value_or("");
  tag += rt.HttpProxy.value_or("");
  tag += rt.HttpsProxy.value_or("");
  tag += rt.NoProxy.value_or("");
  tag += rt.Socks5Proxy.value_or("");
  tag += rt.Socks5NetWork.value_or("");
  tag += domain;
  // The proxy and TLS set-up depend on the scheme, so a plain and a secure
  // request to one host must not share a client.
  tag += "|" + protocol;
  return tag;
}

std::string FirstNonEmpty(std::initializer_list<std::optional<std::string>> values) {
  for (const auto& v : values) {
    if (v && !v->empty()) return *v;
  }
  return "";
}

// The proxy for this request: the runtime's settings first, then the
// environment; a bypass entry equal to the domain disables it.
Result<std::string> ChooseHttpProxy(const std::string& protocol,
                                    const std::string& domain,
                                    const RuntimeObject& rt) {
  std::string bypass = FirstNonEmpty(
      {rt.NoProxy, base::GetEnv("NO_PROXY"), base::GetEnv("no_proxy")});
  if (!bypass.empty()) {
    size_t start = 0;
    // Entries are matched whole and exactly against the domain, port included: "a.com,b.com"
    // bypasses b.com, but not b.com:8080 or x.b.com.
    while (start <= bypass.size()) {
      size_t comma = bypass.find(',', start);
      if (comma == std::string::npos) comma = bypass.size();
      if (bypass.compare(start, comma - start, domain) == 0) return std::string();
      start = comma + 1;
    }
  }
  // The runtime setting wins over the upper-case variable, which wins over the lower-case one; the
  // scheme chooses which trio is read.
  std::string proxy =
      protocol == "https"
          ? FirstNonEmpty({rt.HttpsProxy, base::GetEnv("HTTPS_PROXY"),
                           base::GetEnv("https_proxy")})
          : FirstNonEmpty({rt.HttpProxy, base::GetEnv("HTTP_PROXY"),
                           base::GetEnv("http_proxy")});
  if (proxy.empty()) return proxy;
  // The proxy is only checked to parse as a URL; a malformed one fails the request rather than
  // being ignored.
  if (auto url = ParseUrl(proxy); !url) return std::unexpected(url.error());
  return proxy;
}

Result<std::shared_ptr<HttpTransport>> BuildTransport(const std::string& protocol,
                                                      const std::string& domain,
                                                      const RuntimeObject& rt) {
  TransportSettings s;
  auto proxy = ChooseHttpProxy(protocol, domain, rt);
  if (!proxy) return std::unexpected(proxy.error());
  s.proxy = *proxy;
  // TLS options apply only to https; with IgnoreSSL set, the client key, certificate and CA are
  // not passed at all.
  if (protocol == "https") {
    s.ignore_ssl = rt.IgnoreSSL.value_or(false);
    if (!s.ignore_ssl) {
      // The client key pair is used only when both key and certificate are non-empty; either one
      // alone is dropped.
      if (rt.Key && !rt.Key->empty() && rt.Cert && !rt.Cert->empty()) {
        s.key_pem = *rt.Key;
        s.cert_pem = *rt.Cert;
      }
      s.ca_pem = rt.CA.value_or("");
    }
  }
  // SOCKS5 applies to either scheme and is validated like the HTTP proxy; its network name is
  // lower-cased.
  if (rt.Socks5Proxy && !rt.Socks5Proxy->empty()) {
    if (auto url = ParseUrl(*rt.Socks5Proxy); !url) return std::unexpected(url.error());
    s.socks5_proxy = *rt.Socks5Proxy;
    s.socks5_network = base::ToLower(rt.Socks5NetWork.value_or(""));
  }
  s.read_timeout_ms = rt.ReadTimeout.value_or(0);
  s.connect_timeout_ms = rt.ConnectTimeout.value_or(0);
  s.local_addr = rt.LocalAddr.value_or("");
  s.max_idle_conns = std::max<int64_t>(rt.MaxIdleConns.value_or(0), 0);
  return MakeTransport(s);
}

Result<std::shared_ptr<HttpTransport>> TransportFor(const std::string& protocol,
                                                    const std::string& domain,
                                                    const RuntimeObject& rt) {
  // ClientFor releases the cache lock before returning, so a slow build for one tag does not hold
  // up requests for other tags.
  std::shared_ptr<MoxClient> client = ClientFor(ClientTag(protocol, domain, rt));
  std::lock_guard lock(client->mu);
  // Concurrent callers with one tag wait here and then reuse a built transport. After a failure
  // ifInit stays false, and the next caller builds afresh.
  if (!client->ifInit) {
    auto transport = BuildTransport(protocol, domain, rt);
    if (!transport) return std::unexpected(transport.error());
    client->transport = std::move(*transport);
    client->ifInit = true;
  }
  return client->transport;
}

// --- request log

std::string LocalTime(std::chrono::system_clock::time_point t, bool utc) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  if (utc) {
    gmtime_r(&tt, &tm);
  } else {
    localtime_r(&tt, &tm);
  }
  char buf[32];
  std::strftime(buf, sizeof buf, utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// A duration as "1.5s", "250ms", "12.345µs" or "0s".
std::string DurationText(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  auto fixed = [](double v, const char* unit) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g%s", v, unit);
    return std::string(buf);
  };
  // Spans below a microsecond print as an integer count; larger ones become a %.9g decimal of the
  // next unit. For example, 1500000 ns gives "1.5ms" and 2500000000 ns gives "2.5s".
  if (ns < 1000) return std::to_string(ns) + "ns";
  if (ns < 1000000) return fixed(static_cast<double>(ns) / 1e3, "µs");
  if (ns < 1000000000) return fixed(static_cast<double>(ns) / 1e6, "ms");
  return fixed(static_cast<double>(ns) / 1e9, "s");
}

std::string HeadersJson(const StringPtrMap& headers) {
  json::Object o;
  for (const auto& [k, v] : headers) {
    // Absent values are left out, and present ones pass through MaskHeaderValue, so tokens and
    // signatures are masked as in debug traces.
    if (v) o.Append(k, MaskHeaderValue(k, *v));
  }
  return json::Write(json::Value(std::move(o)), {.escape_html = false});
}

using LogFields = std::map<std::string, std::string>;

LogFields NewLogFields() {
  LogFields f;
  for (const char* key : {"{time}", "{start_time}", "{ts}", "{channel}", "{pid}",
                          "{host}", "{method}", "{uri}", "{version}", "{target}",
                          "{hostname}", "{code}", "{error}", "{req_headers}",
                          "{res_body}", "{res_headers}", "{cost}"}) {
    // Every placeholder starts empty, so Logger::Write replaces the ones this exchange never set
    // with nothing instead of leaving "{code}" and the like in the line.
    f[key] = "";
  }
  return f;
}

void FinishLog(const RuntimeObject& rt, LogFields& fields, const Error* error) {
  // Without a logger the fields are discarded. Timestamps are taken at finish: local time for
  // {time} and UTC for {ts}.
  if (!rt.Logger) return;
  if (error) fields["{error}"] = error->text;
  auto now = base::GetClock().Now();
  fields["{time}"] = LocalTime(now, false);
  fields["{ts}"] = LocalTime(now, true);
  fields["{channel}"] = rt.Logger->channel;
  rt.Logger->Write(fields);
}

void Emit(const RuntimeObject& rt, int type, int64_t total, int64_t consumed) {
  if (!rt.Listener) return;
  ProgressEvent e;
  e.EventType = type;
  e.TotalBytes = total;
  e.ConsumedBytes = consumed;
  rt.Listener->ProgressChanged(e);
}

std::mutex& RandomMutex() {
  static std::mutex mu;
  return mu;
}
// One generator serves the process, seeded once; mt19937_64 is not safe for concurrent use, so
// each draw holds RandomMutex.
std::mt19937_64& Random() {
  static std::mt19937_64 gen{std::random_device{}()};
  return gen;
}

}  // namespace

void Logger::Write(const std::map<std::string, std::string>& fields) {
  std::string line = formatTemplate;
  for (const auto& [key, value] : fields) {
    size_t pos = 0;
    // Every occurrence is replaced. Resuming after the inserted value keeps a value that contains
    // its own placeholder from being rescanned forever.
    while ((pos = line.find(key, pos)) != std::string::npos) {
      line.replace(pos, key.size(), value);
      pos += value.size();
    }
  }
  lastLogMsg = line;
  if (isOpen && sink != nullptr) *sink << line << '\n';
}

RuntimeObject NewRuntimeObject(const json::Object* map) {
  RuntimeObject rt;
  if (map == nullptr) return rt;
  CopyKey(*map, "ignoreSSL", rt.IgnoreSSL);
  CopyKey(*map, "readTimeout", rt.ReadTimeout);
  CopyKey(*map, "connectTimeout", rt.ConnectTimeout);
  CopyKey(*map, "localAddr", rt.LocalAddr);
  CopyKey(*map, "httpProxy", rt.HttpProxy);
  CopyKey(*map, "httpsProxy", rt.HttpsProxy);
  CopyKey(*map, "noProxy", rt.NoProxy);
  CopyKey(*map, "maxIdleConns", rt.MaxIdleConns);
  CopyKey(*map, "key", rt.Key);
  CopyKey(*map, "cert", rt.Cert);
  CopyKey(*map, "ca", rt.CA);
  CopyKey(*map, "socks5Proxy", rt.Socks5Proxy);
  CopyKey(*map, "socks5NetWork", rt.Socks5NetWork);
  return rt;
}

std::string EncodeQuery(const StringPtrMap& query) { return sign::FormEncode(query); }

Result<Response> DoRequest(Request request, const json::Object& runtime) {
  return DoRequest(std::move(request), NewRuntimeObject(&runtime));
}

Result<Response> DoRequest(Request request, const RuntimeObject& rt) {
  LogFields log = NewLogFields();
  // Defaults are written back into the request, so later steps see the effective method, protocol
  // and domain.
  const std::string method = request.Method.value_or("GET");
  request.Method = method;
  const std::string protocol = base::ToLower(request.Protocol.value_or("http"));
  request.Protocol = protocol;

  std::string domain;
  // The host comes only from the lower-case "host" key. With host "api.x" and Port 8443, the
  // domain becomes "api.x:8443".
  if (auto it = request.Headers.find("host"); it != request.Headers.end() && it->second) {
    domain = *it->second;
  }
  if (request.Port) domain += ":" + std::to_string(*request.Port);
  request.Domain = domain;

  const std::string pathname = request.Pathname.value_or("");
  std::string url = protocol + "://" + domain + pathname;
  std::string query = EncodeQuery(request.Query);
  if (!query.empty()) {
    // A pathname that already holds a query is extended with "&": "/p?a=1" with query b=2 yields
    // "/p?a=1&b=2".
    url += url.find('?') == std::string::npos ? "?" : "&";
    url += query;
  }
  DebugTrace(kChannel, Format("> %s %s", method, RedactUrl(url)));

  HttpRequest http;
  http.method = method;
  http.url = url;
  // The method may contain only ASCII letters, '-' and '_'. It is checked after the trace, so a
  // rejected request still appears in debug output.
  for (unsigned char c : method) {
    if (!std::isalpha(c) && c != '-' && c != '_') {
      return Fail("invalid method \"" + method + "\"", ErrorKind::kTransport);
    }
  }
  if (auto parsed = ParseUrl(url); !parsed) return std::unexpected(parsed.error());

  if (rt.Logger) {
    std::string uri = RedactUrl(url).substr(protocol.size() + 3 + domain.size());
    size_t q = uri.find('?');
    char host[256] = {0};
    // gethostname may leave a truncated name unterminated, so the buffer starts zeroed and one
    // byte is held back.
    gethostname(host, sizeof host - 1);
    log["{host}"] = domain;
    log["{method}"] = method;
    log["{uri}"] = uri;
    log["{pid}"] = std::to_string(getpid());
    log["{version}"] = "1.1";
    log["{hostname}"] = host;
    log["{req_headers}"] = HeadersJson(request.Headers);
    log["{target}"] = q == std::string::npos ? uri : uri.substr(0, q) + uri.substr(q + 1);
    log["{start_time}"] = LocalTime(base::GetClock().Now(), false);
  }

  auto transport = TransportFor(protocol, domain, rt);
  if (!transport) {
    FinishLog(rt, log, &transport.error());
    return std::unexpected(transport.error());
  }

  // Host goes first and comes from the domain, so it carries the port. The caller's content-length
  // and any absent values are not copied.
  http.headers.emplace_back("Host", domain);
  for (const auto& [name, value] : request.Headers) {
    if (!value || name == "content-length") continue;
    if (name == "host") {  // already sent as Host, with the port if any
      DebugTrace(kChannel, Format("> %s: %s", name, *value));
      continue;
    }
    // "user-agent" goes out as User-Agent; other names are sent as the caller wrote them, and
    // traces mask credential values.
    const std::string& sent = name == "user-agent" ? std::string("User-Agent") : name;
    http.headers.emplace_back(sent, *value);
    DebugTrace(kChannel, Format("> %s: %s", sent, MaskHeaderValue(name, *value)));
  }

  int64_t total = 0;
  if (auto it = request.Headers.find("content-length");
      it != request.Headers.end() && it->second) {
    const std::string& t = *it->second;
    // Only an all-digit value becomes the progress total; anything else leaves it at 0.
    if (!t.empty() && std::all_of(t.begin(), t.end(),
                                  [](unsigned char c) { return std::isdigit(c); })) {
      total = std::strtoll(t.c_str(), nullptr, 10);
    }
  }
  if (request.Body) {
    // The whole body is read into memory before sending, and its full size is added to the tracker
    // at this point.
    auto body = ReadAll(request.Body.get());
    if (!body) {
      FinishLog(rt, log, &body.error());
      return std::unexpected(body.error());
    }
    if (rt.Tracker) rt.Tracker->CompletedBytes += static_cast<int64_t>(body->size());
    http.body = std::move(*body);
  }
  Emit(rt, ProgressEvent::kTransferStarted, total, 0);

  // The cost covers Send alone, not URL building, transport lookup or body reading.
  auto start = base::GetClock().Now();
  auto answer = (*transport)->Send(http);
  log["{cost}"] = DurationText(base::GetClock().Now() - start);
  if (!answer) {
    Emit(rt, ProgressEvent::kTransferFailed, total, 0);
    FinishLog(rt, log, &answer.error());
    return std::unexpected(answer.error());
  }
  // Consumed bytes are the body actually read, which can differ from the content-length total.
  Emit(rt, ProgressEvent::kTransferCompleted, total,
       http.body ? static_cast<int64_t>(http.body->size()) : 0);

  Response response;
  response.StatusCode = answer->status_code;
  response.StatusMessage = answer->status_message;
  DebugTrace(kChannel, Format("< HTTP/1.1 %s", answer->status_message));
  std::map<std::string, std::string> joined;  // values of each name, concatenated
  for (const auto& [name, value] : answer->headers) {
    std::string key = base::ToLower(name);
    // Keys are lower-cased and the first value of a repeated name is kept, while traces use the
    // names as received.
    if (!response.Headers.contains(key)) response.Headers[key] = value;
    joined[name] += value;
  }
  for (const auto& [name, value] : joined) {
    DebugTrace(kChannel, Format("< %s: %s", name, MaskHeaderValue(name, value)));
  }
  response.Body = ToReader(std::move(answer->body));
  if (rt.Logger) {
    log["{code}"] = std::to_string(answer->status_code);
    log["{res_headers}"] = HeadersJson(response.Headers);
  }
  FinishLog(rt, log, nullptr);
  return response;
}

bool AllowRetry(const json::Value* retry, int64_t retry_times) {
  // With maxAttempts 3, retry_times 1 to 3 pass and 4 fails. A non-bool or false retryable, or a
  // missing maxAttempts, refuses every retry after the first attempt.
  if (retry_times == 0) return true;
  if (retry == nullptr) return false;
  const json::Value* retryable = retry->Find("retryable");
  const json::Value* max = retry->Find("maxAttempts");
  if (retryable == nullptr || !retryable->IsBool() || !retryable->AsBool()) return false;
  if (max == nullptr) return false;
  auto n = max->AsInt64();
  return n && *n >= retry_times;
}

int64_t GetBackoffTime(const json::Value* backoff, int64_t retry_times) {
  if (backoff == nullptr) return 0;
  const json::Value* policy = backoff->Find("policy");
  if (policy == nullptr || !policy->IsString() || policy->AsString() == "no") return 0;
  const json::Value* period_value = backoff->Find("period");
  if (period_value == nullptr) return 0;
  auto period = period_value->AsInt64();
  if (!period || *period == 0 || retry_times < 1) return 0;
  // r is drawn from [0, 2^retry_times - 1); the bound saturates for
  // absurdly high retry numbers.
  uint64_t bound = retry_times >= 63 ? (uint64_t{1} << 63) - 1
                                     : (uint64_t{1} << retry_times) - 1;
  // With period 2 and retry_times 3, bound is 7, so r is 0 to 6 and the wait is 0 to 12 seconds.
  // retry_times 1 gives bound 1 and therefore 0.
  if (bound <= 1) return 0;
  uint64_t r;
  {
    std::lock_guard lock(RandomMutex());
    r = std::uniform_int_distribution<uint64_t>(0, bound - 1)(Random());
  }
  int64_t p = *period;
  // limit is the largest r whose product with p still fits in int64; beyond it, the result
  // saturates with the sign of p.
  int64_t limit = std::numeric_limits<int64_t>::max() / (p < 0 ? -p : p);
  if (r > static_cast<uint64_t>(limit)) {
    return p > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return p * static_cast<int64_t>(r);
}

bool Retryable(const Error* error) {
  if (error == nullptr) return false;
  // A service error is retried only when it carries a status code of 500 or more; one without a
  // status is not retried.
  if (error->sdk) return error->sdk->StatusCode && *error->sdk->StatusCode >= 500;
  return true;
}

void Sleep(int64_t seconds) {
  base::GetClock().Sleep(std::chrono::seconds(seconds));
}

namespace detail {
size_t CachedClientCount() {
  ClientCache& c = Cache();
  std::lock_guard lock(c.mu);
  return c.clients.size();
}
}  // namespace detail

}  // namespace oxt::apicore
