/*
 * Exercises the client end to end against a recording fake transport and, once, against a loopback
 * HTTP server. SetUp installs a fixed clock and a transport factory that hands out one shared
 * Recorder, so each request is captured and answered from a queue; TearDown removes both. Request
 * cases compare the method, URL and body, and rebuild the ROA string to sign from the wire form to
 * check the Authorization header with HMAC-SHA1. Other tests cover error mapping, retries,
 * tolerant decoding, jobs streamed to a receiver, endpoint resolution and Init failures.
 */
#include "sdk/ryl-oxt-20201203/client/client.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apicore/model/elements.h"
#include "apicore/runtime/sdk_error.h"
#include "apicore/runtime/transport.h"
#include "base/clock.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "sdk/ryl-oxt-20201203/client/dynamic_models.h"
#include "sdk/ryl-oxt-20201203/client/endpoints.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"
#include "sdk/ryl-oxt-20201203/client/source_models.h"

namespace oxt::sdk {
namespace {

using apicore::HttpRequest;
using apicore::HttpResponse;
namespace openapi = apicore::openapi;

// The same credentials both initialise the clients and rebuild the expected signature, so the two
// must stay in step.
constexpr char kKeyId[] = "AKID-test";
constexpr char kSecret[] = "s3cr3t-value";

// --- An independent check of the ROA signature -----------------------------

std::string PercentDecode(std::string_view s, bool plus_is_space) {
  // Makes query keys and values comparable in decoded form; with plus_is_space set, "t+k" becomes
  // "t k".
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+' && plus_is_space) {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The output buffer holds four characters for every three input bytes, rounded up, plus the
// terminator that EVP_EncodeBlock writes. For SHA-1's 20 bytes that is 4*7+1=29, trimmed to the
// returned 28.
std::string HmacSha1Base64(const std::string& key, const std::string& data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &len);
  std::string b64(4 * ((len + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), mac,
                                static_cast<int>(len));
  b64.resize(static_cast<size_t>(n));
  return b64;
}

// The ROA string to sign rebuilt from what went over the wire: `target` is
// the raw path and query, `header` looks a header up by lower-case name.
std::string WireStringToSign(const std::string& method, const std::string& target,
                             const std::map<std::string, std::string>& headers) {
  // An absent header yields an empty string, so a missing Accept or Content-MD5 still contributes
  // its empty line.
  auto get = [&](const std::string& name) {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  };
  std::string out = method + "\n" + get("accept") + "\n" + get("content-md5") + "\n" +
                    get("content-type") + "\n" + get("date") + "\n";
  // Only x-qrv- headers are signed. The names are already lower case from the callers, and the map
  // keeps them sorted.
  for (const auto& [name, value] : headers) {  // std::map: sorted
    if (name.rfind("x-qrv-", 0) == 0) out += name + ":" + value + "\n";
  }
  // Without a '?' the target is only the path, and no query part is appended.
  const size_t q = target.find('?');
  out += target.substr(0, q);
  if (q != std::string::npos) {
    std::map<std::string, std::string> params;
    std::string_view rest = std::string_view(target).substr(q + 1);
    while (!rest.empty()) {
      const size_t amp = rest.find('&');
      std::string_view pair = rest.substr(0, amp);
      const size_t eq = pair.find('=');
      // The decoded parameters go into a sorted map, so the canonical order is by key whatever the
      // wire order; a repeated key keeps its last value.
      params[PercentDecode(pair.substr(0, eq), true)] =
          eq == std::string_view::npos ? "" : PercentDecode(pair.substr(eq + 1), true);
      if (amp == std::string_view::npos) break;
      rest.remove_prefix(amp + 1);
    }
    std::string canon;
    // A key with an empty value appears bare, without '='. For example, "/p?b=2&a" becomes
    // "/p?a&b=2".
    for (const auto& [k, v] : params) canon += "&" + k + (v.empty() ? "" : "=" + v);
    if (!canon.empty()) out += "?" + canon.substr(1);
  }
  return out;
}

// The whole Authorization value must equal "qrv <key id>:<signature>"; a request without the
// header fails.
bool RoaSignatureVerifies(const std::string& method, const std::string& target,
                          const std::map<std::string, std::string>& headers) {
  auto it = headers.find("authorization");
  if (it == headers.end()) return false;
  const std::string expected =
      std::string("qrv ") + kKeyId + ":" +
      HmacSha1Base64(kSecret, WireStringToSign(method, target, headers));
  return it->second == expected;
}

// --- A recording transport -------------------------------------------------

struct Recorder : apicore::HttpTransport {
  std::vector<HttpRequest> seen;
  // Tests set `answers` directly or through Answer; `seen` is cleared between cases by the tests
  // themselves.
  std::vector<HttpResponse> answers;  // served in order; the last repeats
  Result<HttpResponse> Send(const HttpRequest& request) override {
    seen.push_back(request);
    // With nothing queued, every call gets 200 with an empty JSON object.
    if (answers.empty()) return HttpResponse{200, "200 OK", {}, "{}"};
    HttpResponse r = answers.front();
    // Keeping the last answer means repeated retries keep receiving it.
    if (answers.size() > 1) answers.erase(answers.begin());
    return r;
  }
};

// Header names are lower-cased for lookup; if two names differ only in case, the later one wins.
std::map<std::string, std::string> LowerHeaders(const apicore::HttpHeaders& headers) {
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : headers) {
    std::string lower = k;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    out[lower] = v;
  }
  return out;
}

// Keeps the path and query after the host; the URL must have a '/' after the scheme's host.
std::string TargetOf(const std::string& url) {
  const size_t scheme = url.find("://");
  return url.substr(url.find('/', scheme + 3));
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixed clock makes the Date header predictable, so the header test can compare it
    // exactly.
    base::SetClock(&clock_);
    recorder_ = std::make_shared<Recorder>();
    // Every transport request, from every Client built during the test, returns the same Recorder,
    // so clients created inside a test body are recorded too.
    apicore::SetTransportFactory([rec = recorder_](const apicore::TransportSettings&)
                                     -> Result<std::shared_ptr<apicore::HttpTransport>> {
      return std::shared_ptr<apicore::HttpTransport>(rec);
    });
    openapi::Config config;
    config.SetAccessKeyId(kKeyId).SetAccessKeySecret(kSecret).SetRegionId("cn-shanghai");
    // The region resolves through the endpoint map, which gives the host that the URL cases
    // expect.
    ASSERT_TRUE(client_.Init(config));
  }
  void TearDown() override {
    // Removes the factory and clock installed in SetUp so they do not carry over into other tests.
    apicore::SetTransportFactory(nullptr);
    base::SetClock(nullptr);
  }
  void Answer(int64_t status, std::string body, apicore::HttpHeaders headers = {}) {
    // Replaces the queue with a single answer, which then repeats; its status text is the number
    // itself.
    recorder_->answers = {HttpResponse{status, std::to_string(status), std::move(headers),
                                       std::move(body)}};
  }

  // 2026-12-13T22:02:05Z
  base::FakeClock clock_{std::chrono::system_clock::time_point(
      std::chrono::seconds(1797199325))};
  std::shared_ptr<Recorder> recorder_;
  Client client_;
};

// Every request shape of the catalogue: method, URL, body, and a verifying
// signature over exactly what was sent.
TEST_F(ClientTest, OperationsSendTheirHttpContract) {
  struct Case {
    std::string name;
    std::function<bool(Client&)> call;
    std::string method;
    std::string url;
    // nullopt means no body is sent, and then no Content-Type header is expected either.
    std::optional<std::string> body;
  };
  const std::string host = "https://oxt.ryl.quvane.cloud";
  const std::vector<Case> cases = {
      {"GET with query and a path value holding / and a space",
       [](Client& c) {
         // '/' and the space in the path value are percent-encoded while '~' is kept; in the
         // query, the space in the token becomes '+'.
         return c.GetJob("a/b c~d", GetJobRequest().SetNeedDetail(true).SetToken("t k"))
             .has_value();
       },
       "GET", host + "/api/v1/jobs/a%2Fb%20c~d?NeedDetail=true&Token=t+k", std::nullopt},
      {"query numbers as decimal text, unset fields absent",
       [](Client& c) {
         return c.ListJobs(ListJobsRequest().SetPageNumber(1).SetPageSize(10)).has_value();
       },
       "GET", host + "/api/v1/jobs?PageNumber=1&PageSize=10", std::nullopt},
      {"map-valued Tags as one JSON text",
       [](Client& c) {
         return c.ListJobs(ListJobsRequest().SetTags({{"b", "2"}, {"a", "<1>"}}))
             .has_value();
       },
       "GET",
       host + "/api/v1/jobs?Tags=%7B%22a%22%3A%22%5Cu003c1%5Cu003e%22%2C%22b%22%3A%222%22%7D",
       std::nullopt},
      {"empty request: no query string",
       [](Client& c) { return c.ListJobs(ListJobsRequest()).has_value(); }, "GET",
       host + "/api/v1/jobs", std::nullopt},
      {"POST with a JSON body, keys in ascending order",
       [](Client& c) {
         CreateJobRequest r;
         r.SetDisplayName("d").SetJobType("PyTorchJob").SetPriority(3);
         r.SetJobSpecs({JobSpec().SetType("Worker").SetPodCount(2)});
         r.SetEnvs({{"K", "v&w"}});
         return c.CreateJob(r).has_value();
       },
       "POST", host + "/api/v1/jobs",
       R"({"DisplayName":"d","Envs":{"K":"v\u0026w"},"JobSpecs":[{"PodCount":2,"Type":)"
       R"("Worker"}],"JobType":"PyTorchJob","Priority":3})"},
      {"POST with no field set sends an empty object",
       [](Client& c) { return c.CreateCodeSource(CreateCodeSourceRequest()).has_value(); },
       "POST", host + "/api/v1/codesources", "{}"},
      {"DELETE with an encoded path parameter",
       [](Client& c) { return c.DeleteJob("j-1/2").has_value(); }, "DELETE",
       host + "/api/v1/jobs/j-1%2F2", std::nullopt},
      {"PUT with query",
       [](Client& c) {
         return c.StopTensorboard("tb 1", StopTensorboardRequest().SetWorkspaceId("w"))
             .has_value();
       },
       "PUT", host + "/api/v1/tensorboards/tb%201/stop?WorkspaceId=w", std::nullopt},
      {"two path parameters",
       [](Client& c) {
         return c.GetPodLogs("j", "p", GetPodLogsRequest().SetMaxLines(5)).has_value();
       },
       "GET", host + "/api/v1/jobs/j/pods/p/logs?MaxLines=5", std::nullopt},
      {"renamed query key JodId",
       [](Client& c) {
         return c.GetTensorboard("t", GetTensorboardRequest().SetJodId("j")).has_value();
       },
       "GET", host + "/api/v1/tensorboards/t?JodId=j", std::nullopt},
      {"GetQuota takes its path value from the request, encoded",
       [](Client& c) {
         // This row takes its path value from the request field rather than an argument, and still
         // encodes it.
         return c.GetQuota(GetQuotaRequest().SetQuotaId("q/1").SetWorkspaceId("w"))
             .has_value();
       },
       "GET", host + "/api/v1/quotas/q%2F1?WorkspaceId=w", std::nullopt},
      {"hand-added: raw path value",
       [](Client& c) { return c.DeleteWorkspaceWithOptions("w/1", {}, {}).has_value(); },
       "DELETE", host + "/api/v1/workspaces/w/1", std::nullopt},
      {"hand-added: path values from the request, also in the body",
       [](Client& c) {
         // The hand-added row fills both placeholders from request fields, and the body still
         // carries every listed field, including those used in the path.
         return c.CreateImageWithOptions(
                    CreateImageRequest().SetJobId("j").SetPodId("p").SetImageTag("t"),
                    {}, {})
             .has_value();
       },
       "POST", host + "/api/v1/jobs/j/pods/p/SaveContainerImage",
       R"({"ImageTag":"t","JobId":"j","PodId":"p"})"},
      {"hand-added warm-up: ImageId in path and query, QuotaId not sent",
       [](Client& c) {
         // ImageId appears in both the path and the query; QuotaId is set but the row does not
         // list it, so it is not sent.
         return c.CreateImageWarmUpJobWithOptions(
                    CreateImageWarmUpJobRequest().SetImageId("i-1").SetQuotaId("q"), {},
                    {})
             .has_value();
       },
       "POST", host + "/api/v1/images/i-1/warmup?ImageId=i-1", std::nullopt},
      {"ListClusterNodeInfos: a GET with a JSON body, IgnoreDetail not sent",
       [](Client& c) {
         // IgnoreDetail is set but not listed, and the body keys take the row's spelling rather
         // than the setter names.
         return c.ListClusterNodeInfosWithOptions(
                    ListClusterNodesRequest().SetCurrentPage(2).SetPageSize(50).SetIgnoreDetail(
                        true),
                    {}, {})
             .has_value();
       },
       "GET", host + "/api/v1/data/nodeInfos", R"({"current_page":2,"page_size":50})"},
      {"Login: renamed body keys",
       [](Client& c) {
         return c.LoginWithOptions(AuthRequest().SetUserName("u").SetPassword("p"), {}, {})
             .has_value();
       },
       "POST", host + "/api/v1/user/login", R"({"password":"p","username":"u"})"},
      {"pass-through operation",
       [](Client& c) {
         // A pass-through request sends its Query object unchanged, here a single number.
         DynamicRequest r;
         r.SetQuery({{"PageSize", apicore::json::Value(5)}});
         return c.ListWorkspaceMembers("w", r).has_value();
       },
       "GET", host + "/api/v1/workspaces/w/members?PageSize=5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty record so that the single-request check below applies to that
    // case alone.
    recorder_->seen.clear();
    ASSERT_TRUE(c.call(client_));
    ASSERT_EQ(recorder_->seen.size(), 1u);
    const HttpRequest& sent = recorder_->seen[0];
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.url, c.url);
    EXPECT_EQ(sent.body, c.body);
    const auto headers = LowerHeaders(sent.headers);
    // Content-Type is present exactly when a body was sent.
    EXPECT_EQ(headers.count("content-type"), c.body ? 1u : 0u);
    if (c.body) {
      EXPECT_EQ(headers.at("content-type"), "application/json; charset=utf-8");
    }
    // Checks the signature against exactly the path and query that were sent, as the server would
    // see them.
    EXPECT_TRUE(RoaSignatureVerifies(sent.method, TargetOf(sent.url), headers));
  }
}

TEST_F(ClientTest, RoaCallCarriesExactlyTheProtocolHeaders) {
  // A header given with nullopt is left out, while x-extra is passed through.
  ASSERT_TRUE(client_.GetJobWithOptions("j", GetJobRequest(),
                                        {{"x-extra", "1"}, {"x-absent", std::nullopt}}, {}));
  const auto headers = LowerHeaders(recorder_->seen.at(0).headers);
  std::vector<std::string> names;
  for (const auto& [k, v] : headers) names.push_back(k);
  // The map sorts the names, so this vector pins the exact and complete set of headers sent.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "accept", "authorization", "date", "host", "user-agent", "x-extra",
                       "x-qrv-action", "x-qrv-signature-method", "x-qrv-signature-nonce",
                       "x-qrv-signature-version", "x-qrv-version"}));
  EXPECT_EQ(headers.at("accept"), "application/json");
  EXPECT_EQ(headers.at("date"), "Sun, 13 Dec 2026 22:02:05 GMT");
  EXPECT_EQ(headers.at("host"), "oxt.ryl.quvane.cloud");
  EXPECT_EQ(headers.at("x-qrv-action"), "GetJob");
  EXPECT_EQ(headers.at("x-qrv-version"), "2020-12-03");
  EXPECT_EQ(headers.at("x-qrv-signature-method"), "HMAC-SHA1");
  EXPECT_EQ(headers.at("x-qrv-signature-version"), "1.0");
  // The nonce is fresh on each request; only its length of 32 characters is fixed.
  EXPECT_EQ(headers.at("x-qrv-signature-nonce").size(), 32u);
  EXPECT_EQ(headers.at("authorization").rfind("qrv AKID-test:", 0), 0u);
  EXPECT_TRUE(headers.at("user-agent").starts_with("KorvessaCloud ("));
}

TEST_F(ClientTest, SecurityTokenAddsTokenHeadersUnderTheSignature) {
  openapi::Config config;
  // A configured endpoint removes the need for a region, and the security token adds its own
  // headers.
  config.SetAccessKeyId(kKeyId).SetAccessKeySecret(kSecret).SetSecurityToken("tok");
  config.SetEndpoint("example.test");
  Client client;
  ASSERT_TRUE(client.Init(config));
  // This client was built inside the test, but the shared factory from SetUp still records its
  // request.
  ASSERT_TRUE(client.StopJob("j"));
  const HttpRequest& sent = recorder_->seen.at(0);
  const auto headers = LowerHeaders(sent.headers);
  EXPECT_EQ(sent.url, "https://example.test/api/v1/jobs/j/stop");
  EXPECT_EQ(headers.at("x-qrv-accesskey-id"), kKeyId);
  EXPECT_EQ(headers.at("x-qrv-security-token"), "tok");
  // The token headers start with x-qrv-, so they fall inside the signed string and the check
  // covers them.
  EXPECT_TRUE(RoaSignatureVerifies(sent.method, TargetOf(sent.url), headers));
}

TEST_F(ClientTest, ErrorAnswersBecomeServiceErrors) {
  struct Case {
    std::string name;
    int64_t status;
    std::string body;
    ErrorKind kind;
    std::string message;  // SDKError Message, or the error text otherwise
    std::optional<std::string> code;
  };
  // Each case sets the status and body, then expects the mapped kind, message and code on the
  // resulting error.
  const std::vector<Case> cases = {
      {"404 with JSON", 404,
       R"({"Code":"JobNotFound","Message":"not found","RequestId":"R1"})",
       ErrorKind::kService, "code: 404, not found request id: R1", "JobNotFound"},
      {"lower-case keys and requestid", 403,
       R"({"code":"Forbidden","message":"no","requestid":"R2"})", ErrorKind::kService,
       "code: 403, no request id: R2", "Forbidden"},
      {"500 with JSON but no message", 500, R"({"Code":"Boom"})", ErrorKind::kService,
       "code: 500, <none> request id: <none>", "Boom"},
      // Answers that are not service errors keep their status in the message.
      {"503 with an empty body", 503, "", ErrorKind::kService,
       "code: 503, <none> is not a map from string to dynamic value request id: <none>",
       std::nullopt},
      {"502 with a JSON list", 502, "[1]", ErrorKind::kService,
       "code: 502, [1] is not a map from string to dynamic value request id: <none>",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Answer repeats the same response, so the one GetJob call below sees exactly this case's
    // status and body.
    Answer(c.status, c.body);
    auto r = client_.GetJob("j", GetJobRequest());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind);
    if (c.kind == ErrorKind::kService) {
      ASSERT_TRUE(r.error().sdk);
      EXPECT_EQ(r.error().sdk->Message, c.message);
      EXPECT_EQ(r.error().sdk->Code, c.code);
      EXPECT_EQ(r.error().sdk->StatusCode, c.status);
    } else {
      EXPECT_EQ(r.error().text, c.message);
    }
  }

  // A body that is not JSON still yields a service error whose message starts with the status.
  Answer(500, "<html>oops</html>");
  auto non_json = client_.GetJob("j", GetJobRequest());
  ASSERT_FALSE(non_json);
  ASSERT_TRUE(non_json.error().sdk);
  EXPECT_TRUE(non_json.error().sdk->Message->starts_with("code: 500, "))
      << *non_json.error().sdk->Message;
}

TEST_F(ClientTest, ServiceErrorKeepsTheWholeBodyAsData) {
  Answer(404, R"({"Code":"JobNotFound","Message":"not found","RequestId":"R1"})");
  auto r = client_.GetJob("j", GetJobRequest());
  ASSERT_FALSE(r);
  const apicore::SDKError& e = *r.error().sdk;
  // Data holds the answer's JSON with a statusCode key added.
  EXPECT_EQ(e.Data,
            R"({"Code":"JobNotFound","Message":"not found","RequestId":"R1","statusCode":404})");
  EXPECT_EQ(e.Description, "<none>");
  EXPECT_EQ(r.error().text,
            "SDKError:\n   StatusCode: 404\n   Code: JobNotFound\n   Message: code: 404, "
            "not found request id: R1\n   Data: " +
                *e.Data + "\n");
}

TEST_F(ClientTest, RetriesOnlyWhenAskedAndOnlyServerErrors) {
  // Two answers are queued: a 503 first, then a 200. Without autoretry only the 503 is sent, and
  // the call fails.
  recorder_->answers = {HttpResponse{503, "503", {}, R"({"Code":"Busy"})"},
                        HttpResponse{200, "200", {}, R"({"JobId":"j"})"}};
  auto once = client_.GetJob("j", GetJobRequest());
  EXPECT_FALSE(once);
  EXPECT_EQ(recorder_->seen.size(), 1u);

  recorder_->seen.clear();
  recorder_->answers = {HttpResponse{503, "503", {}, R"({"Code":"Busy"})"},
                        HttpResponse{200, "200", {}, R"({"JobId":"j"})"}};
  // With autoretry and a backoff set, the 503 is retried and the second answer is decoded.
  auto retried = client_.GetJobWithOptions(
      "j", GetJobRequest(), {},
      RuntimeOptions().SetAutoretry(true).SetBackoffPolicy("yes").SetBackoffPeriod(1));
  ASSERT_TRUE(retried);
  EXPECT_EQ(retried->Body->JobId, "j");
  EXPECT_EQ(recorder_->seen.size(), 2u);
  // Each attempt is signed again with a new nonce, so the two header sets differ.
  EXPECT_NE(recorder_->seen[0].headers, recorder_->seen[1].headers);  // fresh nonce

  recorder_->seen.clear();
  // A 404 is a client error, so it is not retried even with autoretry on.
  Answer(404, R"({"Code":"NotFound"})");
  EXPECT_FALSE(client_.GetJobWithOptions("j", GetJobRequest(), {},
                                         RuntimeOptions().SetAutoretry(true)));
  EXPECT_EQ(recorder_->seen.size(), 1u);

  recorder_->seen.clear();
  // The 500 repeats on every attempt, so the number of recorded sends shows where the retry limit
  // stops.
  Answer(500, "");
  EXPECT_FALSE(client_.GetJobWithOptions("j", GetJobRequest(), {},
                                         RuntimeOptions().SetAutoretry(true)));
  EXPECT_EQ(recorder_->seen.size(), 4u);  // attempts 0..3
}

TEST_F(ClientTest, GetJobDecodesTolerantly) {
  // Numbers and a boolean arrive as strings, and unknown fields appear at the top level and inside
  // a pod, to show that decoding accepts both.
  Answer(200,
         R"({"JobId":"j-1","Duration":"120","Priority":"7","EnabledDebugger":"true",)"
         R"("Unknown":{"deep":[1,2]},"Pods":[{"PodId":"p","Extra":1}],)"
         R"("ElasticSpec":{"b":1,"a":2},"RequestId":"R"})",
         {{"X-Request-Id", "R"}});
  auto r = client_.GetJob("j-1", GetJobRequest());
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->StatusCode, 200);
  EXPECT_EQ(r->Headers->at("x-request-id"), "R");
  const GetJobResponseBody& b = *r->Body;
  EXPECT_EQ(b.JobId, "j-1");
  EXPECT_EQ(b.Duration, 120);
  EXPECT_EQ(b.Priority, 7);
  EXPECT_EQ(b.EnabledDebugger, true);
  ASSERT_TRUE(b.Pods);
  EXPECT_EQ(b.Pods->at(0).PodId, "p");
  // Re-encoding drops Unknown and the pod's Extra, turns the strings into typed values, and sorts
  // the ElasticSpec keys.
  EXPECT_EQ(apicore::model::ToJson(b),
            R"({"Duration":120,"ElasticSpec":{"a":2,"b":1},"EnabledDebugger":true,)"
            R"("JobId":"j-1","Pods":[{"PodId":"p"}],"Priority":7,"RequestId":"R"})");
}

// Collects the jobs handed over one at a time.
struct JobIds final : apicore::model::Elements<JobItem> {
  void Clear() override { ids.clear(); }
  void Add(JobItem&& job) override {
    // An absent id shows as "?" and an absent priority as 0, so a null job is recorded as "?/0".
    ids.push_back(job.JobId.value_or("?") + "/" + std::to_string(job.Priority.value_or(0)));
  }
  std::vector<std::string> ids;
};

// Listed jobs reach the receiver once each, in order, whether the answer is
// read as it is (first) or, after the reader declined a repeated key in
// the second job, decoded again from the start; a job that does not decode
// fails the call as decoding always did.
TEST_F(ClientTest, ListedJobsAreHandedOverOneAtATime) {
  struct Case {
    const char* body;
    std::vector<std::string> ids;
    const char* error;
  };
  // Case one has a null entry and a string priority. Case two repeats Priority within one job, and
  // the later value 2 is kept. Case three has a list as a priority, which fails with the field's
  // path in the message.
  const Case kCases[] = {
      {R"({"Jobs":[{"JobId":"a","Priority":1},null,{"JobId":"c","Priority":"3"}],)"
       R"("TotalCount":3})",
       {"a/1", "?/0", "c/3"}, nullptr},
      {R"({"Jobs":[{"JobId":"a"},{"JobId":"b","Priority":1,"Priority":2}],"TotalCount":2})",
       {"a/0", "b/2"}, nullptr},
      {R"({"Jobs":[{"JobId":"a"},{"JobId":"b","Priority":[]}]})", {},
       "fuzzyIntegerDecoder: not number or string, error found at body.Jobs[1].Priority"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    Answer(200, c.body);
    JobIds jobs;
    auto r = client_.ListJobsEachWithOptions(ListJobsRequest(), {}, {}, jobs);
    if (c.error != nullptr) {
      ASSERT_FALSE(r);
      // Only a substring of the error text is compared, so added context around the decoder
      // message does not break the check.
      EXPECT_NE(r.error().text.find(c.error), std::string::npos) << r.error().text;
      continue;
    }
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(jobs.ids, c.ids);
    ASSERT_TRUE(r->Body && r->Body->Jobs);
    // The jobs go only to the receiver; the response keeps an empty list, but TotalCount is still
    // decoded.
    EXPECT_TRUE(r->Body->Jobs->empty());
    EXPECT_EQ(r->Body->TotalCount, static_cast<std::int64_t>(c.ids.size()));
  }
}

TEST_F(ClientTest, HandAddedResponsesCarryTheBodyAlone) {
  Answer(200, R"({"success":true,"msg":"ok","AccessId":"a"})");
  auto r = client_.LoginWithOptions(AuthRequest().SetUserName("u"), {}, {});
  ASSERT_TRUE(r) << r.error().text;
  // The result of a hand-added operation wraps only the decoded body, with no status code or
  // headers.
  EXPECT_EQ(apicore::model::ToJson(*r), R"({"body":{"success":"true","AccessId":"a","msg":"ok"}})");
}

TEST(EndpointTest, Resolution) {
  struct Case {
    std::string name;
    std::optional<std::string> region;
    std::optional<std::string> endpoint;
    std::optional<std::string> network;
    std::string want;  // host, or the error text
    bool ok;
  };
  // Cases cover each step of GetEndpoint: a configured endpoint, a map hit, an empty endpoint, a
  // rule-built host with and without a network, a missing region and regions rejected before they
  // are put into a host.
  const std::vector<Case> cases = {
      {"configured endpoint wins", "cn-shanghai", "my.host:8080", std::nullopt,
       "my.host:8080", true},
      {"region in the map", "cn-beijing", std::nullopt, std::nullopt,
       "oxt.ryl.quvane.cloud", true},
      {"empty endpoint counts as none", "eu-central-1", "", std::nullopt,
       "oxt.ryl.quvane.cloud", true},
      {"region not in the map", "xx-north-9", std::nullopt, std::nullopt,
       "ryl-oxt.xx-north-9.quvane.cloud", true},
      {"network suffix for other regions", "xx-north-9", std::nullopt, "vpc",
       "ryl-oxt-vpc.xx-north-9.quvane.cloud", true},
      {"no region", std::nullopt, std::nullopt, std::nullopt,
       "RegionId is empty, please set a valid RegionId", false},
      // A region put into the host may not point the request elsewhere.
      {"region naming another host", "evil.example/x", std::nullopt, std::nullopt,
       "invalid region \"evil.example/x\": a region holds only lower-case letters, "
       "digits and -",
       false},
      {"region with a port", "x:1@h", std::nullopt, std::nullopt,
       "invalid region \"x:1@h\": a region holds only lower-case letters, digits and -",
       false},
      {"region with a line break", "a\nb", std::nullopt, std::nullopt,
       "invalid region \"a?b\": a region holds only lower-case letters, digits and -",
       false},
      {"upper-case region", "CN-X", std::nullopt, std::nullopt,
       "invalid region \"CN-X\": a region holds only lower-case letters, digits and -",
       false},
      {"odd region with its own endpoint is not put into a host", "Any.Thing",
       "my.host", std::nullopt, "my.host", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Client::GetEndpoint(std::string(kProductId), c.region, "regional", c.network,
                                 std::nullopt, EndpointMap(), c.endpoint);
    ASSERT_EQ(r.has_value(), c.ok);
    EXPECT_EQ(c.ok ? *r : r.error().text, c.want);
  }
  // One entry for each distinct region in kEndpointMapRegions.
  EXPECT_EQ(EndpointMap().size(), 49u);
  // The per-region host differs from the global host that the map gives for the same region.
  EXPECT_EQ(RegionalEndpoint("cn-shanghai"), "oxt.cn-shanghai.ryl.quvane.cloud");
}

TEST(EndpointTest, InitFailsWithoutRegionOrEndpoint) {
  Client client;
  // Neither a region nor an endpoint is configured, so endpoint resolution fails and Init returns
  // its error text.
  auto r = client.Init(openapi::Config().SetAccessKeyId("a"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "RegionId is empty, please set a valid RegionId");
}

// A real exchange with a loopback server that checks the signature itself.
TEST(LoopbackTest, ServerVerifiesRoaSignature) {
  httplib::Server server;
  std::vector<bool> verified;
  std::string seen_body;
  auto handler = [&](const httplib::Request& req, httplib::Response& res) {
    std::map<std::string, std::string> headers;
    for (const auto& [k, v] : req.headers) {
      std::string lower = k;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      headers[lower] = v;
    }
    verified.push_back(RoaSignatureVerifies(req.method, req.target, headers));
    seen_body = req.body;
    res.set_content(R"({"JobId":"j 1","RequestId":"R"})", "application/json");
  };
  // Each GET and POST on any path is answered by the same handler, which records whether the
  // signature verified.
  server.Get(".*", handler);
  server.Post(".*", handler);
  // Close each connection after its answer: the client keeps connections
  // open, and stop() would otherwise wait out the keep-alive time.
  server.set_keep_alive_max_count(1);
  // An ephemeral port on loopback avoids clashes; listening then runs on its own thread.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });

  Client client;
  // Plain http and an explicit endpoint let the client reach the loopback server without a region.
  ASSERT_TRUE(client.Init(openapi::Config()
                              .SetAccessKeyId(kKeyId)
                              .SetAccessKeySecret(kSecret)
                              .SetProtocol("http")
                              .SetEndpoint("127.0.0.1:" + std::to_string(port))));
  // A path value with a space and a '/' checks that the server's raw target matches what was
  // signed.
  auto got = client.GetJob("j 1/x", GetJobRequest().SetNeedDetail(true).SetToken("a b"));
  auto created = client.CreateJob(CreateJobRequest().SetDisplayName("n<1>"));
  // Stopping before join ends the listen loop on the other thread.
  server.stop();
  thread.join();

  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(got->Body->JobId, "j 1");
  ASSERT_TRUE(created) << created.error().text;
  // The last body seen shows '<' and '>' escaped in the JSON that was sent.
  EXPECT_EQ(seen_body, R"({"DisplayName":"n\u003c1\u003e"})");
  // Both requests passed the server's own signature check.
  EXPECT_EQ(verified, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace oxt::sdk
