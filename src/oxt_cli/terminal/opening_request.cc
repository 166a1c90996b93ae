#include "oxt_cli/terminal/opening_request.h"

#include <algorithm>

#include "apicore/sign/encode.h"
#include "apicore/sign/signer.h"
#include "base/text.h"
#include "sdk/ryl-oxt-20201203/client/endpoints.h"

namespace oxt::terminal {
namespace sign = apicore::sign;

std::string OpeningRequest::Target() const {
  return pathname + "?Shell=" + sign::FormEscape(shell);
}

std::string OpeningRequest::Url() const {
  return std::string(tls ? "wss://" : "ws://") + host_header + Target();
}

std::string JobIdOfPod(std::string_view pod_id) {
  return std::string(pod_id.substr(0, pod_id.find('-')));
}

std::string CanonicalHeaderName(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

namespace {

bool ValidPort(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const int n = std::stoi(std::string(port));
  return n > 0 && n <= 65535;
}

// Splits the endpoint into host and port; the port defaults to the scheme's.
Result<std::pair<std::string, std::string>> SplitEndpoint(std::string_view endpoint,
                                                          bool tls) {
  const std::string default_port = tls ? "443" : "80";
  const auto bad = [&] {
    return Fail("invalid endpoint \"" + std::string(endpoint) + "\"", ErrorKind::kValidation);
  };
  if (endpoint.empty()) return Fail("the endpoint is empty", ErrorKind::kValidation);
  if (endpoint.find_first_of("/?#@ \t\r\n\\") != std::string_view::npos) return bad();
  std::string_view host = endpoint;
  std::string_view port;
  if (endpoint.front() == '[') {
    const size_t close = endpoint.find(']');
    if (close == std::string_view::npos || close == 1) return bad();
    host = endpoint.substr(1, close - 1);
    std::string_view rest = endpoint.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return bad();
      port = rest.substr(1);
      if (!ValidPort(port)) return bad();
    }
  } else if (const size_t colon = endpoint.find(':'); colon != std::string_view::npos) {
    host = endpoint.substr(0, colon);
    port = endpoint.substr(colon + 1);
    if (host.empty() || !ValidPort(port)) return bad();
  }
  return std::pair{std::string(host), port.empty() ? default_port : std::string(port)};
}

}  // namespace

Result<OpeningRequest> BuildOpeningRequest(std::string_view endpoint,
                                           std::string_view protocol,
                                           std::string_view pod_id, std::string_view shell) {
  if (pod_id.empty()) return Fail("the pod id is empty", ErrorKind::kValidation);
  const std::string scheme = base::ToLower(protocol);
  if (scheme != "http" && scheme != "https") {
    return Fail("protocol[" + std::string(protocol) +
                    "] is not supported, it should be http or https",
                ErrorKind::kValidation);
  }
  OpeningRequest r;
  r.tls = scheme == "https";
  auto hp = SplitEndpoint(endpoint, r.tls);
  if (!hp) return Fail(std::move(hp.error()));
  r.host = std::move(hp->first);
  r.port = std::move(hp->second);
  r.host_header = std::string(endpoint);
  r.pathname = "/api/v1/jobs/" + sign::GetEncodeParam(std::string_view(JobIdOfPod(pod_id))) + "/pods/" +
               sign::GetEncodeParam(pod_id) + "/terminal";
  r.shell = std::string(shell);
  return r;
}

void SignOpeningRequest(OpeningRequest& request, const manager::HttpHeaders& edition,
                        const SigningKeys& keys, std::string_view date,
                        std::string_view nonce) {
  // Lower-case names for signing; each remembers the name it is sent under.
  std::map<std::string, std::pair<std::string, std::string>> headers;
  const auto put = [&](std::string_view name, std::string_view value) {
    headers.insert_or_assign(base::ToLower(name),
                             std::pair{CanonicalHeaderName(name), std::string(value)});
  };
  put("date", date);
  put("x-qrv-signature-nonce", nonce);
  put("x-qrv-signature-method", "HMAC-SHA1");
  put("x-qrv-signature-version", "1.0");
  put("x-qrv-version", sdk::kApiVersion);
  if (!keys.token.empty()) {
    put("x-qrv-accesskey-id", keys.id);
    put("x-qrv-security-token", keys.token);
  }
  if (edition) {
    for (const auto& [name, value] : *edition) put(name, value.value_or(""));
  }
  sign::StringMap signed_headers;
  for (const auto& [lower, entry] : headers) signed_headers.emplace(lower, entry.second);
  const sign::StringMap query{{"Shell", request.shell}};
  const std::string to_sign = sign::GetStringToSign(
      sign::SignedRequest{"GET", request.pathname, signed_headers, query});
  put("authorization", "qrv " + keys.id + ":" + sign::GetROASignature(to_sign, keys.secret));
  for (auto& [lower, entry] : headers) request.headers.push_back(std::move(entry));
}

}  // namespace oxt::terminal
