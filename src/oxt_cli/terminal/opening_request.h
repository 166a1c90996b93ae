#pragma once

// The request that opens a pod terminal: where it goes (scheme, host, port,
// path and query) and the headers it carries, including the signature that
// authenticates it like any other service call.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "manager/command_manager.h"

namespace oxt::terminal {

struct OpeningRequest {
  bool tls = false;          // wss (https) rather than ws (http)
  std::string host;          // host name or address to connect to
  std::string port;          // port to connect to
  std::string host_header;   // the endpoint as configured
  std::string pathname;      // percent-encoded path
  std::string shell;         // value of the Shell query parameter
  // Header names in canonical form, in sending order.
  std::vector<std::pair<std::string, std::string>> headers;

  // Path and form-encoded query, as sent in the request line.
  std::string Target() const;
  // The whole address, e.g. ws://127.0.0.1:8080/api/v1/jobs/j/pods/p/terminal?Shell=sh
  std::string Url() const;
};

// The job a pod belongs to: the pod ID up to its first "-" (all of it when
// it has none).
std::string JobIdOfPod(std::string_view pod_id);

// "x-qrv-version" -> "X-Qrv-Version": the first letter and every letter
// after a hyphen in upper case, the other letters in lower case.
std::string CanonicalHeaderName(std::string_view name);

// The address of the pod's terminal at `endpoint` ("host", "host:port",
// "[v6]" or "[v6]:port"): wss when `protocol` is https, ws when it is http
// (any case). The job and pod IDs are percent-encoded as path segments.
// Fails for an empty pod ID, a malformed endpoint or another protocol.
Result<OpeningRequest> BuildOpeningRequest(std::string_view endpoint,
                                           std::string_view protocol,
                                           std::string_view pod_id, std::string_view shell);

// The keys that sign the opening request.
struct SigningKeys {
  std::string id;
  std::string secret;
  std::string token;  // empty when the keys are not temporary
};

// Adds the signature headers (date, nonce, method, version and, for
// temporary keys, the key id and token), then the edition's headers (which
// win over a header of the same name), then the authorization computed over
// all of them, the method GET, the path and the query. `date` and `nonce`
// are the values to send.
void SignOpeningRequest(OpeningRequest& request, const manager::HttpHeaders& edition,
                        const SigningKeys& keys, std::string_view date,
                        std::string_view nonce);

}  // namespace oxt::terminal
