/*
 * Sends one API call in one of four ways: ROA with a JSON or form body, RPC with a signed query,
 * V3 with a signed header set, or through the client's Spi hooks. Each public call first builds
 * one runtime settings map from its options and the client's fields, then WithRetries runs a
 * per-style attempt until it stops. An attempt builds a fresh Request, signs it unless the auth
 * type is exactly "Anonymous", and sends it; Send and HandleResponse turn statuses 400 to 599 into
 * service errors and otherwise shape a map of headers, statusCode and body. Init must run first to
 * set the Credential, which every signed attempt reads again. The client's Headers member is taken
 * once by GetRpcHeaders and then cleared.
 */
#include "apicore/openapi/client.h"

#include <initializer_list>
#include <utility>

#include "apicore/model/validate.h"
#include "apicore/runtime/merge.h"
#include "apicore/runtime/runtime.h"
#include "apicore/runtime/sdk_error_util.h"
#include "apicore/runtime/utility.h"
#include "apicore/sign/crypto.h"
#include "apicore/sign/flatten.h"
#include "apicore/sign/signer.h"
#include "apicore/sign/time_text.h"
#include "base/openssl/openssl_library.h"

namespace oxt::apicore::openapi {
namespace {

// Picks how an error body is read and which request-id spellings count; the two ROA styles also
// get the 204 shortcut in HandleResponse.
enum class Style { kRoaJson, kRoaForm, kRpc, kV3 };

// Content types are set on the request after the header merge, so they replace any value a caller
// gave for that key.
constexpr std::string_view kJsonContent = "application/json; charset=utf-8";
constexpr std::string_view kFormContent = "application/x-www-form-urlencoded";

// Wraps `message` in an SDK error with the code "ParameterMissing" and no other fields.
Error ParameterMissing(std::string message) {
  json::Object fields;
  fields.Append("code", json::Value("ParameterMissing"));
  fields.Append("message", json::Value(std::move(message)));
  return ToError(NewSDKError(fields));
}

// The text form of the first of `keys` present in `m`; the absent-value
// text when none is.
std::string FieldText(const json::Object& m, std::initializer_list<std::string_view> keys) {
  // Keys are tried in order, so with both "RequestId" and "requestId" present the first spelling
  // wins.
  for (std::string_view k : keys) {
    if (const json::Value* v = m.Find(k)) return TextOf(*v);
  }
  return TextOf(json::Value());
}

// Headers whose value pointer is empty are left out rather than written as null.
json::Object HeadersValue(const StringPtrMap& headers) {
  json::Object out;
  for (const auto& [k, v] : headers) {
    if (v) out.Append(k, json::Value(*v));
  }
  return out;
}

// The error body of a failed answer as a map. V3 answers declared
// "text/xml;charset=utf-8" are read from their XML "Error" element; every
// other body is read as JSON.
Result<json::Object> ReadErrorBody(Response& r, Style style) {
  // The lookup uses the exact lowercase key "content-type".
  const auto ct = r.Headers.find("content-type");
  // Only the exact text "text/xml;charset=utf-8", with no space, selects XML; a V3 answer sent as
  // "text/xml; charset=utf-8" is read as JSON.
  if (style == Style::kV3 && ct != r.Headers.end() && ct->second == "text/xml;charset=utf-8") {
    auto text = ReadAsString(r.Body.get());
    if (!text) return Fail(std::move(text.error()));
    json::Value error;
    // If the text does not parse as XML or has no "Error" element, `error` stays a default value
    // and AssertAsMap decides what that gives.
    if (auto xml = ParseXml(*text)) {
      if (json::Value* e = xml->Find("Error")) error = std::move(*e);
    }
    return AssertAsMap(std::move(error));
  }
  auto body = ReadAsJSON(r.Body.get());
  if (!body) return Fail(std::move(body.error()));
  return AssertAsMap(std::move(*body));
}

// Turns an answer with a status from 400 to 599 into a service error whose
// message reads "code: <status>, <message> request id: <id>".
Error ErrorFromResponse(Response& r, int64_t status, Style style) {
  auto body = ReadErrorBody(r, style);
  // A failure of ReadErrorBody here is a body read or shape failure, not the service's own error.
  if (!body) {
    // An answer that is not a service error (a proxy's HTML page, say)
    // still fails with its status, and the reason it could not be read.
    json::Object err;
    // The status is still carried under "data" so callers can branch on it the same way as for a
    // parsed error.
    err.Set("statusCode", json::Value(status));
    json::Object fields;
    // With no body there is no request id, so the absent-value text stands in its place.
    fields.Append("message", json::Value("code: " + std::to_string(status) + ", " +
                                         body.error().text +
                                         " request id: " + TextOf(json::Value())));
    fields.Append("data", json::Value(std::move(err)));
    return ToError(NewSDKError(fields));
  }
  json::Object err = std::move(*body);
  // The HTTP status is set into the body map itself, so the "data" map below holds the service
  // fields and statusCode together.
  err.Set("statusCode", json::Value(status));

  // Only the ROA JSON style also accepts the all-lowercase "requestid"; under RPC a body holding
  // only {"requestid":"r1"} yields the absent-value text.
  const std::string request_id =
      style == Style::kRoaJson ? FieldText(err, {"RequestId", "requestId", "requestid"})
                               : FieldText(err, {"RequestId", "requestId"});
  json::Object fields;
  fields.Append("code", json::Value(FieldText(err, {"Code", "code"})));
  fields.Append("message", json::Value("code: " + std::to_string(status) + ", " +
                                       FieldText(err, {"Message", "message"}) +
                                       " request id: " + request_id));
  fields.Append("description", json::Value(FieldText(err, {"Description", "description"})));
  // Copied only when the body has this exact key; other spellings are kept under "data" only.
  if (const json::Value* detail = err.Find("AccessDeniedDetail")) {
    fields.Append("accessDeniedDetail", *detail);
  }
  // `err` is moved here, so this must stay the last use of it.
  fields.Append("data", json::Value(std::move(err)));
  return ToError(NewSDKError(fields));
}

Result<ResultMap> HandleResponse(Response r, const std::string& body_type, Style style,
                                 BodyReader* reader) {
  // A missing status becomes 0, which is neither 204 nor in 400 to 599, so it is handled as a
  // normal answer.
  const int64_t status = r.StatusCode.value_or(0);
  const bool roa = style == Style::kRoaJson || style == Style::kRoaForm;
  // A ROA 204 closes the body unread and returns headers only, with no statusCode member.
  if (roa && status == 204) {
    if (r.Body) r.Body->Close();
    ResultMap out;
    out.Append("headers", json::Value(HeadersValue(r.Headers)));
    return out;
  }
  // Both ends count: 400 and 599 fail, 399 and 600 are shaped as normal answers.
  if (status >= 400 && status < 600) return Fail(ErrorFromResponse(r, status, style));

  ResultMap out;
  out.Append("headers", json::Value(HeadersValue(r.Headers)));
  out.Append("statusCode", json::Value(status));
  // These three body types all return the raw body text under "body".
  if (body_type == "binary" || body_type == "byte" || body_type == "string") {
    auto text = ReadAsString(r.Body.get());
    if (!text) return Fail(std::move(text.error()));
    out.Append("body", json::Value(std::move(*text)));
  } else if (body_type == "json" || body_type == "array") {
    auto text = ReadAll(r.Body.get());
    if (!text) return Fail(std::move(text.error()));
    // When the reader takes the text (Read returns true), the result has headers and statusCode
    // but no body; when Read returns false the text is parsed as usual.
    if (reader != nullptr && body_type == "json" && reader->Read(*text)) return out;
    auto body = ParseJSON(std::move(*text));
    if (!body) return Fail(std::move(body.error()));
    // "json" must be an object, while "array" accepts any JSON value.
    if (body_type == "json" && !body->IsObject()) return Fail(NotAMapError(*body));
    // A JSON null leaves "body" out of the result rather than storing null.
    if (!body->IsNull()) out.Append("body", std::move(*body));
  } else if (r.Body) {
    r.Body->Close();  // no body wanted: left unread
  }
  return out;
}

// An absent map stays absent, so Merge can tell a missing global map from an empty one.
std::optional<StringPtrMap> ToStringPtrMap(
    const std::optional<std::map<std::string, std::string>>& m) {
  if (!m) return std::nullopt;
  return StringPtrMap(m->begin(), m->end());
}

// The client's global headers and queries; an empty text counts as given.
struct Globals {
  std::optional<StringPtrMap> headers;
  std::optional<StringPtrMap> queries;
};

// Without GlobalParameters, both maps are absent.
Globals GlobalsOf(const Client& c) {
  if (!c.GlobalParameters) return {};
  return {ToStringPtrMap(c.GlobalParameters->Headers),
          ToStringPtrMap(c.GlobalParameters->Queries)};
}

// The client's protocol wins over the declared one unless it is empty; with client "" and declared
// "HTTPS" the result is "HTTPS".
std::string RequestProtocol(const Client& c, const std::string& declared) {
  return c.Protocol && !c.Protocol->empty() ? *c.Protocol : declared;
}

// The JSON text of a request body.
std::string JsonBody(const json::Value& body) { return ToJSONString(body); }

// The form text of a request body, which must be a map.
Result<std::string> FormBody(const json::Value& body) {
  // Form bodies must be maps; any other JSON value fails before anything is sent.
  if (!body.IsObject()) return Fail(NotAMapError(body));
  return sign::ToForm(body);
}

// One attempt's request before it goes out; the body is kept as text so
// that signatures can cover it.
struct Outgoing {
  Request request;
  std::optional<std::string> body;
};

Result<ResultMap> Send(Outgoing out, const json::Object& runtime,
                       const std::string& body_type, Style style, BodyReader* reader) {
  // The text becomes a reader only here, after the attempt has finished signing over it.
  if (out.body) out.request.Body = ToReader(std::move(*out.body));
  auto resp = DoRequest(std::move(out.request), runtime);
  if (!resp) return Fail(std::move(resp.error()));
  return HandleResponse(std::move(*resp), body_type, style, reader);
}

}  // namespace

// A full key pair builds a new credential whose type is "sts" when the token is non-empty and
// "access_key" otherwise; without a pair, the Config's own credential is shared. With neither, the
// Credential member keeps whatever it held before.
Result<void> Client::Init(const Config* config) {
  if (config == nullptr) return Fail(ParameterMissing("'config' can not be unset"));
  const Config& c = *config;
  if (c.AccessKeyId && !c.AccessKeyId->empty() && c.AccessKeySecret &&
      !c.AccessKeySecret->empty()) {
    const bool sts = c.SecurityToken && !c.SecurityToken->empty();
    credentials::Config cc;
    cc.SetAccessKeyId(*c.AccessKeyId).SetAccessKeySecret(*c.AccessKeySecret);
    cc.SetType(sts ? "sts" : "access_key");
    // A token that is present but empty is still passed on, although the type was set to
    // "access_key".
    if (c.SecurityToken) cc.SetSecurityToken(*c.SecurityToken);
    auto made = credentials::NewCredential(cc);
    if (!made) return Fail(std::move(made.error()));
    Credential = std::shared_ptr<credentials::Credential>(std::move(*made));
  } else if (c.Credential) {
    Credential = c.Credential;
  }
  // The remaining settings are copied as given, empty or absent values included.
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
  // Fails only when neither an endpoint rule nor the config's endpoint has a non-empty text;
  // either one alone is enough.
  if (EndpointRule.value_or("").empty() && config.Endpoint.value_or("").empty()) {
    return Fail(ParameterMissing("'config.endpoint' can not be empty"));
  }
  return {};
}

std::string Client::GetUserAgent() const {
  std::string agent = DefaultUserAgent();
  // An empty user agent adds nothing, so no trailing space is left.
  if (UserAgent && !UserAgent->empty()) agent += " " + *UserAgent;
  return agent;
}

Result<std::string> Client::GetAccessKeyId() {
  // Without a credential these getters return empty texts instead of failing, so signing goes
  // ahead with an empty key id and secret.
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
  // One-shot: the first call returns the stored headers and the reset makes every later call
  // return nothing. The reset is needed because a moved-from optional still holds a value.
  std::optional<sign::StringMap> out = std::move(Headers);
  Headers.reset();
  return out;
}

namespace {

// The runtime settings map of one call: each value from the runtime options
// when set there, else (time limits, proxies, idle limit) from the client,
// else the default.
json::Object RuntimeSettings(const Client& c, const RuntimeOptions& r) {
  // Example: ReadTimeout unset in the options but 5000 on the client gives 5000; unset in both
  // gives 0. Retry, backoff and ignoreSSL come only from the options, defaulting to not retryable,
  // 3 attempts, policy "no" and period 1.
  json::Object m;
  m.Append("readTimeout", json::Value(r.ReadTimeout.value_or(c.ReadTimeout.value_or(0))));
  m.Append("connectTimeout",
           json::Value(r.ConnectTimeout.value_or(c.ConnectTimeout.value_or(0))));
  m.Append("httpProxy", json::Value(r.HttpProxy.value_or(c.HttpProxy.value_or(""))));
  m.Append("httpsProxy", json::Value(r.HttpsProxy.value_or(c.HttpsProxy.value_or(""))));
  m.Append("noProxy", json::Value(r.NoProxy.value_or(c.NoProxy.value_or(""))));
  m.Append("socks5Proxy", json::Value(r.Socks5Proxy.value_or(c.Socks5Proxy.value_or(""))));
  m.Append("socks5NetWork",
           json::Value(r.Socks5NetWork.value_or(c.Socks5NetWork.value_or(""))));
  m.Append("maxIdleConns", json::Value(r.MaxIdleConns.value_or(c.MaxIdleConns.value_or(0))));
  json::Object retry;
  retry.Append("retryable", json::Value(r.Autoretry.value_or(false)));
  retry.Append("maxAttempts", json::Value(r.MaxAttempts.value_or(3)));
  m.Append("retry", json::Value(std::move(retry)));
  json::Object backoff;
  backoff.Append("policy", json::Value(r.BackoffPolicy.value_or("no")));
  backoff.Append("period", json::Value(r.BackoffPeriod.value_or(1)));
  m.Append("backoff", json::Value(std::move(backoff)));
  m.Append("ignoreSSL", json::Value(r.IgnoreSSL.value_or(false)));
  return m;
}

// Runs `attempt` until it succeeds, fails for good or retries run out; the
// last attempt's outcome is returned.
template <class F>
Result<ResultMap> WithRetries(const json::Object& runtime, F&& attempt) {
  // Signing needs OpenSSL: a failure to load it is reported as itself
  // rather than as the service refusing an unsigned request.
  if (auto loaded = base::LoadLibCrypto(); !loaded) return std::unexpected(loaded.error());
  // This failure is returned only when AllowRetry refuses even the first attempt, retry 0.
  Result<ResultMap> last = Fail("no attempt was made");
  for (int64_t retry = 0; AllowRetry(runtime.Find("retry"), retry); ++retry) {
    if (retry > 0) {
      // The backoff wait comes only before the second and later attempts, never before the first.
      const int64_t wait = GetBackoffTime(runtime.Find("backoff"), retry);
      if (wait > 0) Sleep(wait);
    }
    // Each attempt rebuilds its request, so dates, timestamps, nonces and signatures are new on
    // every try.
    last = attempt(runtime);
    if (last || !Retryable(&last.error())) return last;
  }
  return last;
}

struct Keys {
  std::string id, secret, token;
};

Result<Keys> FetchKeys(Client& c) {
  // All three values are fetched for each attempt; the first failing getter's error is returned
  // and the rest are not called.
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

// Temporary keys travel with the key id beside the signature (ROA and V3).
void AddTokenHeaders(StringPtrMap& headers, const Keys& keys) {
  // An empty token adds neither header, so the key id then travels only in the authorization text.
  if (keys.token.empty()) return;
  headers["x-qrv-accesskey-id"] = keys.id;
  headers["x-qrv-security-token"] = keys.token;
}

Result<ResultMap> RoaAttempt(Client& c, bool form, const std::string& action,
                             const std::string& version, const std::string& protocol,
                             const std::string& method, const std::string& auth_type,
                             const std::string& pathname, const std::string& body_type,
                             const OpenApiRequest& request, const json::Object& runtime) {
  // Builds one ROA request: fixed signing headers, then global and per-request headers merged over
  // them, then an optional body, then a signature over method, path, headers and query.
  Outgoing out;
  Request& req = out.request;
  req.Protocol = RequestProtocol(c, protocol);
  req.Method = method;
  req.Pathname = pathname;
  const StringPtrMap base{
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
  const Globals globals = GlobalsOf(c);
  req.Headers = Merge(base, globals.headers, request.Headers);
  if (request.Body) {
    if (form) {
      auto text = FormBody(*request.Body);
      if (!text) return Fail(std::move(text.error()));
      out.body = std::move(*text);
      // Form mode needs a map body; anything else fails this attempt before any key is fetched.
      req.Headers["content-type"] = std::string(kFormContent);
    } else {
      out.body = JsonBody(*request.Body);
      req.Headers["content-type"] = std::string(kJsonContent);
    }
  }
  req.Query = Merge(globals.queries, request.Query);
  // Only the exact text "Anonymous" skips signing; "anonymous" is signed.
  if (auth_type != "Anonymous") {
    auto keys = FetchKeys(c);
    if (!keys) return Fail(std::move(keys.error()));
    // The token headers go in before the string to sign is built from the headers, so it sees
    // them.
    AddTokenHeaders(req.Headers, *keys);
    const std::string to_sign =
        sign::GetStringToSign(sign::SignedRequest{method, pathname, req.Headers, req.Query});
    // The authorization header is added after signing, so it is not part of its own input; it
    // reads "qrv <id>:<signature>".
    req.Headers["authorization"] =
        "qrv " + keys->id + ":" + sign::GetROASignature(to_sign, keys->secret);
  }
  return Send(std::move(out), runtime, body_type,
              form ? Style::kRoaForm : Style::kRoaJson, request.Reader);
}

Result<ResultMap> RpcAttempt(Client& c, const std::string& action,
                             const std::string& version, const std::string& protocol,
                             const std::string& method, const std::string& auth_type,
                             const std::string& body_type, const OpenApiRequest& request,
                             const json::Object& runtime) {
  Outgoing out;
  Request& req = out.request;
  req.Protocol = RequestProtocol(c, protocol);
  req.Method = method;
  // RPC always posts to the root path; the action travels in the query.
  req.Pathname = "/";
  const StringPtrMap base_query{
      {"Action", action},
      {"Format", "json"},
      {"Version", version},
      {"Timestamp", sign::GetTimestamp()},
      {"SignatureNonce", sign::GetNonce()},
  };
  const Globals globals = GlobalsOf(c);
  // Timestamp and nonce are taken fresh for every attempt, so a retried request never reuses them.
  req.Query = Merge(base_query, globals.queries, request.Query);
  const StringPtrMap base_headers{
      {"host", c.Endpoint},
      {"x-qrv-version", version},
      {"x-qrv-action", action},
      {"user-agent", c.GetUserAgent()},
  };
  // The client's one-shot headers are consumed here, so only the first attempt of a retried call
  // carries them.
  req.Headers = Merge(base_headers, globals.headers, c.GetRpcHeaders());
  StringPtrMap flat_body;
  if (request.Body) {
    if (!request.Body->IsObject()) return Fail(NotAMapError(*request.Body));
    // The flattened body is both form-encoded as the body text and merged into the signed
    // parameters below, so body fields are covered by the signature.
    flat_body = sign::Query(*request.Body);
    out.body = sign::FormEncode(flat_body);
    req.Headers["content-type"] = std::string(kFormContent);
  }
  if (auth_type != "Anonymous") {
    auto keys = FetchKeys(c);
    if (!keys) return Fail(std::move(keys.error()));
    // SecurityToken is added only for a non-empty token.
    if (!keys->token.empty()) req.Query["SecurityToken"] = keys->token;
    req.Query["SignatureMethod"] = "HMAC-SHA1";
    req.Query["SignatureVersion"] = "1.0";
    req.Query["AccessKeyId"] = keys->id;
    // The signature covers the query merged with the flat body and is stored after it is computed,
    // so it never signs itself.
    req.Query["Signature"] =
        sign::GetRPCSignature(Merge(req.Query, flat_body), method, keys->secret);
  }
  return Send(std::move(out), runtime, body_type, Style::kRpc, request.Reader);
}

Result<ResultMap> V3Attempt(Client& c, const Params& params, const OpenApiRequest& request,
                            const json::Object& runtime) {
  Outgoing out;
  Request& req = out.request;
  const std::string& method = *params.Method;
  const std::string& pathname = *params.Pathname;
  req.Protocol = RequestProtocol(c, *params.Protocol);
  req.Method = method;
  req.Pathname = pathname;
  const StringPtrMap base{
      {"host", c.Endpoint},
      {"x-qrv-version", params.Version},
      {"x-qrv-action", params.Action},
      {"user-agent", c.GetUserAgent()},
      {"x-qrv-date", sign::GetTimestamp()},
      {"x-qrv-signature-nonce", sign::GetNonce()},
      {"accept", "application/json"},
  };
  const Globals globals = GlobalsOf(c);
  std::optional<StringPtrMap> once;
  // Only RPC-style params consume the one-shot headers; other styles leave them for a later call.
  if (params.Style == "RPC") once = c.GetRpcHeaders();
  req.Headers = Merge(base, globals.headers, request.Headers, once);
  req.Query = Merge(globals.queries, request.Query);
  const std::string algorithm =
      c.SignatureAlgorithm ? *c.SignatureAlgorithm : std::string(sign::kHmacSha256);
  // A stream wins over a body; when both are set the body is not sent.
  if (request.Stream) {
    out.body = *request.Stream;
    req.Headers["content-type"] = "application/octet-stream";
  } else if (request.Body) {
    // Only "json" gives a JSON body; any other request body type, absent included, gives a form
    // body and so fails for non-map bodies.
    if (params.ReqBodyType == "json") {
      out.body = JsonBody(*request.Body);
      req.Headers["content-type"] = std::string(kJsonContent);
    } else {
      auto text = FormBody(*request.Body);
      if (!text) return Fail(std::move(text.error()));
      out.body = std::move(*text);
      req.Headers["content-type"] = std::string(kFormContent);
    }
  }
  // With no body the hash is taken of the empty text; the header is set before signing so the
  // signature covers it.
  const std::string payload_hash =
      sign::HexEncode(sign::Hash(out.body.value_or(""), algorithm));
  req.Headers["x-qrv-content-sha256"] = payload_hash;
  if (params.AuthType != "Anonymous") {
    // A bearer credential sends its token instead of a signature, with no key fetch and no token
    // headers.
    if (c.GetType() == "bearer") {
      req.Headers["x-qrv-bearer-token"] = c.GetBearerToken();
    } else {
      auto keys = FetchKeys(c);
      if (!keys) return Fail(std::move(keys.error()));
      AddTokenHeaders(req.Headers, *keys);
      // This header is spelled "Authorization", while the ROA path writes "authorization".
      req.Headers["Authorization"] = sign::GetAuthorization(
          sign::SignedRequest{method, pathname, req.Headers, req.Query}, algorithm,
          payload_hash, keys->id, keys->secret);
    }
  }
  return Send(std::move(out), runtime, *params.BodyType, Style::kV3, request.Reader);
}

Result<ResultMap> GatewayAttempt(Client& c, const Params& params,
                                 const OpenApiRequest& request,
                                 const json::Object& runtime) {
  // `r` refers into `ctx`, so the hooks' changes to the context request are what the request below
  // is built from.
  InterceptorContext ctx;
  const Globals globals = GlobalsOf(c);
  InterceptorContextRequest& r = ctx.Request;
  r.Headers = Merge(globals.headers, request.Headers, c.GetRpcHeaders());
  r.Query = Merge(globals.queries, request.Query);
  r.Body = request.Body;
  r.Stream = request.Stream;
  r.HostMap = request.HostMap;
  r.Pathname = params.Pathname;
  r.ProductId = c.ProductId;
  r.Action = params.Action;
  r.Version = params.Version;
  // The client's protocol and method win over the params' unless empty.
  r.Protocol = c.Protocol && !c.Protocol->empty() ? c.Protocol : params.Protocol;
  r.Method = c.Method && !c.Method->empty() ? c.Method : params.Method;
  r.AuthType = params.AuthType;
  r.BodyType = params.BodyType;
  r.ReqBodyType = params.ReqBodyType;
  r.Style = params.Style;
  r.Credential = c.Credential;
  r.SignatureVersion = c.SignatureVersion;
  r.SignatureAlgorithm = c.SignatureAlgorithm;
  r.UserAgent = c.GetUserAgent();
  InterceptorContextConfiguration& conf = ctx.Configuration;
  conf.RegionId = c.RegionId;
  // A per-request endpoint override replaces the client endpoint for this call only.
  conf.Endpoint = request.EndpointOverride ? request.EndpointOverride : c.Endpoint;
  conf.EndpointRule = c.EndpointRule;
  conf.EndpointMap = c.EndpointMap;
  conf.EndpointType = c.EndpointType;
  conf.Network = c.Network;
  conf.Suffix = c.Suffix;

  AttributeMap attributes;
  // Configuration is modified before the request, and both hooks share the same attributes map,
  // which later reaches ModifyResponse.
  if (auto st = c.Spi->ModifyConfiguration(ctx, attributes); !st) return Fail(st.error());
  if (auto st = c.Spi->ModifyRequest(ctx, attributes); !st) return Fail(st.error());
  Request req;
  // An empty protocol from the hooks leaves the Request's own default in place.
  if (r.Protocol && !r.Protocol->empty()) req.Protocol = r.Protocol;
  req.Method = r.Method;
  req.Pathname = r.Pathname;
  if (r.Headers) req.Headers = *r.Headers;
  if (r.Query) req.Query = *r.Query;
  // The outgoing body is taken from the context's stream field.
  if (r.Stream) req.Body = ToReader(*r.Stream);
  auto resp = DoRequest(std::move(req), runtime);
  if (!resp) return Fail(std::move(resp.error()));
  // No status check is made here: the whole body is read as text and handed to ModifyResponse, so
  // any status error has to come from that hook.
  auto body = ReadAsString(resp->Body.get());
  if (!body) return Fail(std::move(body.error()));
  ctx.Response.StatusCode = resp->StatusCode;
  // The map is created even when the answer has no headers, so the loop over it below always has a
  // map; null-valued headers are dropped.
  ctx.Response.Headers.emplace();
  for (const auto& [k, v] : resp->Headers) {
    if (v) ctx.Response.Headers->emplace(k, *v);
  }
  ctx.Response.Body = std::move(*body);
  if (auto st = c.Spi->ModifyResponse(ctx, attributes); !st) return Fail(st.error());
  ResultMap out;
  json::Object headers;
  for (const auto& [k, v] : *ctx.Response.Headers) headers.Append(k, json::Value(v));
  out.Append("headers", json::Value(std::move(headers)));
  out.Append("statusCode", json::Value(ctx.Response.StatusCode.value_or(0)));
  // The body appears only if ModifyResponse set a deserialized body.
  if (ctx.Response.DeserializedBody) out.Append("body", *ctx.Response.DeserializedBody);
  return out;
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
  // The settings map is built once per call and shared by every attempt; the lambda captures the
  // arguments by reference for reuse on each retry.
  return WithRetries(RuntimeSettings(*this, runtime), [&](const json::Object& settings) {
    return RoaAttempt(*this, false, action, version, protocol, method, auth_type,
                      pathname, body_type, request, settings);
  });
}

Result<ResultMap> Client::DoROARequestWithForm(
    const std::string& action, const std::string& version, const std::string& protocol,
    const std::string& method, const std::string& auth_type, const std::string& pathname,
    const std::string& body_type, const OpenApiRequest& request,
    const RuntimeOptions& runtime) {
  return WithRetries(RuntimeSettings(*this, runtime), [&](const json::Object& settings) {
    return RoaAttempt(*this, true, action, version, protocol, method, auth_type,
                      pathname, body_type, request, settings);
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
  return WithRetries(RuntimeSettings(*this, runtime), [&](const json::Object& settings) {
    return RpcAttempt(*this, action, version, protocol, method, auth_type, body_type,
                      request, settings);
  });
}

Result<ResultMap> Client::DoRequest(const Params& params, const OpenApiRequest& request,
                                    const RuntimeOptions& runtime) {
  // Params failing their constraints fail at once, before any attempt or backoff.
  if (auto valid = model::Validate(params); !valid) return Fail(std::move(valid.error()));
  return WithRetries(RuntimeSettings(*this, runtime), [&](const json::Object& settings) {
    return V3Attempt(*this, params, request, settings);
  });
}

Result<ResultMap> Client::Execute(const Params& params, const OpenApiRequest& request,
                                  const RuntimeOptions& runtime) {
  if (auto valid = model::Validate(params); !valid) return Fail(std::move(valid.error()));
  // Execute needs the Spi hooks; without them nothing is sent.
  if (!Spi) return Fail("no gateway is configured for this client");
  return WithRetries(RuntimeSettings(*this, runtime), [&](const json::Object& settings) {
    return GatewayAttempt(*this, params, request, settings);
  });
}

Result<ResultMap> Client::CallApi(const Params* params, const OpenApiRequest& request,
                                  const RuntimeOptions& runtime) {
  if (params == nullptr) return Fail(ParameterMissing("'params' can not be unset"));
  // Any SignatureAlgorithm other than exactly "v2" uses the V3 path; an unset one reads as "",
  // which differs from "v2", so it goes there too.
  if (SignatureAlgorithm.value_or("") != "v2") return DoRequest(*params, request, runtime);
  // Absent params fields become empty texts for the older ROA and RPC paths.
  const std::string& action = params->Action.value_or("");
  const std::string& version = params->Version.value_or("");
  const std::string& protocol = params->Protocol.value_or("");
  const std::string& method = params->Method.value_or("");
  const std::string& auth_type = params->AuthType.value_or("");
  const std::string& pathname = params->Pathname.value_or("");
  const std::string& body_type = params->BodyType.value_or("");
  // Style "ROA" with a "json" request body type takes the JSON path; "ROA" with any other body
  // type takes the form path; every other style, an absent one included, is sent as RPC.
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
