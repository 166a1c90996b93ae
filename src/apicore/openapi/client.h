#pragma once

// The OpenAPI client: the common base of every service client. A service
// client describes each operation by Params plus an OpenApiRequest and calls
// CallApi; the client builds the request of the operation's call style,
// adds the protocol headers, authenticates it with the configured
// credential, sends it inside the retry loop, turns HTTP error answers into
// service errors and decodes the body into a result map.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "apicore/json/value.h"
#include "apicore/openapi/gateway.h"
#include "apicore/openapi/models.h"
#include "apicore/runtime/runtime_options.h"
#include "apicore/sign/encode.h"
#include "base/error.h"
#include "credentials/credential.h"

namespace oxt::apicore::openapi {

// What every call style returns on success: "headers" (lower-case names,
// first value), "statusCode" (integer) and "body" (decoded per body type).
using ResultMap = json::Object;

class Client {
 public:
  Client() = default;
  virtual ~Client() = default;

  // Fills the client from `config`; an absent config fails.
  Result<void> Init(const Config* config);
  Result<void> Init(const Config& config) { return Init(&config); }

  // Fails when neither an endpoint rule nor an endpoint is known.
  Result<void> CheckConfig(const Config& config) const;

  // The entry point of generated operations: picks the call style from the
  // signature algorithm, the style and the request body type.
  Result<ResultMap> CallApi(const Params* params, const OpenApiRequest& request,
                            const RuntimeOptions& runtime);

  // ROA with a JSON body, ROA with a form body, RPC, V3, and the gateway.
  Result<ResultMap> DoROARequest(const std::string& action, const std::string& version,
                                 const std::string& protocol, const std::string& method,
                                 const std::string& auth_type, const std::string& pathname,
                                 const std::string& body_type,
                                 const OpenApiRequest& request,
                                 const RuntimeOptions& runtime);
  Result<ResultMap> DoROARequestWithForm(
      const std::string& action, const std::string& version,
      const std::string& protocol, const std::string& method,
      const std::string& auth_type, const std::string& pathname,
      const std::string& body_type, const OpenApiRequest& request,
      const RuntimeOptions& runtime);
  Result<ResultMap> DoRPCRequest(const std::string& action, const std::string& version,
                                 const std::string& protocol, const std::string& method,
                                 const std::string& auth_type,
                                 const std::string& body_type,
                                 const OpenApiRequest& request,
                                 const RuntimeOptions& runtime);
  Result<ResultMap> DoRequest(const Params& params, const OpenApiRequest& request,
                              const RuntimeOptions& runtime);
  Result<ResultMap> Execute(const Params& params, const OpenApiRequest& request,
                            const RuntimeOptions& runtime);

  // The default user agent, plus a space and the configured one.
  std::string GetUserAgent() const;

  // Empty texts when no credential is configured; else the credential's
  // answer (and its error).
  Result<std::string> GetAccessKeyId();
  Result<std::string> GetAccessKeySecret();
  Result<std::string> GetSecurityToken();
  std::string GetBearerToken();
  std::string GetType();

  // One-shot extra headers for the next RPC-style, V3 RPC-style or gateway
  // call; reading them clears them.
  void SetRpcHeaders(sign::StringMap headers) { Headers = std::move(headers); }
  std::optional<sign::StringMap> GetRpcHeaders();

  // Client state; service clients set EndpointRule, EndpointMap,
  // SignatureAlgorithm and the resolved Endpoint after Init.
  std::optional<std::string> Endpoint;
  std::optional<std::string> RegionId;
  std::optional<std::string> Protocol;
  std::optional<std::string> Method;
  std::optional<std::string> UserAgent;
  std::optional<std::string> EndpointRule;
  std::optional<std::map<std::string, std::string>> EndpointMap;
  std::optional<std::string> Suffix;
  std::optional<int64_t> ReadTimeout;
  std::optional<int64_t> ConnectTimeout;
  std::optional<std::string> HttpProxy;
  std::optional<std::string> HttpsProxy;
  std::optional<std::string> Socks5Proxy;
  std::optional<std::string> Socks5NetWork;
  std::optional<std::string> NoProxy;
  std::optional<std::string> Network;
  std::optional<std::string> ProductId;
  std::optional<int64_t> MaxIdleConns;
  std::optional<std::string> EndpointType;
  std::optional<std::string> OpenPlatformEndpoint;
  std::shared_ptr<credentials::Credential> Credential;
  std::optional<std::string> SignatureVersion;
  std::optional<std::string> SignatureAlgorithm;
  std::optional<sign::StringMap> Headers;
  std::shared_ptr<ClientInterface> Spi;
  std::optional<openapi::GlobalParameters> GlobalParameters;
};

// The default when the value is unset, else the value.
template <class T>
const T& DefaultAny(const std::optional<T>& value, const T& fallback) {
  return value ? *value : fallback;
}

}  // namespace oxt::apicore::openapi
