#pragma once

// The pluggable gateway behind Client::Execute: instead of signing, the
// client hands an interceptor context to the gateway, which rewrites the
// configuration and the request, and decodes the response.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "apicore/json/value.h"
#include "apicore/sign/encode.h"
#include "base/error.h"
#include "credentials/credential.h"

namespace oxt::apicore::openapi {

struct InterceptorContextRequest {
  std::optional<sign::StringMap> Headers;
  std::optional<sign::StringMap> Query;
  std::optional<json::Value> Body;
  std::optional<std::string> Stream;  // the bytes sent as the body
  std::optional<sign::StringMap> HostMap;
  std::optional<std::string> Pathname, ProductId, Action, Version, Protocol,
      Method, AuthType, BodyType, ReqBodyType, Style;
  std::shared_ptr<credentials::Credential> Credential;
  std::optional<std::string> SignatureVersion, SignatureAlgorithm, UserAgent;
};

struct InterceptorContextConfiguration {
  std::optional<std::string> RegionId, Endpoint, EndpointRule;
  std::optional<std::map<std::string, std::string>> EndpointMap;
  std::optional<std::string> EndpointType, Network, Suffix;
};

struct InterceptorContextResponse {
  std::optional<int64_t> StatusCode;
  std::optional<std::map<std::string, std::string>> Headers;
  std::optional<std::string> Body;
  std::optional<json::Value> DeserializedBody;
};

struct InterceptorContext {
  InterceptorContextRequest Request;
  InterceptorContextConfiguration Configuration;
  InterceptorContextResponse Response;
};

// Scratch space shared by the gateway steps of one call.
struct AttributeMap {
  std::map<std::string, json::Value> Attributes;
  sign::StringMap Key;
};

// A gateway. Execute calls the three steps in this order.
class ClientInterface {
 public:
  virtual ~ClientInterface() = default;
  virtual Result<void> ModifyConfiguration(InterceptorContext& context,
                                           AttributeMap& attributes) = 0;
  virtual Result<void> ModifyRequest(InterceptorContext& context,
                                     AttributeMap& attributes) = 0;
  virtual Result<void> ModifyResponse(InterceptorContext& context,
                                      AttributeMap& attributes) = 0;
};

}  // namespace oxt::apicore::openapi
