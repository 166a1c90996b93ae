#include "apicore/runtime/runtime.h"

#include <gtest/gtest.h>

#include <sstream>

#include "apicore/runtime/debug.h"
#include "apicore/runtime/merge.h"
#include "apicore/runtime/sdk_error_util.h"
#include "apicore/runtime/test_server.h"
#include "apicore/runtime/transport.h"
#include "base/clock.h"
#include "base/env.h"

namespace oxt::apicore {
namespace {

using testing::LoopbackServer;

json::Value J(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : json::Value();
}

Request LocalRequest(int port) {
  Request r;
  r.Headers["host"] = "127.0.0.1";
  r.Port = port;
  return r;
}

std::string Body(const Response& r) {
  auto text = ReadAll(r.Body.get());
  return text ? *text : "<read error>";
}

// Restores the environment, the clock and the transport factory.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { base::SetEnvOverride(std::map<std::string, std::string>{}); }
  void TearDown() override {
    base::SetEnvOverride(std::nullopt);
    base::SetClock(nullptr);
    SetTransportFactory({});
    SetDebugStream(nullptr);
    ReloadDebugSwitch();
  }
};

TEST_F(RuntimeTest, SendsTheRequestAsPreparedAndReturnsTheAnswer) {
  LoopbackServer srv;
  srv.HandleAll([](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Request-Id", "R1");
    res.set_content("hello", "text/plain");
  });
  srv.CloseAfterEachRequest();
  srv.Start();

  Request req = LocalRequest(srv.port());  // no method, no protocol
  req.Pathname = "/api/v1/jobs";
  req.Query = {{"b", "x y"}, {"a", "1"}, {"empty", std::nullopt}, {"c", "&="}};
  req.Headers["user-agent"] = "oxt-test";
  req.Headers["X-Mixed-Case"] = "kept";
  req.Headers["content-length"] = "999";  // the body decides the length
  req.Headers["x-absent"] = std::nullopt;
  auto resp = DoRequest(req, json::Object{});
  ASSERT_TRUE(resp.has_value()) << resp.error().text;

  auto seen = srv.Last();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.target, "/api/v1/jobs?a=1&b=x+y&c=%26%3D&empty=");
  EXPECT_EQ(seen.Header("Host"), "127.0.0.1:" + std::to_string(srv.port()));
  EXPECT_EQ(seen.Header("User-Agent"), "oxt-test");
  EXPECT_EQ(seen.Header("X-Mixed-Case"), "kept");
  EXPECT_FALSE(seen.Has("x-absent"));
  EXPECT_FALSE(seen.Has("Content-Length"));

  EXPECT_EQ(resp->StatusCode, 200);
  EXPECT_EQ(resp->StatusMessage, "200 OK");
  EXPECT_EQ(resp->Headers["x-request-id"], "R1");  // names lower-cased
  EXPECT_EQ(Body(*resp), "hello");
}

TEST_F(RuntimeTest, QueryAfterAPathWithAQuestionMarkAndABody) {
  LoopbackServer srv;
  srv.HandleAll([](const httplib::Request&, httplib::Response& res) {
    res.status = 503;
  });
  srv.CloseAfterEachRequest();
  srv.Start();
  Request req = LocalRequest(srv.port());
  req.Method = "POST";
  req.Protocol = "HTTP";
  req.Pathname = "/p?x=1";
  req.Query = {{"y", "2"}};
  req.Headers["content-type"] = "application/json";
  req.Body = ToReader("{\"a\":1}");
  auto resp = DoRequest(req, json::Object{});
  ASSERT_TRUE(resp.has_value()) << resp.error().text;
  EXPECT_EQ(resp->StatusCode, 503);  // an answer, not a failure
  EXPECT_EQ(srv.Last().target, "/p?x=1&y=2");
  EXPECT_EQ(srv.Last().body, "{\"a\":1}");
  EXPECT_EQ(srv.Last().Header("Content-Length"), "7");
}

TEST_F(RuntimeTest, ReadTimeoutFromTheSettingsMap) {
  LoopbackServer srv;
  srv.AnswerLate();
  srv.CloseAfterEachRequest();
  srv.Start();
  Request req = LocalRequest(srv.port());
  req.Pathname = "/slow";
  auto resp = DoRequest(req, J(R"({"readTimeout": 150})").AsObject());
  srv.Release();
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().kind, ErrorKind::kTimeout);
  EXPECT_EQ(resp.error().url, srv.Origin() + "/slow");
  EXPECT_TRUE(Retryable(&resp.error()));
}

TEST_F(RuntimeTest, ProxyFromTheEnvironmentWithBasicCredentials) {
  LoopbackServer proxy;
  proxy.HandleAll([](const httplib::Request&, httplib::Response& res) {
    res.set_content("proxied", "text/plain");
  });
  proxy.CloseAfterEachRequest();
  proxy.Start();
  base::SetEnvOverride(std::map<std::string, std::string>{
      {"http_proxy", "http://bob:s3cret@127.0.0.1:" + std::to_string(proxy.port())}});
  Request req;
  req.Headers["host"] = "env-proxy.invalid";
  req.Pathname = "/x";
  auto resp = DoRequest(req, json::Object{});
  ASSERT_TRUE(resp.has_value()) << resp.error().text;
  EXPECT_EQ(Body(*resp), "proxied");
  EXPECT_EQ(proxy.Last().target, "http://env-proxy.invalid/x");
  EXPECT_EQ(proxy.Last().Header("Proxy-Authorization"), "Basic Ym9iOnMzY3JldA==");
}

// A transport that records the settings it was built with and answers 200.
struct FakeTransports {
  std::vector<TransportSettings> built;
  int sends = 0;
  void Install() {
    SetTransportFactory([this](const TransportSettings& s)
                            -> Result<std::shared_ptr<HttpTransport>> {
      built.push_back(s);
      struct T : HttpTransport {
        FakeTransports* owner;
        explicit T(FakeTransports* o) : owner(o) {}
        Result<HttpResponse> Send(const HttpRequest&) override {
          ++owner->sends;
          return HttpResponse{.status_code = 200, .status_message = "200 OK"};
        }
      };
      return std::make_shared<T>(this);
    });
  }
};

TEST_F(RuntimeTest, ProxyChoice) {
  struct Case {
    const char* name;
    std::string protocol;
    std::string host;  // unique per case: clients are cached per host
    int64_t port;
    std::map<std::string, std::string> env;
    std::string runtime;  // settings map
    std::string expected_proxy;
  } cases[] = {
      {"runtime setting wins", "http", "p1.test", 0,
       {{"HTTP_PROXY", "http://env:1"}}, R"({"httpProxy": "http://rt:1"})", "http://rt:1"},
      {"upper-case variable before lower-case", "http", "p2.test", 0,
       {{"HTTP_PROXY", "http://upper:1"}, {"http_proxy", "http://lower:1"}}, "{}",
       "http://upper:1"},
      {"lower-case fall-back", "http", "p3.test", 0,
       {{"http_proxy", "http://lower:1"}}, "{}", "http://lower:1"},
      {"https uses its own variables", "https", "p4.test", 0,
       {{"HTTP_PROXY", "http://plain:1"}, {"https_proxy", "http://secure:1"}}, "{}",
       "http://secure:1"},
      {"bypass with host and port", "http", "p5.test", 8080,
       {{"HTTP_PROXY", "http://env:1"}, {"NO_PROXY", "other,p5.test:8080"}}, "{}", ""},
      {"host alone does not match host:port", "http", "p6.test", 8080,
       {{"HTTP_PROXY", "http://env:1"}, {"NO_PROXY", "p6.test"}}, "{}",
       "http://env:1"},
      {"entries are not trimmed", "http", "p7.test", 0,
       {{"HTTP_PROXY", "http://env:1"}, {"no_proxy", "other, p7.test"}}, "{}",
       "http://env:1"},
      {"runtime bypass list wins", "http", "p8.test", 0,
       {{"HTTP_PROXY", "http://env:1"}, {"NO_PROXY", "nothing"}},
       R"({"noProxy": "p8.test"})", ""},
  };
  for (const auto& c : cases) {
    FakeTransports fake;
    fake.Install();
    base::SetEnvOverride(c.env);
    Request req;
    req.Protocol = c.protocol;
    req.Headers["host"] = c.host;
    if (c.port) req.Port = c.port;
    auto resp = DoRequest(req, J(c.runtime).AsObject());
    ASSERT_TRUE(resp.has_value()) << c.name << ": " << resp.error().text;
    ASSERT_EQ(fake.built.size(), 1u) << c.name;
    EXPECT_EQ(fake.built[0].proxy, c.expected_proxy) << c.name;
  }
}

TEST_F(RuntimeTest, ClientsAreCachedPerSettingsAndHost) {
  FakeTransports fake;
  fake.Install();
  Request req;
  req.Protocol = "https";
  req.Headers["host"] = "cache.test";
  ASSERT_TRUE(DoRequest(req, J(R"({"ca": "first"})").AsObject()).has_value());
  // Only the CA differs: the first client, with the first CA, is reused.
  ASSERT_TRUE(DoRequest(req, J(R"({"ca": "second"})").AsObject()).has_value());
  ASSERT_EQ(fake.built.size(), 1u);
  EXPECT_EQ(fake.built[0].ca_pem, "first");
  // A different time limit or host builds another client.
  ASSERT_TRUE(DoRequest(req, J(R"({"readTimeout": 5})").AsObject()).has_value());
  req.Headers["host"] = "cache2.test";
  ASSERT_TRUE(DoRequest(req, json::Object{}).has_value());
  ASSERT_EQ(fake.built.size(), 3u);
  EXPECT_EQ(fake.built[1].read_timeout_ms, 5);
  // Plain HTTP to the same host gets a client of its own, without TLS set-up.
  req.Protocol = "http";
  ASSERT_TRUE(DoRequest(req, J(R"({"ca": "x", "ignoreSSL": true})").AsObject()));
  ASSERT_TRUE(DoRequest(req, J(R"({"ca": "x", "ignoreSSL": true})").AsObject()));
  req.Protocol = "https";
  ASSERT_TRUE(DoRequest(req, J(R"({"ca": "x", "ignoreSSL": true})").AsObject()));
  ASSERT_EQ(fake.built.size(), 5u);
  EXPECT_FALSE(fake.built[3].ignore_ssl);
  EXPECT_TRUE(fake.built[4].ignore_ssl);
  EXPECT_EQ(fake.sends, 7);
}

TEST_F(RuntimeTest, InstallingAFactoryRetiresTheCachedClients) {
  FakeTransports first;
  first.Install();
  Request req;
  req.Headers["host"] = "retire.test";
  ASSERT_TRUE(DoRequest(req, json::Object{}).has_value());
  FakeTransports second;
  second.Install();
  ASSERT_TRUE(DoRequest(req, json::Object{}).has_value());
  EXPECT_EQ(first.sends, 1);
  EXPECT_EQ(second.sends, 1);
  EXPECT_EQ(second.built.size(), 1u);
}

TEST_F(RuntimeTest, AFailedBuildIsRetriedByTheNextCall) {
  int attempts = 0;
  SetTransportFactory([&](const TransportSettings&)
                          -> Result<std::shared_ptr<HttpTransport>> {
    ++attempts;
    return Fail("Failed to parse root certificate", ErrorKind::kTransport);
  });
  Request req;
  req.Protocol = "https";
  req.Headers["host"] = "failing-build.test";
  for (int i = 0; i < 2; ++i) {
    auto resp = DoRequest(req, J(R"({"ca": "junk"})").AsObject());
    ASSERT_FALSE(resp.has_value());
    EXPECT_EQ(resp.error().text, "Failed to parse root certificate");
  }
  EXPECT_EQ(attempts, 2);

  // A proxy URL that does not parse fails before any transport is built.
  base::SetEnvOverride(std::map<std::string, std::string>{{"HTTP_PROXY", "proxy:3128"}});
  req.Protocol = "http";
  auto resp = DoRequest(req, json::Object{});
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().text, "parse \"proxy:3128\": missing protocol scheme");
  EXPECT_EQ(attempts, 2);
}

TEST_F(RuntimeTest, TraceShowsTheExchangeWithoutSecrets) {
  LoopbackServer srv;
  srv.HandleAll([](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Request-Id", "R9");
    res.set_content("{}", "application/json");
  });
  srv.CloseAfterEachRequest();
  srv.Start();
  std::ostringstream trace;
  SetDebugStream(&trace);
  base::SetEnvOverride(std::map<std::string, std::string>{{"DEBUG", "sdk,mox"}});
  ReloadDebugSwitch();

  Request req = LocalRequest(srv.port());
  req.Pathname = "/t";
  req.Query = {{"Signature", "QUERYSIG"}, {"k", "v"}};
  req.Headers["authorization"] = "qrv AKID123:SIGNATUREVALUE";
  req.Headers["x-qrv-security-token"] = "TOKENVALUE";
  req.Headers["x-qrv-bearer-token"] = "BEARERVALUE";
  req.Headers["x-qrv-accesskey-id"] = "AKID123";
  ASSERT_TRUE(DoRequest(req, json::Object{}).has_value());
  // The server still got the real values.
  EXPECT_EQ(srv.Last().Header("x-qrv-security-token"), "TOKENVALUE");

  std::string t = trace.str();
  for (const char* secret : {"SIGNATUREVALUE", "TOKENVALUE", "BEARERVALUE", "QUERYSIG"}) {
    EXPECT_EQ(t.find(secret), std::string::npos) << secret << " in:\n" << t;
  }
  const std::string origin = srv.Origin();
  for (std::string line :
       {"> GET " + origin + "/t?Signature=***&k=***\n",
        std::string("> authorization: qrv AKID123:******\n"),
        std::string("> x-qrv-accesskey-id: AKID123\n"),
        std::string("> x-qrv-security-token: ******\n"),
        std::string("< HTTP/1.1 200 OK\n"), std::string("< X-Request-Id: R9\n")}) {
    EXPECT_NE(t.find(line), std::string::npos) << line << " missing from:\n" << t;
  }

  // Another channel alone leaves this one quiet.
  base::SetEnvOverride(std::map<std::string, std::string>{{"DEBUG", "mox2,credential"}});
  ReloadDebugSwitch();
  trace.str("");
  ASSERT_TRUE(DoRequest(req, json::Object{}).has_value());
  EXPECT_EQ(trace.str(), "");
}

TEST(MaskHeaderValue, HidesSignaturesAndTokensOnly) {
  struct Case {
    const char* name;
    const char* value;
    const char* expected;
  } cases[] = {
      {"authorization", "qrv AK:c2lnbmF0dXJl", "qrv AK:******"},
      {"Authorization",
       "QRV3-HMAC-SHA256 Credential=AK,SignedHeaders=host;x-qrv-date,Signature=abcdef",
       "QRV3-HMAC-SHA256 Credential=AK,SignedHeaders=host;x-qrv-date,Signature=******"},
      {"authorization", "Bearer tok", "Bearer ******"},
      {"authorization", "opaque", "******"},
      {"X-QRV-Security-Token", "t", "******"},
      {"x-qrv-bearer-token", "t", "******"},
      {"proxy-authorization", "Basic Ym9iOnMzY3JldA==", "Basic ******"},
      {"x-qrv-accesskey-id", "AK", "AK"},
      {"content-type", "application/json", "application/json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskHeaderValue(c.name, c.value), c.expected) << c.name << " " << c.value;
  }
}

struct RecordingListener : ProgressListener {
  std::vector<int> types;
  std::vector<int64_t> totals;
  void ProgressChanged(const ProgressEvent& e) override {
    types.push_back(e.EventType);
    totals.push_back(e.TotalBytes);
  }
};

TEST_F(RuntimeTest, ProgressEventsAndRequestLog) {
  LoopbackServer srv;
  srv.HandleAll([](const httplib::Request&, httplib::Response& res) {
    res.status = 202;
  });
  srv.CloseAfterEachRequest();
  srv.Start();
  std::ostringstream sink;
  RuntimeObject rt;
  rt.Listener = std::make_shared<RecordingListener>();
  rt.Logger = std::make_shared<Logger>(Logger{
      .sink = &sink,
      .formatTemplate = "{method} {uri} {target} {code} {version} {error}|{res_body}|"
                        "{req_headers}",
      .channel = "c1"});
  Request req = LocalRequest(srv.port());
  req.Method = "PUT";
  req.Pathname = "/a";
  req.Query = {{"q", "1"}};
  req.Headers["content-length"] = "4";
  req.Headers["x-qrv-security-token"] = "TOKENVALUE";
  req.Body = ToReader("abcd");
  ASSERT_TRUE(DoRequest(req, rt).has_value());
  auto* listener = static_cast<RecordingListener*>(rt.Listener.get());
  EXPECT_EQ(listener->types, (std::vector<int>{1, 3}));
  EXPECT_EQ(listener->totals, (std::vector<int64_t>{4, 4}));
  const std::string expected =
      "PUT /a?q=*** /aq=*** 202 1.1 ||{\"content-length\":\"4\",\"host\":\"127.0.0.1\","
      "\"x-qrv-security-token\":\"******\"}";
  EXPECT_EQ(rt.Logger->lastLogMsg, expected);
  EXPECT_EQ(sink.str(), expected + "\n");

  // A failed exchange: event 4 and the error in the log; a closed log
  // still renders its line but writes nothing.
  srv.Stop();
  listener->types.clear();
  rt.Logger->isOpen = false;
  rt.Logger->formatTemplate = "{code}|{error}";
  sink.str("");
  req.Body = ToReader("abcd");
  auto resp = DoRequest(req, rt);
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(listener->types, (std::vector<int>{1, 4}));
  EXPECT_EQ(rt.Logger->lastLogMsg, "|" + resp.error().text);
  EXPECT_EQ(sink.str(), "");
}

TEST(AllowRetry, Table) {
  struct Case {
    const char* retry;  // nullptr: no entry
    int64_t retry_times;
    bool expected;
  } cases[] = {
      {nullptr, 0, true},
      {nullptr, 1, false},
      {R"({"retryable": false, "maxAttempts": 3})", 0, true},
      {R"({"retryable": false, "maxAttempts": 3})", 1, false},
      {R"({"retryable": true, "maxAttempts": 3})", 3, true},
      {R"({"retryable": true, "maxAttempts": 3})", 4, false},
      {R"({"retryable": "true", "maxAttempts": 3})", 1, false},
      {R"({"retryable": true})", 1, false},
      {R"({"retryable": true, "maxAttempts": "3"})", 1, false},
      {R"("not a map")", 1, false},
  };
  for (const auto& c : cases) {
    json::Value v = c.retry ? J(c.retry) : json::Value();
    EXPECT_EQ(AllowRetry(c.retry ? &v : nullptr, c.retry_times), c.expected)
        << (c.retry ? c.retry : "none") << " @" << c.retry_times;
  }
  // With retries on and three allowed, a call is tried at most four times.
  json::Value on = J(R"({"retryable": true, "maxAttempts": 3})");
  int attempts = 0;
  for (int64_t n = 0; AllowRetry(&on, n); ++n) ++attempts;
  EXPECT_EQ(attempts, 4);
}

TEST(GetBackoffTime, StaysWithinTheGrowingBound) {
  json::Value on = J(R"({"policy": "yes", "period": 2})");
  for (const char* off : {R"({"policy": "no", "period": 2})", R"({"policy": "x", "period": 0})",
                          R"({"period": 2})", R"({"policy": 1, "period": 2})"}) {
    json::Value v = J(off);
    for (int64_t n = 1; n < 6; ++n) EXPECT_EQ(GetBackoffTime(&v, n), 0) << off;
  }
  EXPECT_EQ(GetBackoffTime(nullptr, 3), 0);
  std::set<int64_t> second, third;
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(GetBackoffTime(&on, 1), 0);  // bound 1: always 0
    second.insert(GetBackoffTime(&on, 2));
    third.insert(GetBackoffTime(&on, 3));
  }
  EXPECT_EQ(second, (std::set<int64_t>{0, 2, 4}));
  EXPECT_EQ(third, (std::set<int64_t>{0, 2, 4, 6, 8, 10, 12}));
  int64_t huge = GetBackoffTime(&on, 200);  // no overflow for silly inputs
  EXPECT_GE(huge, 0);
}

TEST(Sleep, GoesThroughTheProcessClock) {
  base::FakeClock clock;
  base::SetClock(&clock);
  Sleep(3);
  base::SetClock(nullptr);
  EXPECT_EQ(clock.slept(), std::chrono::seconds(3));
}

TEST(Retryable, Table) {
  auto service = [](std::optional<int64_t> status) {
    SDKError e;
    e.StatusCode = status;
    return ToError(e);
  };
  struct Case {
    const char* name;
    std::optional<Error> error;
    bool expected;
  } cases[] = {
      {"no error", std::nullopt, false},
      {"service 404", service(404), false},
      {"service 499", service(499), false},
      {"service 500", service(500), true},
      {"service 503", service(503), true},
      {"service without status", service(std::nullopt), false},
      {"connection refused", Error("connect failed", ErrorKind::kTransport), true},
      {"time-out", Error("timed out", ErrorKind::kTimeout), true},
      {"unparsable body", Error("bad json", ErrorKind::kParse), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Retryable(c.error ? &*c.error : nullptr), c.expected) << c.name;
  }
}

TEST(NewSDKError, Table) {
  struct Case {
    const char* map;
    std::optional<std::string> code;
    std::optional<int64_t> status;
    std::optional<std::string> data;
  } cases[] = {
      {R"({"code": 404})", "404", std::nullopt, std::nullopt},
      {R"({"code": "JobNotFound"})", "JobNotFound", std::nullopt, std::nullopt},
      {R"({"code": 4.5})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"code": true})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"data": {"statusCode": "503"}})", std::nullopt, 503,
       R"({"statusCode":"503"})"},
      {R"({"data": {"statusCode": 404, "b": "<x>", "a": 1}})", std::nullopt, 404,
       R"({"a":1,"b":"<x>","statusCode":404})"},
      {R"({"data": {"statusCode": "5x"}})", std::nullopt, std::nullopt,
       R"({"statusCode":"5x"})"},
      {R"({"data": {"statusCode": 404}, "statusCode": "500"})", std::nullopt, 500,
       R"({"statusCode":404})"},
      {R"({"data": ["a"], "statusCode": 502})", std::nullopt, 502, R"(["a"])"},
  };
  for (const auto& c : cases) {
    SDKError e = NewSDKError(J(c.map).AsObject());
    EXPECT_EQ(e.Code, c.code) << c.map;
    EXPECT_EQ(e.StatusCode, c.status) << c.map;
    EXPECT_EQ(e.Data, c.data) << c.map;
  }
  SDKError full = NewSDKError(J(R"({"message": "code: 404, not found request id: R1",
      "description": "d", "accessDeniedDetail": {"b": 1, "a": "x"}})")
                                  .AsObject());
  EXPECT_EQ(full.Message, "code: 404, not found request id: R1");
  EXPECT_EQ(full.Description, "d");
  EXPECT_EQ(full.AccessDeniedDetail, R"({"a":"x","b":1})");
  EXPECT_FALSE(NewSDKError(J(R"({"accessDeniedDetail": "text"})").AsObject())
                   .AccessDeniedDetail.has_value());
}

TEST(SDKErrorText, RendersOrUsesTheTextSet) {
  SDKError empty;
  EXPECT_EQ(SDKErrorText(empty),
            "SDKError:\n   StatusCode: 0\n   Code: \n   Message: \n   Data: \n");
  SDKError e = NewSDKError(J(R"({"code": "C", "message": "M", "statusCode": 400,
                                 "data": {"x": 1}})")
                               .AsObject());
  EXPECT_EQ(SDKErrorText(e),
            "SDKError:\n   StatusCode: 400\n   Code: C\n   Message: M\n   Data: {\"x\":1}\n");
  SetErrMsg(e, "custom");
  Error wrapped = ToError(e);
  EXPECT_EQ(wrapped.kind, ErrorKind::kService);
  EXPECT_EQ(wrapped.text, "custom");
  ASSERT_NE(wrapped.sdk, nullptr);
  EXPECT_EQ(wrapped.sdk->Code, "C");
}

TEST(Merge, LaterArgumentsWin) {
  StringPtrMap base{{"host", "h"}, {"a", "1"}, {"empty", ""}, {"absent", std::nullopt}};
  StringPtrMap over{{"a", "2"}, {"host", std::nullopt}};
  EXPECT_EQ(Merge(base, over),
            (StringPtrMap{{"host", "h"}, {"a", "2"}, {"empty", ""}}));
  const StringPtrMap* none = nullptr;
  EXPECT_EQ(Merge(none, over), (StringPtrMap{{"a", "2"}}));
  // Other arguments go through their JSON form: empty texts are skipped and
  // a value that is not a text stops the merge.
  EXPECT_EQ(Merge(base, J(R"({"a": "3", "e": ""})")),
            (StringPtrMap{{"host", "h"}, {"a", "3"}, {"empty", ""}}));
  EXPECT_EQ(Merge(over, J(R"({"b": 1})"), base), (StringPtrMap{{"a", "2"}}));
  EXPECT_EQ(Merge(over, json::Value(), base),
            (StringPtrMap{{"host", "h"}, {"a", "1"}, {"empty", ""}}));
}

}  // namespace
}  // namespace oxt::apicore
