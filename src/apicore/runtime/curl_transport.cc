// The production HTTP transport over libcurl. libcurl is opened with dlopen
// on the first request, so that commands which never talk to the network do
// not pay for loading it and its dependencies at start-up.
#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apicore/runtime/transport.h"
#include "apicore/runtime/url.h"
#include "base/openssl/openssl_library.h"
#include "base/text.h"

namespace oxt::apicore {
namespace {

// The few libcurl entry points we use, resolved at run time.
struct CurlApi {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  void (*easy_reset)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

template <class Fn>
bool Resolve(void* lib, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(lib, name));
  return fn != nullptr;
}

Result<const CurlApi*> LoadCurl() {
  static CurlApi api;
  static std::string error;
  static std::once_flag once;
  std::call_once(once, [] {
    // Lazy binding: libcurl and its many dependencies resolve a function
    // when it is first called, not all at once (most are never called).
    // The functions used here are looked up one by one below.
    void* lib = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* why = dlerror();
      error = std::string("cannot load libcurl: ") + (why ? why : "unknown");
      return;
    }
    bool ok = Resolve(lib, "curl_global_init", api.global_init) &&
              Resolve(lib, "curl_easy_init", api.easy_init) &&
              Resolve(lib, "curl_easy_cleanup", api.easy_cleanup) &&
              Resolve(lib, "curl_easy_reset", api.easy_reset) &&
              Resolve(lib, "curl_easy_setopt", api.easy_setopt) &&
              Resolve(lib, "curl_easy_perform", api.easy_perform) &&
              Resolve(lib, "curl_easy_getinfo", api.easy_getinfo) &&
              Resolve(lib, "curl_easy_strerror", api.easy_strerror) &&
              Resolve(lib, "curl_slist_append", api.slist_append) &&
              Resolve(lib, "curl_slist_free_all", api.slist_free_all);
    if (!ok) {
      error = "cannot load libcurl: missing symbol";
      return;
    }
    if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      error = "cannot initialise libcurl";
    }
  });
  if (!error.empty()) return Fail(error, ErrorKind::kTransport);
  return &api;
}

// --- PEM checks, so that bad key material is reported when the transport
// is built rather than as an obscure handshake failure later.

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

std::unique_ptr<BIO, BioFree> MemBio(const std::string& pem) {
  return std::unique_ptr<BIO, BioFree>(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
}

Result<void> CheckKeyPair(const std::string& cert_pem, const std::string& key_pem) {
  auto cert_bio = MemBio(cert_pem);
  std::unique_ptr<X509, X509Free> cert(
      PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
  if (!cert) {
    return Fail("tls: failed to find any PEM data in certificate input",
                ErrorKind::kTransport);
  }
  auto key_bio = MemBio(key_pem);
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
  if (!key) {
    return Fail("tls: failed to find any PEM data in key input",
                ErrorKind::kTransport);
  }
  if (X509_check_private_key(cert.get(), key.get()) != 1) {
    return Fail("tls: private key does not match public key",
                ErrorKind::kTransport);
  }
  return {};
}

bool HasCertificate(const std::string& pem) {
  auto bio = MemBio(pem);
  std::unique_ptr<X509, X509Free> cert(
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  return cert != nullptr;
}

// --- the transport.

struct Exchange {
  HttpResponse response;
  size_t max_body = 0;
  bool too_large = false;
};

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string& body = exchange->response.body;
  if (size * n > exchange->max_body - body.size()) {
    // Returning less than was offered makes libcurl stop the transfer.
    exchange->too_large = true;
    return 0;
  }
  body.append(data, size * n);
  return size * n;
}

std::string SizeText(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

// A header line that would end early or smuggle in another header.
bool BreaksHeaderLine(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Checks every header before anything is sent. The message names the
// header but never shows its value, which may be a credential.
Result<void> CheckHeaders(const HttpHeaders& headers) {
  for (size_t i = 0; i < headers.size(); ++i) {
    const auto& [name, value] = headers[i];
    if (BreaksHeaderLine(name) || name.find(':') != std::string::npos) {
      return Fail("invalid request header: the name of header " + std::to_string(i + 1) +
                      " holds a line break, NUL or colon",
                  ErrorKind::kValidation);
    }
    if (BreaksHeaderLine(value)) {
      return Fail("invalid request header \"" + name +
                      "\": its value holds a line break or NUL",
                  ErrorKind::kValidation);
    }
  }
  return {};
}

// Room kept after a body of announced length: readers that pad the text
// (the JSON reader does) then need not move it.
constexpr size_t kBodySlack = 64;

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  auto& resp = exchange->response;
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after an interim 1xx answer, for example).
    resp.headers.clear();
    size_t sp = line.find(' ');
    resp.status_message =
        sp == std::string_view::npos ? "" : std::string(base::TrimAsciiSpace(line.substr(sp + 1)));
    return size * n;
  }
  std::string_view trimmed = base::TrimAsciiSpace(line);
  if (trimmed.empty()) return size * n;
  size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos) return size * n;
  resp.headers.emplace_back(std::string(trimmed.substr(0, colon)),
                            std::string(base::TrimAsciiSpace(trimmed.substr(colon + 1))));
  // A body of announced length is received into one allocation, not grown
  // (and copied) step by step; a length beyond the limit is left to the
  // body callback to refuse.
  const auto& [name, value] = resp.headers.back();
  size_t length = 0;
  if (base::EqualFold(name, "content-length") &&
      std::from_chars(value.data(), value.data() + value.size(), length).ec == std::errc() &&
      length <= exchange->max_body) {
    resp.body.reserve(length + kBodySlack);
  }
  return size * n;
}

struct SlistFree {
  const CurlApi* api;
  void operator()(curl_slist* l) const {
    if (l) api->slist_free_all(l);
  }
};

class CurlTransport : public HttpTransport {
 public:
  CurlTransport(const CurlApi* api, TransportSettings settings)
      : api_(api), settings_(std::move(settings)) {}

  ~CurlTransport() override {
    for (CURL* h : idle_) api_->easy_cleanup(h);
  }

  Result<HttpResponse> Send(const HttpRequest& request) override {
    CURL* h = Acquire();
    if (h == nullptr) return Fail("cannot create a curl handle", ErrorKind::kTransport);
    auto result = Perform(h, request);
    Release(h);
    return result;
  }

 private:
  CURL* Acquire() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        CURL* h = idle_.back();
        idle_.pop_back();
        // Reset keeps the handle's live connections for reuse.
        api_->easy_reset(h);
        return h;
      }
    }
    return api_->easy_init();
  }

  void Release(CURL* h) {
    std::lock_guard lock(mu_);
    idle_.push_back(h);
  }

  Error MakeError(const HttpRequest& request, CURLcode code,
                  const char* detail) const {
    std::string op = base::ToLower(request.method);
    if (!op.empty()) op[0] = static_cast<char>(std::toupper(op[0]));
    std::string redacted = RedactUrl(request.url);
    std::string why = detail && *detail ? detail : api_->easy_strerror(code);
    Error e(op + " \"" + redacted + "\": " + why,
            code == CURLE_OPERATION_TIMEDOUT ? ErrorKind::kTimeout
                                             : ErrorKind::kTransport);
    e.url = redacted;
    return e;
  }

  Result<HttpResponse> Perform(CURL* h, const HttpRequest& request) {
    const auto set = api_->easy_setopt;
    const TransportSettings& s = settings_;
    if (auto ok = CheckHeaders(request.headers); !ok) {
      Error e = ok.error();
      e.url = RedactUrl(request.url);
      return std::unexpected(std::move(e));
    }
    Exchange exchange;
    exchange.max_body = static_cast<size_t>(std::max<int64_t>(s.max_body_bytes, 0));
    char errbuf[CURL_ERROR_SIZE] = {0};

    set(h, CURLOPT_NOSIGNAL, 1L);
    set(h, CURLOPT_ERRORBUFFER, errbuf);
    set(h, CURLOPT_URL, request.url.c_str());
    // The path goes out exactly as it was signed: no removal of "." and
    // ".." segments, which would address another resource than the one
    // the signature covers.
    set(h, CURLOPT_PATH_AS_IS, 1L);
    // Only the web schemes, whatever the URL's origin (a credentials URI
    // of "file://" must not read a local file).
    set(h, CURLOPT_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(h, CURLOPT_WRITEFUNCTION, &OnBody);
    set(h, CURLOPT_WRITEDATA, &exchange);
    set(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    set(h, CURLOPT_HEADERDATA, &exchange);
    set(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(s.read_timeout_ms, 0)));
    set(h, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(s.connect_timeout_ms > 0 ? s.connect_timeout_ms
                                                   : kDefaultConnectTimeoutMs));
    if (s.stall_limit_ms > 0) {
      // Less than one byte a second for that long counts as stalled.
      set(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
      set(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>((s.stall_limit_ms + 999) / 1000));
    }
    if (s.max_idle_conns > 0) set(h, CURLOPT_MAXCONNECTS, static_cast<long>(s.max_idle_conns));
    std::string interface;
    if (!s.local_addr.empty()) {
      interface = "host!" + s.local_addr;
      set(h, CURLOPT_INTERFACE, interface.c_str());
    }

    // Proxies: never let libcurl consult the environment on its own; the
    // runtime has already chosen.
    std::string socks;
    if (!s.socks5_proxy.empty()) {
      const std::string network = base::ToLower(s.socks5_network);
      long resolve = CURL_IPRESOLVE_WHATEVER;
      if (network == "tcp4") {
        resolve = CURL_IPRESOLVE_V4;
      } else if (network == "tcp6") {
        resolve = CURL_IPRESOLVE_V6;
      } else if (network != "tcp") {
        Error e = MakeError(request, CURLE_COULDNT_CONNECT,
                            ("dial " + network + ": unknown network " + network).c_str());
        return std::unexpected(e);
      }
      set(h, CURLOPT_IPRESOLVE, resolve);
      size_t sep = s.socks5_proxy.find("://");
      socks = "socks5h://" + s.socks5_proxy.substr(sep == std::string::npos ? 0 : sep + 3);
      set(h, s.proxy.empty() ? CURLOPT_PROXY : CURLOPT_PRE_PROXY, socks.c_str());
    }
    if (!s.proxy.empty()) {
      set(h, CURLOPT_PROXY, s.proxy.c_str());
      set(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    } else if (s.socks5_proxy.empty()) {
      set(h, CURLOPT_PROXY, "");
    }

    // TLS.
    curl_blob cert_blob{}, key_blob{}, ca_blob{};
    if (s.ignore_ssl) {
      set(h, CURLOPT_SSL_VERIFYPEER, 0L);
      set(h, CURLOPT_SSL_VERIFYHOST, 0L);
    } else {
      if (!s.key_pem.empty() && !s.cert_pem.empty()) {
        cert_blob = {const_cast<char*>(s.cert_pem.data()), s.cert_pem.size(),
                     CURL_BLOB_COPY};
        key_blob = {const_cast<char*>(s.key_pem.data()), s.key_pem.size(),
                    CURL_BLOB_COPY};
        set(h, CURLOPT_SSLCERT_BLOB, &cert_blob);
        set(h, CURLOPT_SSLCERTTYPE, "PEM");
        set(h, CURLOPT_SSLKEY_BLOB, &key_blob);
        set(h, CURLOPT_SSLKEYTYPE, "PEM");
      }
      if (!s.ca_pem.empty()) {
        ca_blob = {const_cast<char*>(s.ca_pem.data()), s.ca_pem.size(),
                   CURL_BLOB_COPY};
        set(h, CURLOPT_CAINFO_BLOB, &ca_blob);
        set(h, CURLOPT_CAPATH, static_cast<char*>(nullptr));
      }
    }

    // Method and body.
    const std::string& method = request.method.empty() ? std::string("GET") : request.method;
    bool wants_body = method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "GET" && !request.body) {
      set(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      set(h, CURLOPT_NOBODY, 1L);
    } else {
      set(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    static const char kEmpty[] = "";
    if (request.body || wants_body) {
      const char* data = request.body ? request.body->data() : kEmpty;
      curl_off_t size = request.body ? static_cast<curl_off_t>(request.body->size()) : 0;
      set(h, CURLOPT_POSTFIELDSIZE_LARGE, size);
      set(h, CURLOPT_POSTFIELDS, data);
    }

    // Headers exactly as given; suppress the ones libcurl would add itself.
    std::unique_ptr<curl_slist, SlistFree> list(nullptr, SlistFree{api_});
    bool has_accept = false, has_content_type = false;
    for (const auto& [name, value] : request.headers) {
      if (base::EqualFold(name, "accept")) has_accept = true;
      if (base::EqualFold(name, "content-type")) has_content_type = true;
      // "Name;" is libcurl's way of sending a header with an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      list.reset(api_->slist_append(list.release(), line.c_str()));
    }
    list.reset(api_->slist_append(list.release(), "Expect:"));
    if (!has_accept) list.reset(api_->slist_append(list.release(), "Accept:"));
    if (!has_content_type) {
      list.reset(api_->slist_append(list.release(), "Content-Type:"));
    }
    set(h, CURLOPT_HTTPHEADER, list.get());

    CURLcode rc = api_->easy_perform(h);
    set(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    set(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    if (exchange.too_large) {
      return std::unexpected(MakeError(
          request, CURLE_WRITE_ERROR,
          ("the answer is larger than " + SizeText(exchange.max_body))
              .c_str()));
    }
    if (rc != CURLE_OK) return std::unexpected(MakeError(request, rc, errbuf));

    long code = 0;
    api_->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    exchange.response.status_code = code;
    if (exchange.response.status_message.empty()) {
      exchange.response.status_message = std::to_string(code);
    }
    return std::move(exchange.response);
  }

  const CurlApi* api_;
  const TransportSettings settings_;
  std::mutex mu_;
  std::vector<CURL*> idle_;
};

}  // namespace

Result<std::shared_ptr<HttpTransport>> NewDefaultTransport(
    const TransportSettings& settings) {
  if (!settings.proxy.empty()) {
    auto url = ParseUrl(settings.proxy);
    if (!url) return std::unexpected(url.error());
  }
  if (!settings.socks5_proxy.empty()) {
    auto url = ParseUrl(settings.socks5_proxy);
    if (!url) return std::unexpected(url.error());
  }
  if (!settings.ignore_ssl) {
    // The checks below read the key material with OpenSSL.
    if (!settings.key_pem.empty() || !settings.ca_pem.empty()) {
      if (auto loaded = base::LoadLibCrypto(); !loaded) return std::unexpected(loaded.error());
    }
    if (!settings.key_pem.empty() && !settings.cert_pem.empty()) {
      if (auto ok = CheckKeyPair(settings.cert_pem, settings.key_pem); !ok) {
        return std::unexpected(ok.error());
      }
    }
    if (!settings.ca_pem.empty() && !HasCertificate(settings.ca_pem)) {
      return Fail("Failed to parse root certificate", ErrorKind::kTransport);
    }
  }
  auto api = LoadCurl();
  if (!api) return std::unexpected(api.error());
  return std::make_shared<CurlTransport>(*api, settings);
}

}  // namespace oxt::apicore
