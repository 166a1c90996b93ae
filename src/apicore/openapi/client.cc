#include "apicore/openapi/client.h"

#include <cctype>
#include <initializer_list>
#include <utility>

#include "apicore/model/validate.h"
#include "apicore/openapi/exchange.h"
#include "apicore/sign/crypto.h"
#include "apicore/sign/flatten.h"
#include "apicore/sign/signer.h"
#include "apicore/sign/time_text.h"
#include "base/clock.h"

namespace oxt::apicore::openapi {
namespace {

using detail::Request;
using detail::Response;
using detail::RuntimeSettings;

enum class Style { kRoaJson, kRoaForm, kRpc, kV3 };

constexpr json::WriteOptions kBodyJson{.indent = {}, .sort_keys = true,
                                       .escape_html = true};

Error ParameterMissing(std::string message) {
  SDKError e;
  e.Code = "ParameterMissing";
  e.Message = std::move(message);
  return detail::ServiceError(std::move(e));
}

// Later maps win; absent values are skipped.
sign::StringMap Merge(std::initializer_list<const sign::StringMap*> maps) {
  sign::StringMap out;
  for (const sign::StringMap* m : maps) {
    if (m == nullptr) continue;
    for (const auto& [k, v] : *m) {
      if (v) out.insert_or_assign(k, v);
    }
  }
  return out;
}

std::optional<sign::StringMap> ToSignMap(
    const std::optional<std::map<std::string, std::string>>& m) {
  if (!m) return std::nullopt;
  sign::StringMap out;
  for (const auto& [k, v] : *m) out.emplace(k, v);
  return out;
}

const sign::StringMap* Ptr(const std::optional<sign::StringMap>& m) {
  return m ? &*m : nullptr;
}

// Text form of a value read from an error body.
std::string TextOf(const json::Value* v) {
  if (v == nullptr || v->IsNull()) return std::string(detail::kAbsentValue);
  if (const std::string* s = v->IfString()) return *s;
  if (const std::string* n = v->IfNumberText()) return *n;
  if (const bool* b = v->IfBool()) return *b ? "true" : "false";
  return json::Write(*v, json::WriteOptions{.escape_html = false});
}

// The first of `keys` present in `m`.
const json::Value* FindAny(const json::Object& m,
                           std::initializer_list<std::string_view> keys) {
  for (std::string_view k : keys) {
    if (const json::Value* v = m.Find(k)) return v;
  }
  return nullptr;
}

// JSON text of a request body: texts as they are, anything else encoded
// with sorted keys and HTML escapes.
std::string BodyText(const json::Value& body) {
  if (const std::string* s = body.IfString()) return *s;
  return json::Write(body, kBodyJson);
}

json::Object HeadersValue(const Response& r) {
  json::Object headers;
  for (const auto& [k, v] : r.Headers) headers.Append(k, json::Value(v));
  return headers;
}

// Turns an answer with a status from 400 to 599 into a service error.
Error ErrorFromResponse(const Response& r, Style style) {
  std::optional<json::Value> parsed;
  const json::Value* value = nullptr;
  auto ct = r.Headers.find("content-type");
  if (style == Style::kV3 && ct != r.Headers.end() &&
      ct->second == "text/xml;charset=utf-8") {
    if (auto xml = detail::ParseXml(r.Body)) {
      if (const json::Value* e = xml->Find("Error")) parsed = *e;
    }
    if (parsed) value = &*parsed;
  } else if (!r.Body.empty()) {
    auto json_body = json::Parse(r.Body);
    if (!json_body) return json_body.error();
    parsed = std::move(*json_body);
    value = &*parsed;
  }
  if (value == nullptr || !value->IsObject()) return detail::NotAMapError(value);
  json::Object err = value->AsObject();
  err.Set("statusCode", json::Value(r.StatusCode));

  SDKError e;
  e.Code = TextOf(FindAny(err, {"Code", "code"}));
  const json::Value* request_id =
      style == Style::kRoaJson ? FindAny(err, {"RequestId", "requestId", "requestid"})
                               : FindAny(err, {"RequestId", "requestId"});
  e.Message = "code: " + std::to_string(r.StatusCode) + ", " +
              TextOf(FindAny(err, {"Message", "message"})) +
              " request id: " + TextOf(request_id);
  e.Description = TextOf(FindAny(err, {"Description", "description"}));
  if (const json::Value* d = err.Find("AccessDeniedDetail"); d && d->IsObject()) {
    e.AccessDeniedDetail = json::Write(*d, json::WriteOptions{.sort_keys = true,
                                                              .escape_html = false});
  }
  e.StatusCode = r.StatusCode;
  e.Data = json::Write(json::Value(std::move(err)),
                       json::WriteOptions{.sort_keys = true, .escape_html = false});
  return detail::ServiceError(std::move(e));
}

Result<ResultMap> HandleResponse(Response r, const std::string& body_type, Style style) {
  const bool roa = style == Style::kRoaJson || style == Style::kRoaForm;
  if (roa && r.StatusCode == 204) {
    ResultMap out;
    out.Append("headers", json::Value(HeadersValue(r)));
    return out;
  }
  if (r.StatusCode >= 400 && r.StatusCode < 600) {
    return Fail(ErrorFromResponse(r, style));
  }
  ResultMap out;
  out.Append("headers", json::Value(HeadersValue(r)));
  out.Append("statusCode", json::Value(r.StatusCode));
  if (body_type == "binary" || body_type == "byte" || body_type == "string") {
    out.Append("body", json::Value(std::move(r.Body)));
  } else if (body_type == "json" || body_type == "array") {
    std::optional<json::Value> body;
    if (!r.Body.empty()) {
      auto parsed = json::Parse(r.Body);
      if (!parsed) return Fail(std::move(parsed.error()));
      body = std::move(*parsed);
    }
    if (body_type == "json" && (!body || !body->IsObject())) {
      return Fail(detail::NotAMapError(body ? &*body : nullptr));
    }
    if (body) out.Append("body", std::move(*body));
  }
  return out;
}

}  // namespace

Result<void> Client::Init(const Config* config) {
  if (config == nullptr) return Fail(ParameterMissing("'config' can not be unset"));
  const Config& c = *config;
  if (c.AccessKeyId && !c.AccessKeyId->empty() && c.AccessKeySecret &&
      !c.AccessKeySecret->empty()) {
    const bool sts = c.SecurityToken && !c.SecurityToken->empty();
    credentials::Config cc;
    cc.SetAccessKeyId(*c.AccessKeyId).SetAccessKeySecret(*c.AccessKeySecret);
    cc.SetType(sts ? "sts" : "access_key");
    if (c.SecurityToken) cc.SetSecurityToken(*c.SecurityToken);
    auto made = credentials::NewCredential(cc);
    if (!made) return Fail(std::move(made.error()));
    Credential = std::shared_ptr<credentials::Credential>(std::move(*made));
  } else if (c.Credential) {
    Credential = c.Credential;
  }
  Endpoint = c.Endpoint;
  EndpointType = c.EndpointType;
  Network = c.Network;
  Suffix = c.Suffix;
  Protocol = c.Protocol;
  Method = c.Method;
  RegionId = c.RegionId;
  UserAgent = c.UserAgent;
  ReadTimeout = c.ReadTimeout;
  ConnectTimeout = c.ConnectTimeout;
  HttpProxy = c.HttpProxy;
  HttpsProxy = c.HttpsProxy;
  NoProxy = c.NoProxy;
  Socks5Proxy = c.Socks5Proxy;
  Socks5NetWork = c.Socks5NetWork;
  MaxIdleConns = c.MaxIdleConns;
  SignatureVersion = c.SignatureVersion;
  SignatureAlgorithm = c.SignatureAlgorithm;
  GlobalParameters = c.GlobalParameters;
  return {};
}

Result<void> Client::CheckConfig(const Config& config) const {
  if (EndpointRule.value_or("").empty() && config.Endpoint.value_or("").empty()) {
    return Fail(ParameterMissing("'config.endpoint' can not be empty"));
  }
  return {};
}

std::string Client::GetUserAgent() const {
  std::string agent = detail::DefaultUserAgent();
  if (UserAgent && !UserAgent->empty()) agent += " " + *UserAgent;
  return agent;
}

Result<std::string> Client::GetAccessKeyId() {
  if (!Credential) return std::string();
  return Credential->GetAccessKeyId();
}
Result<std::string> Client::GetAccessKeySecret() {
  if (!Credential) return std::string();
  return Credential->GetAccessKeySecret();
}
Result<std::string> Client::GetSecurityToken() {
  if (!Credential) return std::string();
  return Credential->GetSecurityToken();
}
std::string Client::GetBearerToken() {
  return Credential ? Credential->GetBearerToken() : std::string();
}
std::string Client::GetType() { return Credential ? Credential->GetType() : std::string(); }

std::optional<sign::StringMap> Client::GetRpcHeaders() {
  std::optional<sign::StringMap> out = std::move(Headers);
  Headers.reset();
  return out;
}

namespace {

// Runtime options first, then the client's settings, then the defaults.
RuntimeSettings Settings(const Client& c, const RuntimeOptions& r) {
  RuntimeSettings s;
  s.read_timeout = r.ReadTimeout.value_or(c.ReadTimeout.value_or(0));
  s.connect_timeout = r.ConnectTimeout.value_or(c.ConnectTimeout.value_or(0));
  s.http_proxy = r.HttpProxy.value_or(c.HttpProxy.value_or(""));
  s.https_proxy = r.HttpsProxy.value_or(c.HttpsProxy.value_or(""));
  s.no_proxy = r.NoProxy.value_or(c.NoProxy.value_or(""));
  s.socks5_proxy = r.Socks5Proxy.value_or(c.Socks5Proxy.value_or(""));
  s.socks5_network = r.Socks5NetWork.value_or(c.Socks5NetWork.value_or(""));
  s.max_idle_conns = r.MaxIdleConns.value_or(c.MaxIdleConns.value_or(0));
  s.retryable = r.Autoretry.value_or(false);
  s.max_attempts = r.MaxAttempts.value_or(3);
  s.backoff_policy = r.BackoffPolicy.value_or("no");
  s.backoff_period = r.BackoffPeriod.value_or(1);
  s.ignore_ssl = r.IgnoreSSL.value_or(false);
  return s;
}

// Runs `attempt` until it succeeds, fails for good or retries run out.
template <class F>
Result<ResultMap> WithRetries(const RuntimeSettings& s, F&& attempt) {
  Result<ResultMap> last = Fail("no attempt was made");
  for (int64_t retry = 0; detail::AllowRetry(s, retry); ++retry) {
    if (retry > 0) {
      const int64_t wait = detail::GetBackoffTime(s, retry);
      if (wait > 0) base::GetClock().Sleep(std::chrono::seconds(wait));
    }
    last = attempt(s);
    if (last || !detail::Retryable(last.error())) return last;
  }
  return last;
}

struct Keys {
  std::string id, secret, token;
};

Result<Keys> FetchKeys(Client& c) {
  Keys k;
  auto id = c.GetAccessKeyId();
  if (!id) return Fail(std::move(id.error()));
  auto secret = c.GetAccessKeySecret();
  if (!secret) return Fail(std::move(secret.error()));
  auto token = c.GetSecurityToken();
  if (!token) return Fail(std::move(token.error()));
  k.id = std::move(*id);
  k.secret = std::move(*secret);
  k.token = std::move(*token);
  return k;
}

}  // namespace

namespace {

std::string RequestProtocol(const Client& c, const std::string& declared) {
  return c.Protocol && !c.Protocol->empty() ? *c.Protocol : declared;
}

Result<ResultMap> RoaAttempt(Client& c, bool form, const std::string& action,
                             const std::string& version, const std::string& protocol,
                             const std::string& method, const std::string& auth_type,
                             const std::string& pathname, const std::string& body_type,
                             const OpenApiRequest& request, const RuntimeSettings& s) {
  Request req;
  req.Protocol = RequestProtocol(c, protocol);
  req.Method = method;
  req.Pathname = pathname;
  sign::StringMap base{
      {"date", sign::GetHttpDate()},
      {"host", c.Endpoint},
      {"accept", "application/json"},
      {"x-qrv-signature-nonce", sign::GetNonce()},
      {"x-qrv-signature-method", "HMAC-SHA1"},
      {"x-qrv-signature-version", "1.0"},
      {"x-qrv-version", version},
      {"x-qrv-action", action},
      {"user-agent", c.GetUserAgent()},
  };
  std::optional<sign::StringMap> global_headers;
  std::optional<sign::StringMap> global_queries;
  if (c.GlobalParameters) {
    global_headers = ToSignMap(c.GlobalParameters->Headers);
    global_queries = ToSignMap(c.GlobalParameters->Queries);
  }
  req.Headers = Merge({&base, Ptr(global_headers), Ptr(request.Headers)});
  if (request.Body) {
    if (form) {
      if (!request.Body->IsObject()) return Fail(detail::NotAMapError(&*request.Body));
      req.Body = sign::ToForm(*request.Body);
      req.Headers["content-type"] = "application/x-www-form-urlencoded";
    } else {
      req.Body = BodyText(*request.Body);
      req.Headers["content-type"] = "application/json; charset=utf-8";
    }
  }
  req.Query = Merge({Ptr(global_queries), Ptr(request.Query)});
  if (auth_type != "Anonymous") {
    auto keys = FetchKeys(c);
    if (!keys) return Fail(std::move(keys.error()));
    if (!keys->token.empty()) {
      req.Headers["x-qrv-accesskey-id"] = keys->id;
      req.Headers["x-qrv-security-token"] = keys->token;
    }
    const std::string to_sign = sign::GetStringToSign(
        sign::SignedRequest{req.Method, req.Pathname, req.Headers, req.Query});
    req.Headers["authorization"] =
        "qrv " + keys->id + ":" + sign::GetROASignature(to_sign, keys->secret);
  }
  auto resp = detail::DoExchange(req, s);
  if (!resp) return Fail(std::move(resp.error()));
  return HandleResponse(std::move(*resp), body_type,
                        form ? Style::kRoaForm : Style::kRoaJson);
}

}  // namespace

Result<ResultMap> Client::DoROARequest(const std::string& action,
                                       const std::string& version,
                                       const std::string& protocol,
                                       const std::string& method,
                                       const std::string& auth_type,
                                       const std::string& pathname,
                                       const std::string& body_type,
                                       const OpenApiRequest& request,
                                       const RuntimeOptions& runtime) {
  return WithRetries(Settings(*this, runtime), [&](const RuntimeSettings& s) {
    return RoaAttempt(*this, false, action, version, protocol, method, auth_type,
                      pathname, body_type, request, s);
  });
}

Result<ResultMap> Client::DoROARequestWithForm(
    const std::string& action, const std::string& version, const std::string& protocol,
    const std::string& method, const std::string& auth_type, const std::string& pathname,
    const std::string& body_type, const OpenApiRequest& request,
    const RuntimeOptions& runtime) {
  return WithRetries(Settings(*this, runtime), [&](const RuntimeSettings& s) {
    return RoaAttempt(*this, true, action, version, protocol, method, auth_type,
                      pathname, body_type, request, s);
  });
}

Result<ResultMap> Client::DoRPCRequest(const std::string& action,
                                       const std::string& version,
                                       const std::string& protocol,
                                       const std::string& method,
                                       const std::string& auth_type,
                                       const std::string& body_type,
                                       const OpenApiRequest& request,
                                       const RuntimeOptions& runtime) {
  return WithRetries(Settings(*this, runtime), [&](const RuntimeSettings& s)
                                                   -> Result<ResultMap> {
    Request req;
    req.Protocol = RequestProtocol(*this, protocol);
    req.Method = method;
    req.Pathname = "/";
    sign::StringMap base_query{
        {"Action", action},
        {"Format", "json"},
        {"Version", version},
        {"Timestamp", sign::GetTimestamp()},
        {"SignatureNonce", sign::GetNonce()},
    };
    std::optional<sign::StringMap> global_headers;
    std::optional<sign::StringMap> global_queries;
    if (GlobalParameters) {
      global_headers = ToSignMap(GlobalParameters->Headers);
      global_queries = ToSignMap(GlobalParameters->Queries);
    }
    req.Query = Merge({&base_query, Ptr(global_queries), Ptr(request.Query)});
    sign::StringMap base_headers{
        {"host", Endpoint},
        {"x-qrv-version", version},
        {"x-qrv-action", action},
        {"user-agent", GetUserAgent()},
    };
    const std::optional<sign::StringMap> once = GetRpcHeaders();
    req.Headers = Merge({&base_headers, Ptr(global_headers), Ptr(once)});
    sign::StringMap flat_body;
    if (request.Body) {
      if (!request.Body->IsObject()) return Fail(detail::NotAMapError(&*request.Body));
      flat_body = sign::Query(*request.Body);
      req.Body = sign::FormEncode(flat_body);
      req.Headers["content-type"] = "application/x-www-form-urlencoded";
    }
    if (auth_type != "Anonymous") {
      auto keys = FetchKeys(*this);
      if (!keys) return Fail(std::move(keys.error()));
      if (!keys->token.empty()) req.Query["SecurityToken"] = keys->token;
      req.Query["SignatureMethod"] = "HMAC-SHA1";
      req.Query["SignatureVersion"] = "1.0";
      req.Query["AccessKeyId"] = keys->id;
      const sign::StringMap signed_params = Merge({&req.Query, &flat_body});
      req.Query["Signature"] =
          sign::GetRPCSignature(signed_params, req.Method, keys->secret);
    }
    auto resp = detail::DoExchange(req, s);
    if (!resp) return Fail(std::move(resp.error()));
    return HandleResponse(std::move(*resp), body_type, Style::kRpc);
  });
}

Result<ResultMap> Client::DoRequest(const Params& params, const OpenApiRequest& request,
                                    const RuntimeOptions& runtime) {
  if (auto valid = model::Validate(params); !valid) return Fail(std::move(valid.error()));
  return WithRetries(Settings(*this, runtime), [&](const RuntimeSettings& s)
                                                   -> Result<ResultMap> {
    Request req;
    req.Protocol = RequestProtocol(*this, *params.Protocol);
    req.Method = *params.Method;
    req.Pathname = *params.Pathname;
    sign::StringMap base{
        {"host", Endpoint},
        {"x-qrv-version", params.Version},
        {"x-qrv-action", params.Action},
        {"user-agent", GetUserAgent()},
        {"x-qrv-date", sign::GetTimestamp()},
        {"x-qrv-signature-nonce", sign::GetNonce()},
        {"accept", "application/json"},
    };
    std::optional<sign::StringMap> global_headers;
    std::optional<sign::StringMap> global_queries;
    if (GlobalParameters) {
      global_headers = ToSignMap(GlobalParameters->Headers);
      global_queries = ToSignMap(GlobalParameters->Queries);
    }
    std::optional<sign::StringMap> once;
    if (params.Style == "RPC") once = GetRpcHeaders();
    req.Headers = Merge({&base, Ptr(global_headers), Ptr(request.Headers), Ptr(once)});
    req.Query = Merge({Ptr(global_queries), Ptr(request.Query)});
    const std::string algorithm =
        SignatureAlgorithm ? *SignatureAlgorithm : std::string(sign::kHmacSha256);
    if (request.Stream) {
      req.Body = *request.Stream;
      req.Headers["content-type"] = "application/octet-stream";
    } else if (request.Body) {
      if (params.ReqBodyType == "json") {
        req.Body = BodyText(*request.Body);
        req.Headers["content-type"] = "application/json; charset=utf-8";
      } else {
        if (!request.Body->IsObject()) return Fail(detail::NotAMapError(&*request.Body));
        req.Body = sign::ToForm(*request.Body);
        req.Headers["content-type"] = "application/x-www-form-urlencoded";
      }
    }
    const std::string payload_hash =
        sign::HexEncode(sign::Hash(req.Body.value_or(""), algorithm));
    req.Headers["x-qrv-content-sha256"] = payload_hash;
    if (params.AuthType != "Anonymous") {
      if (GetType() == "bearer") {
        req.Headers["x-qrv-bearer-token"] = GetBearerToken();
      } else {
        auto keys = FetchKeys(*this);
        if (!keys) return Fail(std::move(keys.error()));
        if (!keys->token.empty()) {
          req.Headers["x-qrv-accesskey-id"] = keys->id;
          req.Headers["x-qrv-security-token"] = keys->token;
        }
        req.Headers["Authorization"] = sign::GetAuthorization(
            sign::SignedRequest{req.Method, req.Pathname, req.Headers, req.Query},
            algorithm, payload_hash, keys->id, keys->secret);
      }
    }
    auto resp = detail::DoExchange(req, s);
    if (!resp) return Fail(std::move(resp.error()));
    return HandleResponse(std::move(*resp), *params.BodyType, Style::kV3);
  });
}

Result<ResultMap> Client::Execute(const Params& params, const OpenApiRequest& request,
                                  const RuntimeOptions& runtime) {
  if (auto valid = model::Validate(params); !valid) return Fail(std::move(valid.error()));
  if (!Spi) return Fail("no gateway is configured for this client");
  return WithRetries(Settings(*this, runtime), [&](const RuntimeSettings& s)
                                                   -> Result<ResultMap> {
    InterceptorContext ctx;
    std::optional<sign::StringMap> global_headers;
    std::optional<sign::StringMap> global_queries;
    if (GlobalParameters) {
      global_headers = ToSignMap(GlobalParameters->Headers);
      global_queries = ToSignMap(GlobalParameters->Queries);
    }
    const std::optional<sign::StringMap> once = GetRpcHeaders();
    InterceptorContextRequest& r = ctx.Request;
    r.Headers = Merge({Ptr(global_headers), Ptr(request.Headers), Ptr(once)});
    r.Query = Merge({Ptr(global_queries), Ptr(request.Query)});
    r.Body = request.Body;
    r.Stream = request.Stream;
    r.HostMap = request.HostMap;
    r.Pathname = params.Pathname;
    r.ProductId = ProductId;
    r.Action = params.Action;
    r.Version = params.Version;
    r.Protocol = Protocol && !Protocol->empty() ? Protocol : params.Protocol;
    r.Method = Method && !Method->empty() ? Method : params.Method;
    r.AuthType = params.AuthType;
    r.BodyType = params.BodyType;
    r.ReqBodyType = params.ReqBodyType;
    r.Style = params.Style;
    r.Credential = Credential;
    r.SignatureVersion = SignatureVersion;
    r.SignatureAlgorithm = SignatureAlgorithm;
    r.UserAgent = GetUserAgent();
    InterceptorContextConfiguration& conf = ctx.Configuration;
    conf.RegionId = RegionId;
    conf.Endpoint = request.EndpointOverride ? request.EndpointOverride : Endpoint;
    conf.EndpointRule = EndpointRule;
    conf.EndpointMap = EndpointMap;
    conf.EndpointType = EndpointType;
    conf.Network = Network;
    conf.Suffix = Suffix;

    AttributeMap attributes;
    if (auto st = Spi->ModifyConfiguration(ctx, attributes); !st) return Fail(st.error());
    if (auto st = Spi->ModifyRequest(ctx, attributes); !st) return Fail(st.error());
    Request req;
    req.Protocol = r.Protocol.value_or("");
    req.Method = r.Method.value_or("GET");
    req.Pathname = r.Pathname.value_or("");
    if (r.Headers) req.Headers = *r.Headers;
    if (r.Query) req.Query = *r.Query;
    req.Body = r.Stream;
    auto resp = detail::DoExchange(req, s);
    if (!resp) return Fail(std::move(resp.error()));
    ctx.Response.StatusCode = resp->StatusCode;
    ctx.Response.Headers = resp->Headers;
    ctx.Response.Body = std::move(resp->Body);
    if (auto st = Spi->ModifyResponse(ctx, attributes); !st) return Fail(st.error());
    ResultMap out;
    json::Object headers;
    for (const auto& [k, v] : *ctx.Response.Headers) headers.Append(k, json::Value(v));
    out.Append("headers", json::Value(std::move(headers)));
    out.Append("statusCode", json::Value(*ctx.Response.StatusCode));
    if (ctx.Response.DeserializedBody) out.Append("body", *ctx.Response.DeserializedBody);
    return out;
  });
}

Result<ResultMap> Client::CallApi(const Params* params, const OpenApiRequest& request,
                                  const RuntimeOptions& runtime) {
  if (params == nullptr) return Fail(ParameterMissing("'params' can not be unset"));
  if (SignatureAlgorithm.value_or("") != "v2") return DoRequest(*params, request, runtime);
  const std::string& action = params->Action.value_or("");
  const std::string& version = params->Version.value_or("");
  const std::string& protocol = params->Protocol.value_or("");
  const std::string& method = params->Method.value_or("");
  const std::string& auth_type = params->AuthType.value_or("");
  const std::string& pathname = params->Pathname.value_or("");
  const std::string& body_type = params->BodyType.value_or("");
  if (params->Style == "ROA" && params->ReqBodyType == "json") {
    return DoROARequest(action, version, protocol, method, auth_type, pathname,
                        body_type, request, runtime);
  }
  if (params->Style == "ROA") {
    return DoROARequestWithForm(action, version, protocol, method, auth_type, pathname,
                                body_type, request, runtime);
  }
  return DoRPCRequest(action, version, protocol, method, auth_type, body_type, request,
                      runtime);
}

}  // namespace oxt::apicore::openapi
