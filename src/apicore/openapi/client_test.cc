/*
 * Runs the OpenAPI client end to end against a recording transport instead of a network. Each test
 * installs a fake clock, an empty environment override and a transport factory that always hands
 * back one shared Recorder, so every request the client sends is kept and answered with a canned
 * response. The tests check which call style CallApi picks, header precedence, how bodies are
 * decoded, how error answers become service errors, transport caching, retry waits and masking in
 * the debug trace. TearDown removes each process-wide hook so that no test leaks state into the
 * next.
 */
#include "apicore/openapi/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apicore/runtime/debug.h"
#include "apicore/runtime/sdk_error.h"
#include "apicore/runtime/transport.h"
#include "apicore/sign/crypto.h"
#include "base/clock.h"
#include "base/env.h"

namespace oxt::apicore::openapi {
namespace {

// Keeps a copy of each request in send order and answers every one with `answer`, which tests
// replace before a call; Send never fails, so any failure a test sees comes from how the client
// handles the answer.
struct Recorder : HttpTransport {
  std::vector<HttpRequest> seen;
  // A 200 with body "{}" decodes as an empty JSON object, so calls with body type "json" succeed
  // unless a test changes the answer.
  HttpResponse answer{200, "200 OK", {}, "{}"};
  Result<HttpResponse> Send(const HttpRequest& request) override {
    seen.push_back(request);
    return answer;
  }
};

// Flattens the request headers; a repeated name keeps its last value. Keys stay case-sensitive, so
// tests can tell "authorization" from "Authorization".
std::map<std::string, std::string> Headers(const HttpRequest& r) {
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : r.headers) out[k] = v;
  return out;
}

class OpenApiTest : public ::testing::Test {
 protected:
  // The clock and the environment override are installed before any Client exists; the factory
  // logs the settings of each transport the runtime asks for and always returns the same rec_.
  void SetUp() override {
    base::SetClock(&clock_);
    base::SetEnvOverride(std::map<std::string, std::string>{});
    rec_ = std::make_shared<Recorder>();
    SetTransportFactory([this](const TransportSettings& settings)
                            -> Result<std::shared_ptr<HttpTransport>> {
      built_.push_back(settings);
      return std::shared_ptr<HttpTransport>(rec_);
    });
  }
  // ReloadDebugSwitch runs after the override is cleared, so the DEBUG value set by the trace test
  // does not carry over.
  void TearDown() override {
    SetTransportFactory(nullptr);
    SetDebugStream(nullptr);
    base::SetEnvOverride(std::nullopt);
    ReloadDebugSwitch();
    base::SetClock(nullptr);
  }
  // Builds a client with key "id"/"sec" for endpoint h.test; the token is set only when non-empty.
  // An unset algorithm yields the V3 signing, "v2" the "qrv" signing. EXPECT_TRUE is used because
  // ASSERT cannot appear in a function that returns a value.
  Client Make(std::optional<std::string> algorithm, std::string token = "") {
    Config config;
    config.SetAccessKeyId("id").SetAccessKeySecret("sec").SetEndpoint("h.test");
    if (!token.empty()) config.SetSecurityToken(token);
    if (algorithm) config.SetSignatureAlgorithm(*algorithm);
    Client c;
    EXPECT_TRUE(c.Init(config));
    return c;
  }
  // One fixed operation; only the style, auth type and response body type vary, and the request
  // body type is always json.
  static Params Op(std::string style, std::string auth = "AK", std::string body = "json") {
    return Params()
        .SetAction("ListJobs")
        .SetVersion("2020-12-03")
        .SetProtocol("HTTPS")
        .SetPathname("/api/v1/jobs")
        .SetMethod("POST")
        .SetAuthType(std::move(auth))
        .SetBodyType(std::move(body))
        .SetReqBodyType("json")
        .SetStyle(std::move(style));
  }

  // Records requested sleeps instead of waiting, so retry backoff costs no real time.
  base::FakeClock clock_;
  std::shared_ptr<Recorder> rec_;
  std::vector<TransportSettings> built_;  // one per transport the runtime built
};

// Three clients share one request: "v2" with ROA signs a lower-case authorization header, no
// algorithm gives the V3 header, and "v2" with RPC moves parameters and signature into the query.
TEST_F(OpenApiTest, SignatureAlgorithmAndStyleChooseTheCallStyle) {
  const OpenApiRequest request =
      OpenApiRequest().SetBody(json::Value(json::Object())).SetQuery({{"a", "1"}});

  Client roa = Make("v2");
  const Params roa_op = Op("ROA");
  ASSERT_TRUE(roa.CallApi(&roa_op, request, {}));
  auto h = Headers(rec_->seen.back());
  EXPECT_TRUE(h.at("authorization").starts_with("qrv id:"));
  EXPECT_EQ(h.count("Authorization"), 0u);

  Client v3 = Make(std::nullopt, "tok");
  const Params v3_op = Op("ROA");
  ASSERT_TRUE(v3.CallApi(&v3_op, request, {}));
  h = Headers(rec_->seen.back());
  EXPECT_TRUE(h.at("Authorization").starts_with(
      "QRV3-HMAC-SHA256 Credential=id,SignedHeaders=content-type;host;x-qrv-accesskey-id;"
      "x-qrv-action;x-qrv-content-sha256;x-qrv-date;x-qrv-security-token;"
      "x-qrv-signature-nonce;x-qrv-version,Signature="));
  // The empty object body is hashed as the text "{}".
  EXPECT_EQ(h.at("x-qrv-content-sha256"), sign::HexEncode(sign::Sha256("{}")));
  EXPECT_EQ(h.at("x-qrv-security-token"), "tok");
  // The V3 date comes from the fake clock, which reads the epoch here, and it replaces the plain
  // date header.
  EXPECT_EQ(h.at("x-qrv-date"), "1970-01-01T00:00:00Z");
  EXPECT_EQ(h.count("date"), 0u);

  Client rpc = Make("v2", "tok");
  const Params rpc_op = Op("RPC");
  ASSERT_TRUE(rpc.CallApi(&rpc_op, request, {}));
  const HttpRequest& sent = rec_->seen.back();
  h = Headers(sent);
  // Query parameters appear in alphabetical order, and the token travels in the query rather than
  // in a header.
  EXPECT_TRUE(sent.url.starts_with("https://h.test/?AccessKeyId=id&Action=ListJobs&Format=json&"));
  EXPECT_NE(sent.url.find("&SecurityToken=tok&"), std::string::npos);
  EXPECT_NE(sent.url.find("&Signature="), std::string::npos);
  EXPECT_EQ(h.count("accept"), 0u);
  EXPECT_EQ(h.count("x-qrv-security-token"), 0u);
  EXPECT_EQ(h.at("content-type"), "application/x-www-form-urlencoded");
}

// The Anonymous auth type drops every credential header even though the client holds a key and a
// token.
TEST_F(OpenApiTest, AnonymousCallsCarryNoCredentials) {
  Client c = Make("v2", "tok");
  ASSERT_TRUE(c.DoROARequest("A", "v", "HTTPS", "GET", "Anonymous", "/p", "json", {}, {}));
  auto h = Headers(rec_->seen.back());
  EXPECT_EQ(h.count("authorization"), 0u);
  EXPECT_EQ(h.count("x-qrv-security-token"), 0u);
  EXPECT_EQ(h.count("x-qrv-accesskey-id"), 0u);
}

// The global user-agent header wins over the client's own agent, a request header wins over a
// global one, and the configured "http" protocol wins over the operation's "HTTPS".
TEST_F(OpenApiTest, HeaderPrecedenceAndProtocolOverride) {
  Config config;
  config.SetEndpoint("h.test").SetProtocol("http").SetUserAgent("extra");
  config.SetGlobalParameters(GlobalParameters().SetHeaders({{"user-agent", "global"},
                                                            {"x-g", "g"}}));
  Client c;
  ASSERT_TRUE(c.Init(config));
  EXPECT_TRUE(c.GetUserAgent().ends_with(" extra"));
  ASSERT_TRUE(c.DoROARequest("A", "v", "HTTPS", "GET", "AK", "/p", "json",
                             OpenApiRequest().SetHeaders({{"x-g", "request"}}), {}));
  const HttpRequest& sent = rec_->seen.back();
  EXPECT_TRUE(sent.url.starts_with("http://h.test/p"));
  auto h = Headers(sent);
  EXPECT_EQ(h.at("User-Agent"), "global");
  EXPECT_EQ(h.at("x-g"), "request");
  // With no access key configured, the v2 header is still built, with an empty key id before the
  // colon.
  EXPECT_TRUE(h.at("authorization").starts_with("qrv :"));  // no credential
}

// A 204 yields only the lower-cased headers. An empty body fails under "json" but under "array"
// gives headers and status without a body. A number too big for int64 keeps its digits unchanged.
TEST_F(OpenApiTest, ResponseBodiesByType) {
  Client c = Make("v2");
  rec_->answer = HttpResponse{204, "204", {{"X-A", "1"}}, ""};
  auto no_content = c.DoROARequest("A", "v", "HTTPS", "GET", "AK", "/p", "json", {}, {});
  ASSERT_TRUE(no_content);
  EXPECT_EQ(json::Write(json::Value(*no_content)), R"({"headers":{"x-a":"1"}})");

  rec_->answer = HttpResponse{200, "200", {}, ""};
  auto empty_json = c.DoROARequest("A", "v", "HTTPS", "GET", "AK", "/p", "json", {}, {});
  ASSERT_FALSE(empty_json);
  EXPECT_EQ(empty_json.error().text, "<none> is not a map from string to dynamic value");
  auto empty_array = c.DoROARequest("A", "v", "HTTPS", "GET", "AK", "/p", "array", {}, {});
  ASSERT_TRUE(empty_array);
  EXPECT_EQ(json::Write(json::Value(*empty_array)), R"({"headers":{},"statusCode":200})");

  rec_->answer = HttpResponse{200, "200", {}, R"({"n":12345678901234567890})"};
  auto big = c.DoROARequest("A", "v", "HTTPS", "GET", "AK", "/p", "json", {}, {});
  ASSERT_TRUE(big);
  EXPECT_EQ(json::Write(*big->Find("body")), R"({"n":12345678901234567890})");
}

// A V3 error answer typed "text/xml;charset=utf-8" is read as XML: Code, Message and RequestId
// fill the service error.
TEST_F(OpenApiTest, V3ErrorBodiesInXml) {
  Client c = Make(std::nullopt);
  const Params op = Op("ROA");
  const std::string xml =
      "<?xml version=\"1.0\"?><Error><Code>Denied</Code><Message>no way</Message>"
      "<RequestId>R9</RequestId></Error>";
  rec_->answer = HttpResponse{403, "403", {{"Content-Type", "text/xml;charset=utf-8"}}, xml};
  auto r = c.CallApi(&op, {}, {});
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().sdk);
  EXPECT_EQ(r.error().sdk->Code, "Denied");
  EXPECT_EQ(r.error().sdk->Message, "code: 403, no way request id: R9");

  // With a bare "text/xml" type only the status prefix of the message is pinned.
  rec_->answer.headers = {{"Content-Type", "text/xml"}};
  auto as_json = c.CallApi(&op, {}, {});
  ASSERT_FALSE(as_json);
  ASSERT_TRUE(as_json.error().sdk);
  EXPECT_TRUE(as_json.error().sdk->Message->starts_with("code: 403, "))
      << *as_json.error().sdk->Message;
}

// Each missing input fails with its own message; a V3 request without an action fails as plain
// text before anything is sent.
TEST_F(OpenApiTest, MissingInputsAreReported) {
  Client c;
  auto no_config = c.Init(nullptr);
  ASSERT_FALSE(no_config);
  EXPECT_EQ(no_config.error().sdk->Message, "'config' can not be unset");
  EXPECT_EQ(no_config.error().sdk->Code, "ParameterMissing");

  auto check = c.CheckConfig(Config());
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error().sdk->Message, "'config.endpoint' can not be empty");

  auto no_params = c.CallApi(nullptr, {}, {});
  ASSERT_FALSE(no_params);
  EXPECT_EQ(no_params.error().sdk->Message, "'params' can not be unset");

  Params missing = Op("ROA");
  missing.Action.reset();
  auto v3 = c.DoRequest(missing, {}, {});
  ASSERT_FALSE(v3);
  EXPECT_EQ(v3.error().text, "action should be setted");
  EXPECT_TRUE(rec_->seen.empty());
}

// Identical settings reuse one cached transport. Runtime options override the read timeout and
// proxy while the connect timeout still falls back to the configuration, and changed settings
// build a second transport.
TEST_F(OpenApiTest, CallsShareCachedClientsBuiltFromTheRuntimeSettings) {
  Config config;
  config.SetEndpoint("cache.test").SetReadTimeout(1500).SetConnectTimeout(300);
  config.SetHttpProxy("http://cfg:1").SetNoProxy("elsewhere").SetMaxIdleConns(4);
  Client c;
  ASSERT_TRUE(c.Init(config));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(c.DoROARequest("A", "v", "HTTP", "GET", "AK", "/p", "json", {}, {}));
  }
  ASSERT_EQ(built_.size(), 1u);  // the second call reused the cached client
  EXPECT_EQ(rec_->seen.size(), 2u);
  EXPECT_EQ(built_[0].read_timeout_ms, 1500);
  EXPECT_EQ(built_[0].connect_timeout_ms, 300);
  EXPECT_EQ(built_[0].proxy, "http://cfg:1");
  EXPECT_EQ(built_[0].max_idle_conns, 4);
  EXPECT_FALSE(built_[0].ignore_ssl);

  // Runtime options win over the configuration; other settings, other client.
  ASSERT_TRUE(c.DoROARequest(
      "A", "v", "HTTP", "GET", "AK", "/p", "json", {},
      RuntimeOptions().SetReadTimeout(20).SetHttpProxy("http://rt:2").SetNoProxy("")));
  ASSERT_EQ(built_.size(), 2u);
  EXPECT_EQ(built_[1].read_timeout_ms, 20);
  EXPECT_EQ(built_[1].connect_timeout_ms, 300);
  EXPECT_EQ(built_[1].proxy, "http://rt:2");
}

TEST_F(OpenApiTest, RetriesWaitThroughTheProcessClock) {
  Client c = Make("v2");
  // Every attempt gets the same 503, so the loop runs out and the last answer becomes the error.
  rec_->answer = HttpResponse{503, "503", {}, R"({"Code":"Busy"})"};
  auto r = c.DoROARequest(
      "A", "v", "HTTPS", "GET", "AK", "/p", "json", {},
      RuntimeOptions().SetAutoretry(true).SetMaxAttempts(8).SetBackoffPolicy("on"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().sdk->StatusCode, 503);
  EXPECT_EQ(rec_->seen.size(), 9u);  // attempts 0 to 8
  // Retry k waits r periods, 0 <= r < 2^k - 1: never for the first one, at
  // most 494 s in all, and (all but certainly) some time.
  EXPECT_GT(clock_.slept(), std::chrono::seconds(0));
  EXPECT_LE(clock_.slept(), std::chrono::seconds(494));
}

TEST_F(OpenApiTest, ErrorAnswersByStyle) {
  struct Case {
    const char* name;
    std::optional<std::string> algorithm;
    const char* style;
    const char* body;
    const char* message;
  } cases[] = {
      {"ROA falls back to requestid", "v2", "ROA", R"({"code":"C","message":"m","requestid":"r"})",
       "code: 400, m request id: r"},
      {"RPC does not", "v2", "RPC", R"({"code":"C","message":"m","requestid":"r"})",
       "code: 400, m request id: <none>"},
      {"numbers in text form", std::nullopt, "ROA", R"({"Code":7,"Message":"m","RequestId":12})",
       "code: 400, m request id: 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client = Make(c.algorithm);
    rec_->answer = HttpResponse{400, "400", {}, c.body};
    const Params op = Op(c.style);
    auto r = client.CallApi(&op, {}, {});
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().sdk);
    EXPECT_EQ(r.error().sdk->Message, c.message);
    EXPECT_EQ(r.error().sdk->StatusCode, 400);
  }

  // Answers that are not service errors keep their status in the message.
  for (const char* body : {"<html><body>502 Bad Gateway</body></html>", "[1,2]", ""}) {
    SCOPED_TRACE(body);
    Client client = Make("v2");
    rec_->answer = HttpResponse{502, "502", {}, body};
    const Params op = Op("ROA");
    auto r = client.CallApi(&op, {}, {});
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().sdk) << r.error().text;
    EXPECT_TRUE(r.error().sdk->Message && r.error().sdk->Message->starts_with("code: 502, "))
        << r.error().sdk->Message.value_or("<absent>");
    EXPECT_EQ(r.error().sdk->Message->find('\n'), std::string::npos);
    EXPECT_EQ(r.error().sdk->StatusCode, 502);
  }

  Client client = Make("v2");
  rec_->answer = HttpResponse{
      403, "403", {},
      R"({"Code":"Denied","Description":"d","AccessDeniedDetail":{"b":1,"a":"x"}})"};
  auto denied = client.DoROARequest("A", "v", "HTTPS", "GET", "AK", "/p", "json", {}, {});
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().sdk->Code, "Denied");
  EXPECT_EQ(denied.error().sdk->Description, "d");
  // The access-denied detail is written back compactly with its keys sorted, so "a" comes before
  // "b".
  EXPECT_EQ(denied.error().sdk->AccessDeniedDetail, R"({"a":"x","b":1})");
}

// The "mox" trace shows every exchange; signatures and tokens stay hidden
// whether they travel in headers or in the query.
TEST_F(OpenApiTest, DebugTraceHidesSignaturesAndTokens) {
  std::ostringstream trace;
  SetDebugStream(&trace);
  // ReloadDebugSwitch must follow the override, since the debug switch only picks up DEBUG when
  // reloaded.
  base::SetEnvOverride(std::map<std::string, std::string>{{"DEBUG", "mox"}});
  ReloadDebugSwitch();
  struct Case {
    const char* name;
    std::optional<std::string> algorithm;
    const char* style;
    const char* shown;  // a line that must appear, masked
  } cases[] = {
      {"ROA", "v2", "ROA", "> authorization: qrv id:******\n"},
      {"RPC", "v2", "RPC", "&Signature=***&"},
      {"V3", std::nullopt, "ROA", ",Signature=******\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The trace is cleared per case so that each check sees only that call's exchange.
    trace.str("");
    Client client = Make(c.algorithm, "TOKENVALUE");
    const Params op = Op(c.style);
    ASSERT_TRUE(client.CallApi(&op, OpenApiRequest().SetBody(json::Value(json::Object())), {}));
    const HttpRequest& sent = rec_->seen.back();
    // The signature as it went over the wire.
    std::string signature;
    // RPC carries the signature in the query; 11 is the length of "&Signature=", and the value
    // runs to the next '&'.
    if (size_t at = sent.url.find("&Signature="); at != std::string::npos) {
      signature = sent.url.substr(at + 11, sent.url.find('&', at + 1) - at - 11);
    } else {
      const auto h = Headers(sent);
      const std::string auth = h.count("authorization") ? h.at("authorization")
                                                        : h.at("Authorization");
      const size_t cut = auth.find("Signature=");
      // V3 headers put the signature after "Signature=" (10 characters); v2 headers put it after
      // the last colon.
      signature = cut == std::string::npos ? auth.substr(auth.rfind(':') + 1)
                                           : auth.substr(cut + 10);
    }
    // A real, long signature must be found, or the absence check below would prove nothing.
    ASSERT_GE(signature.size(), 20u);
    const std::string t = trace.str();
    EXPECT_NE(t.find("> POST https://h.test/"), std::string::npos) << t;
    EXPECT_NE(t.find(c.shown), std::string::npos) << t;
    EXPECT_NE(t.find("< HTTP/1.1 200 OK\n"), std::string::npos) << t;
    EXPECT_EQ(t.find(signature), std::string::npos) << t;
    EXPECT_EQ(t.find("TOKENVALUE"), std::string::npos) << t;
  }
}

// The config text shows the key id but not the secret or token, printed with a three-space indent.
TEST_F(OpenApiTest, ConfigTextLeavesSecretsOut) {
  Config config;
  config.SetAccessKeyId("id").SetAccessKeySecret("sec").SetSecurityToken("tok");
  EXPECT_EQ(config.String(), "{\n   \"accessKeyId\": \"id\"\n}");
}

}  // namespace
}  // namespace oxt::apicore::openapi
