#pragma once

// What a service client hands to the OpenAPI client: the client
// configuration, the description of one operation and the data of one call.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apicore/json/value.h"
#include "apicore/model/record.h"
#include "apicore/sign/encode.h"
#include "credentials/credential.h"

namespace oxt::apicore::openapi {

using namespace oxt::apicore::model::types;

// Headers and queries added to every call of a client.
struct GlobalParameters {
#define OXT_FIELDS(X)                       \
  X(Headers, StringMap, Key("headers"))     \
  X(Queries, StringMap, Key("queries"))
  OXT_RECORD(GlobalParameters, OXT_FIELDS);
#undef OXT_FIELDS
};

// The configuration a caller fills before Client::Init. No field has a
// default. The text form leaves out the access key secret and the security
// token: they are kept outside the field list so that no generic walker
// (text form, map conversion) ever sees them.
struct Config {
#define OXT_FIELDS(X)                                              \
  X(AccessKeyId, std::string, Key("accessKeyId"))                  \
  X(Protocol, std::string, Key("protocol"))                        \
  X(Method, std::string, Key("method"))                            \
  X(RegionId, std::string, Key("regionId"))                        \
  X(ReadTimeout, std::int64_t, Key("readTimeout"))                 \
  X(ConnectTimeout, std::int64_t, Key("connectTimeout"))           \
  X(HttpProxy, std::string, Key("httpProxy"))                      \
  X(HttpsProxy, std::string, Key("httpsProxy"))                    \
  X(Endpoint, std::string, Key("endpoint"))                        \
  X(NoProxy, std::string, Key("noProxy"))                          \
  X(MaxIdleConns, std::int64_t, Key("maxIdleConns"))               \
  X(Network, std::string, Key("network"))                          \
  X(UserAgent, std::string, Key("userAgent"))                      \
  X(Suffix, std::string, Key("suffix"))                            \
  X(Socks5Proxy, std::string, Key("socks5Proxy"))                  \
  X(Socks5NetWork, std::string, Key("socks5NetWork"))              \
  X(EndpointType, std::string, Key("endpointType"))                \
  X(OpenPlatformEndpoint, std::string, Key("openPlatformEndpoint")) \
  X(Type, std::string, Key("type"))                                \
  X(SignatureVersion, std::string, Key("signatureVersion"))        \
  X(SignatureAlgorithm, std::string, Key("signatureAlgorithm"))    \
  X(GlobalParameters, ::oxt::apicore::openapi::GlobalParameters,   \
    Key("globalParameters"))
  OXT_RECORD(Config, OXT_FIELDS);
#undef OXT_FIELDS

  std::optional<std::string> AccessKeySecret;
  std::optional<std::string> SecurityToken;
  // Used when no access key pair is given.
  std::shared_ptr<credentials::Credential> Credential;

  Config& SetAccessKeySecret(std::string v) {
    AccessKeySecret = std::move(v);
    return *this;
  }
  Config& SetSecurityToken(std::string v) {
    SecurityToken = std::move(v);
    return *this;
  }
  Config& SetCredential(std::shared_ptr<credentials::Credential> v) {
    Credential = std::move(v);
    return *this;
  }
};

// One operation. The fields marked Require are checked on the V3 and
// gateway paths.
struct Params {
#define OXT_FIELDS(X)                                       \
  X(Action, std::string, Key("action"), Require())          \
  X(Version, std::string, Key("version"), Require())        \
  X(Protocol, std::string, Key("protocol"), Require())      \
  X(Pathname, std::string, Key("pathname"), Require())      \
  X(Method, std::string, Key("method"), Require())          \
  X(AuthType, std::string, Key("authType"), Require())      \
  X(BodyType, std::string, Key("bodyType"), Require())      \
  X(ReqBodyType, std::string, Key("reqBodyType"), Require()) \
  X(Style, std::string, Key("style"))
  OXT_RECORD(Params, OXT_FIELDS);
#undef OXT_FIELDS
};

// Reads the JSON text of a successful answer into a typed result of its own
// (the typed client layer, which knows the response record). When it
// declines, the text is parsed into the result map's "body" as usual.
class BodyReader {
 public:
  // True when the text was read.
  virtual bool Read(std::string_view text) = 0;

 protected:
  ~BodyReader() = default;
};

// One call's data. Query values are already flattened.
struct OpenApiRequest {
  std::optional<sign::StringMap> Headers;
  std::optional<sign::StringMap> Query;
  std::optional<json::Value> Body;
  std::optional<std::string> Stream;  // raw body bytes (V3 and gateway only)
  std::optional<sign::StringMap> HostMap;
  std::optional<std::string> EndpointOverride;
  // When set, a successful JSON answer's body is offered to it first; a body
  // it reads is left out of the result map.
  BodyReader* Reader = nullptr;

  OpenApiRequest& SetHeaders(sign::StringMap v) {
    Headers = std::move(v);
    return *this;
  }
  OpenApiRequest& SetQuery(sign::StringMap v) {
    Query = std::move(v);
    return *this;
  }
  OpenApiRequest& SetBody(json::Value v) {
    Body = std::move(v);
    return *this;
  }
  OpenApiRequest& SetStream(std::string v) {
    Stream = std::move(v);
    return *this;
  }
  OpenApiRequest& SetHostMap(sign::StringMap v) {
    HostMap = std::move(v);
    return *this;
  }
  OpenApiRequest& SetEndpointOverride(std::string v) {
    EndpointOverride = std::move(v);
    return *this;
  }
};

}  // namespace oxt::apicore::openapi
