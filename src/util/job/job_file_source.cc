/*
 * Loads a job file's text from disk or over HTTP and parses it into Properties. LoadJobFile
 * expands environment references in the path, then sends http(s) addresses to Fetch and everything
 * else to ReadWholeFile, and parses with a narrower environment fallback for fetched text. Fetch
 * uses the GET held in the function-local static behind HttpGet, which SetJobFileHttpGet replaces;
 * it falls back to one transport exchange, requires status 200 and converts the body to UTF-8 by
 * content type. Messages name a fetched file only through DisplayUrl. MustLoadJobFile turns any
 * failure into a time-stamped fatal error.
 */
#include "util/job/job_file_source.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>

#include "apicore/runtime/transport.h"
#include "base/clock.h"
#include "util/job/text.h"

namespace oxt::util {
namespace {

// Shared by SetJobFileHttpGet and Fetch; while the held function is empty, Fetch uses TransportGet
// instead.
JobFileHttpGet& HttpGet() {
  static JobFileHttpGet get;
  return get;
}

// Reads the time from base::GetClock, so a fake clock gives a fixed stamp, and formats it in the
// local time zone; the 19 characters and terminator fit the 32-byte buffer.
std::string LocalTimestamp() {
  const auto now = base::GetClock().Now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return buf;
}

// The address without user information or query, for messages: both may
// carry credentials.
std::string DisplayUrl(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const size_t host_start = scheme_end + 3;
  const size_t path_start = url.find('/', host_start);
  // With no '/' after the host, path_start is npos and the length wraps to take the rest of the
  // address.
  std::string_view authority = url.substr(host_start, path_start - host_start);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    return std::string(url.substr(0, host_start)) +
           std::string(authority.substr(at + 1)) +
           std::string(path_start == std::string_view::npos
                           ? std::string_view()
                           : url.substr(path_start));
  }
  return std::string(url);
}

// Which text encoding a content type announces.
enum class BodyEncoding { kUtf8, kLatin1, kUnsupported };

// No header means UTF-8. Otherwise the lowered media type must be text/plain, and the last charset
// parameter wins, with surrounding quotes removed. Example: "Text/Plain;Charset=ISO-8859-1" lowers
// to a charset of "iso-8859-1", giving kLatin1.
BodyEncoding EncodingOf(const std::optional<std::string>& content_type) {
  if (!content_type) return BodyEncoding::kUtf8;
  const auto parts = detail::Split(detail::ToLower(*content_type), ';');
  if (detail::TrimSpace(parts[0]) != "text/plain") {
    return BodyEncoding::kUnsupported;
  }
  std::optional<std::string> charset;
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string_view param = detail::TrimSpace(parts[i]);
    if (param.starts_with("charset=")) {
      std::string_view v = detail::TrimSpace(param.substr(8));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        v = v.substr(1, v.size() - 2);
      }
      charset = std::string(v);
    }
  }
  // A text/plain answer without a charset is read as Latin-1, unlike an answer with no
  // Content-Type at all.
  if (!charset || charset == "latin1" || charset == "iso-8859-1") {
    return BodyEncoding::kLatin1;
  }
  if (charset == "utf-8") return BodyEncoding::kUtf8;
  return BodyEncoding::kUnsupported;
}

// Limits of a job-file download; the transport follows no redirects, so a
// moved file shows up as a status other than 200.
constexpr int64_t kFetchConnectTimeoutMs = 10'000;
constexpr int64_t kFetchTimeoutMs = 60'000;

// The default GET: one exchange through the HTTP transport.
Result<JobFileHttpAnswer> TransportGet(const std::string& url) {
  // A new transport for each call, with both timeouts. Only the first Content-Type header is kept,
  // matched without regard to case.
  apicore::TransportSettings settings;
  settings.connect_timeout_ms = kFetchConnectTimeoutMs;
  settings.read_timeout_ms = kFetchTimeoutMs;
  auto transport = apicore::MakeTransport(settings);
  if (!transport) return Fail(transport.error());
  apicore::HttpRequest request;
  request.method = "GET";
  request.url = url;
  auto response = (*transport)->Send(request);
  if (!response) return Fail(response.error());
  JobFileHttpAnswer answer;
  answer.status = response->status_code;
  for (const auto& [name, value] : response->headers) {
    if (detail::EqualFold(name, "Content-Type")) {
      answer.content_type = value;
      break;
    }
  }
  answer.body = std::move(response->body);
  return answer;
}

Result<std::string> Fetch(const std::string& url) {
  // Every failure message starts with "fetching job file" and the display address, so the query
  // and user information of `url` never reach it.
  auto answer = HttpGet() ? HttpGet()(url) : TransportGet(url);
  if (!answer) {
    Error e = answer.error();
    e.text = "fetching job file " + DisplayUrl(url) + ": " + e.text;
    return Fail(std::move(e));
  }
  if (answer->status != 200) {
    return Fail("fetching job file " + DisplayUrl(url) + ": status " +
                    std::to_string(answer->status) + ", expected 200",
                ErrorKind::kTransport);
  }
  switch (EncodingOf(answer->content_type)) {
    case BodyEncoding::kUtf8:
      return std::move(answer->body);
    case BodyEncoding::kLatin1:
      return detail::Latin1ToUtf8(answer->body);
    case BodyEncoding::kUnsupported:
      break;
  }
  // Reached only with a content type present, because an absent one yields kUtf8; this makes the
  // dereference valid.
  return Fail("fetching job file " + DisplayUrl(url) +
                  ": unsupported content type \"" + *answer->content_type +
                  "\"",
              ErrorKind::kTransport);
}

// Reads raw bytes in 64 KiB chunks until a short read, then uses ferror to tell end of file from a
// failure. A directory can open but fails here with "read <path>: Is a directory". Checking for
// valid UTF-8 happens later, in parsing.
Result<std::string> ReadWholeFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    return Fail("open " + path + ": " + std::strerror(errno), ErrorKind::kIo);
  }
  std::string content;
  char buf[65536];
  while (true) {
    size_t n = std::fread(buf, 1, sizeof buf, file.get());
    content.append(buf, n);
    if (n < sizeof buf) break;
  }
  if (std::ferror(file.get())) {
    return Fail("read " + path + ": " + std::strerror(errno), ErrorKind::kIo);
  }
  return content;
}

}  // namespace

oxt::Error JobFileFatal(std::string_view reason) {
  // The stamp comes first, so the error text is the whole line the process shows.
  return oxt::Error(LocalTimestamp() + " " + std::string(reason), ErrorKind::kFatal);
}

void SetJobFileHttpGet(JobFileHttpGet get) { HttpGet() = std::move(get); }

// The scheme is tested after expansion, so a reference that expands to an http(s) address is
// fetched. Fetched text resolves only harmless environment variables. Parse errors are prefixed
// with the display address or the expanded path.
Result<Properties> LoadJobFile(const std::string& path) {
  auto expanded = ExpandEnvReferences(path);
  if (!expanded) return Fail(expanded.error());
  const bool remote =
      expanded->starts_with("http://") || expanded->starts_with("https://");
  auto text = remote ? Fetch(*expanded) : ReadWholeFile(*expanded);
  if (!text) return Fail(text.error());
  auto props = ParseProperties(*text, remote ? EnvFallback::kHarmlessOnly : EnvFallback::kAny);
  if (!props) {
    Error e = props.error();
    e.text = (remote ? DisplayUrl(*expanded) : *expanded) + ": " + e.text;
    return Fail(std::move(e));
  }
  return props;
}

Result<Properties> MustLoadJobFile(const std::string& path) {
  auto props = LoadJobFile(path);
  // Only the text is kept; the original error kind is replaced by kFatal.
  if (!props) return Fail(JobFileFatal(props.error().text));
  return props;
}

}  // namespace oxt::util
