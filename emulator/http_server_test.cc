/*
 * Runs the emulator end to end over HTTP. Each fixture test builds a Service with one access key
 * and a 3000 ms store step, binds an HttpServer to a free loopback port, serves it on a background
 * thread, and sends requests with cpp-httplib. API calls are signed with the client's own signing
 * helpers, while control calls under /_emulator go unsigned. The server's clock is a recorder, so
 * fault delays are counted without being slept. The tests cover error bodies, the job lifecycle
 * seen through polling, final statuses, listing queries, fault injection, reset, and decoding
 * answers into the SDK response records.
 */
#include "http_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apicore/sign/encode.h"
#include "apicore/sign/signer.h"
#include "apicore/sign/time_text.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"

namespace oxt::emulator {
namespace {

namespace sign = apicore::sign;
using Query = std::vector<std::pair<std::string, std::string>>;

// Real time, recorded sleeps: delays are checked without waiting for them.
class RecordingSleeper : public base::Clock {
 public:
  // Now passes through to the system clock; only Sleep is faked.
  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
  // Sleep adds to the total instead of blocking. The counter is atomic because the server sleeps
  // on its own thread while the test thread reads the total.
  void Sleep(std::chrono::milliseconds d) override { slept_ms += d.count(); }
  std::atomic<long long> slept_ms{0};
};

// When there is no answer, the empty text fails to parse. The EXPECT records the failure, and an
// empty object is returned so later lookups yield "<absent>" instead of crashing.
json::Object Json(const httplib::Result& r) {
  auto v = json::Parse(r ? r->body : "");
  EXPECT_TRUE(v && v->IsObject()) << (r ? r->body : "no answer");
  return v && v->IsObject() ? v->AsObject() : json::Object();
}

// Strings come back unquoted and every other value as its JSON text. A number therefore compares
// as "3" and an array as ["two","three"]; a missing key gives the marker "<absent>".
std::string Text(const json::Object& o, std::string_view key) {
  const json::Value* v = o.Find(key);
  if (v == nullptr) return "<absent>";
  return v->IsString() ? v->AsString() : json::Write(*v);
}

// Three jobs with create times one second apart. j1 has one pod with three log lines, and the
// third id holds a slash and a space to exercise path decoding.
constexpr char kSeed[] = R"({"Jobs": [
  {"JobId": "j1", "DisplayName": "alpha train", "JobType": "TFJob", "Status": "Running",
   "GmtCreateTime": "2024-01-01T00:00:01Z", "Settings": {"Tags": {"team": "a"}},
   "Pods": [{"PodId": "j1-worker-0", "PodUid": "u1", "Status": "Running"}],
   "PodLogs": {"j1-worker-0": ["one", "two", "three"]}},
  {"JobId": "j2", "DisplayName": "beta", "JobType": "PyTorchJob", "Status": "Succeeded",
   "GmtCreateTime": "2024-01-01T00:00:02Z", "Settings": {"Tags": {"team": "b"}}},
  {"JobId": "a/b c", "DisplayName": "odd id", "Status": "Succeeded",
   "GmtCreateTime": "2024-01-01T00:00:03Z"}
]})";

class EmulatorServerTest : public ::testing::Test {
 protected:
  // When advance_on_poll is true, each GetJob poll moves a job one step along its lifecycle, as
  // the polling tests show. WaitUntilServing keeps the first call from racing the accept loop.
  void Start(bool advance_on_poll, const char* seed = nullptr) {
    ServiceSettings s;
    s.auth.keys = {{"AK1", "secret-1"}};
    s.store.step = std::chrono::milliseconds(3000);
    s.store.advance_on_poll = advance_on_poll;
    if (seed != nullptr) s.seed = json::Parse(seed).value();
    service_ = Service::Create(std::move(s)).value();
    server_ = std::make_unique<HttpServer>(*service_, &sleeper_);
    port_ = server_->Bind("127.0.0.1", 0).value();
    thread_ = std::thread([this] { server_->Serve(); });
    server_->WaitUntilServing();
  }

  // Stop comes before join because Serve only returns after Stop.
  void TearDown() override {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
  }

  // A call signed as the client signs it; `secret` empty sends no
  // authorization header.
  httplib::Result Call(const std::string& method, const std::string& path, const Query& query = {},
                       const std::string& body = "", const std::string& secret = "secret-1") {
    // The header names are lowercase, and this same map is both signed and sent. Any header added
    // here after signing would not be covered by the signature.
    sign::StringMap headers{{"accept", "application/json"},
                            {"date", sign::GetHttpDate()},
                            {"host", "127.0.0.1"},
                            {"x-qrv-action", "Test"},
                            {"x-qrv-signature-method", "HMAC-SHA1"},
                            {"x-qrv-signature-nonce", sign::GetNonce()},
                            {"x-qrv-signature-version", "1.0"},
                            {"x-qrv-version", "2020-12-03"}};
    // A content type is sent only with a body, so bodiless calls sign and send the same header
    // set.
    if (!body.empty()) headers["content-type"] = "application/json; charset=utf-8";
    sign::StringMap signed_query;
    std::string target = path;
    // Each query pair goes raw into the signed map and form-escaped into the target. For example,
    // ("DisplayName","alpha train") is signed as is and sent with its space escaped.
    for (size_t i = 0; i < query.size(); ++i) {
      signed_query[query[i].first] = query[i].second;
      target += (i == 0 ? "?" : "&") + sign::FormEscape(query[i].first) + "=" +
                sign::FormEscape(query[i].second);
    }
    // An empty secret sends no authorization header at all. This produces the "unsigned" case,
    // which the server answers with MissingAuthorization.
    if (!secret.empty()) {
      const std::string to_sign = sign::GetStringToSign(
          sign::SignedRequest{method, path, headers, signed_query});
      // AK1 is the key registered in Start. Signing with any other secret, such as "secret-2",
      // gives SignatureDoesNotMatch.
      headers["authorization"] = "qrv AK1:" + sign::GetROASignature(to_sign, secret);
    }
    httplib::Request req;
    req.method = method;
    req.path = target;
    for (const auto& [k, v] : headers) req.headers.emplace(k, *v);
    req.body = body;
    return Client().send(req);
  }

  // An unsigned call to the control API.
  httplib::Result Control(const std::string& method, const std::string& path,
                          const std::string& body = "") {
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.body = body;
    return Client().send(req);
  }

  // URL encoding is off so that the already-escaped target, for example a%2Fb%20c, travels exactly
  // as built and is not escaped a second time.
  httplib::Client Client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_url_encode(false);
    return c;
  }

  // sleeper_ is declared before server_, so it is destroyed after the server that holds a pointer
  // to it.
  RecordingSleeper sleeper_;
  std::unique_ptr<Service> service_;
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(EmulatorServerTest, RejectedCallsGetTheServiceErrorBody) {
  Start(false, kSeed);
  struct Case {
    const char* name;
    httplib::Result result;
    int status;
    const char* code;
  };
  // This request is built by hand with an authorization header but no date header, and the
  // expected answer is MissingDate.
  httplib::Request no_date;
  no_date.method = "GET";
  no_date.path = "/api/v1/jobs";
  no_date.headers.emplace("authorization", "qrv AK1:abc");
  Case cases[] = {
      {"unsigned", Call("GET", "/api/v1/jobs", {}, "", ""), 400, "MissingAuthorization"},
      {"missing date", Client().send(no_date), 400, "MissingDate"},
      {"bad signature", Call("GET", "/api/v1/jobs", {}, "", "secret-2"), 403,
       "SignatureDoesNotMatch"},
      {"unknown path", Call("GET", "/api/v1/nothing"), 404, "InvalidAction.NotFound"},
      {"unknown method", Call("PUT", "/api/v1/jobs"), 404, "InvalidAction.NotFound"},
      {"missing job", Call("GET", "/api/v1/jobs/j9"), 404, "JobNotFound"},
      {"bad page size", Call("GET", "/api/v1/jobs", {{"PageSize", "0"}}), 400, "InvalidParameter"},
      {"bad tags", Call("GET", "/api/v1/jobs", {{"Tags", "[1]"}}), 400, "InvalidParameter"},
      {"create without a JSON object", Call("POST", "/api/v1/jobs", {}, "[1]"), 400,
       "InvalidParameter"},
  };
  // Every rejected call must carry Code, Message and a RequestId equal to the x-qrv-request-id
  // header.
  for (Case& c : cases) {
    ASSERT_TRUE(c.result) << c.name;
    EXPECT_EQ(c.result->status, c.status) << c.name;
    json::Object body = Json(c.result);
    EXPECT_EQ(Text(body, "Code"), c.code) << c.name;
    EXPECT_NE(Text(body, "Message"), "<absent>") << c.name;
    EXPECT_EQ(Text(body, "RequestId"), c.result->get_header_value("x-qrv-request-id")) << c.name;
  }
  // Nothing of the secret shows in any answer.
  for (Case& c : cases) EXPECT_EQ(c.result->body.find("secret"), std::string::npos);
}

TEST_F(EmulatorServerTest, CreatedJobIsFollowedToItsEndByPolling) {
  Start(true);
  const std::string body =
      R"({"DisplayName":"t","JobSpecs":[{"PodCount":2,"Type":"Worker"}],"JobType":"PyTorchJob"})";
  auto created = Call("POST", "/api/v1/jobs", {}, body);
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 200) << created->body;
  json::Object answer = Json(created);
  const std::string id = Text(answer, "JobId");
  // The create answer holds exactly two keys, JobId and RequestId.
  EXPECT_EQ(answer.size(), 2u);
  EXPECT_EQ(Text(answer, "RequestId"), created->get_header_value("x-qrv-request-id"));

  // The body is kept byte for byte, per action and per job.
  EXPECT_EQ(Control("GET", "/_emulator/requests/CreateJob/body")->body, body);
  EXPECT_EQ(Control("GET", "/_emulator/jobs/" + id + "/request")->body, body);
  json::Object seen = Json(Control("GET", "/_emulator/requests/CreateJob"));
  EXPECT_EQ(Text(seen, "Method"), "POST");
  EXPECT_EQ(Text(seen, "Path"), "/api/v1/jobs");
  // The authorization header is left out of the recorded headers, while the others, such as
  // x-qrv-version, are kept.
  EXPECT_EQ(Text(*seen.Find("Headers")->IfObject(), "authorization"), "<absent>");
  EXPECT_EQ(Text(*seen.Find("Headers")->IfObject(), "x-qrv-version"), "2020-12-03");

  std::vector<std::string> statuses;
  // Four polls give Queuing, Running, Succeeded, Succeeded: each poll advances one step and the
  // end state holds. With NeedDetail=false the answer carries no Pods.
  for (int i = 0; i < 4; ++i) {
    json::Object job = Json(Call("GET", "/api/v1/jobs/" + id, {{"NeedDetail", "false"}}));
    statuses.push_back(Text(job, "Status"));
    EXPECT_EQ(job.Find("Pods"), nullptr);
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"Queuing", "Running", "Succeeded", "Succeeded"}));

  // Without NeedDetail the pods are included: two, from PodCount 2.
  json::Object detail = Json(Call("GET", "/api/v1/jobs/" + id));
  ASSERT_NE(detail.Find("Pods"), nullptr);
  EXPECT_EQ(detail.Find("Pods")->AsArray().size(), 2u);

  // With PageSize 1 the page holds one pod while TotalCount stays 2. The request id key here is
  // lowercase "requestId".
  json::Object pods = Json(Call("GET", "/api/v1/jobs/" + id + "/pods", {{"PageSize", "1"}}));
  EXPECT_EQ(Text(pods, "TotalCount"), "2");
  EXPECT_EQ(pods.Find("Pods")->AsArray().size(), 1u);
  EXPECT_NE(Text(pods, "requestId"), "<absent>");

  json::Object events = Json(Call("GET", "/api/v1/jobs/" + id + "/events"));
  // For this action RequestId is a number, not a string.
  EXPECT_TRUE(events.Find("RequestId")->IsNumber());
  EXPECT_EQ(events.Find("Events")->AsArray().size(), 4u);

  EXPECT_EQ(Call("DELETE", "/api/v1/jobs/" + id)->status, 200);
  EXPECT_EQ(Call("GET", "/api/v1/jobs/" + id)->status, 404);
}

TEST_F(EmulatorServerTest, JobsEndFailedOrStoppedWhenTold) {
  Start(true);
  // Four polls are enough to reach an end state, as the lifecycle test shows.
  auto final_status = [&](const std::string& id) {
    std::string status;
    for (int i = 0; i < 4; ++i) status = Text(Json(Call("GET", "/api/v1/jobs/" + id)), "Status");
    return status;
  };
  // A final status can be set at creation through an env or a tag, with any letter case ("failed"
  // gives "Failed"). It can also be set later through the control API.
  const std::string by_env =
      Text(Json(Call("POST", "/api/v1/jobs", {}, R"({"Envs":{"EMULATOR_FINAL_STATUS":"failed"}})")),
           "JobId");
  EXPECT_EQ(final_status(by_env), "Failed");

  const std::string by_tag = Text(
      Json(Call("POST", "/api/v1/jobs", {},
                R"({"Settings":{"Tags":{"EMULATOR_FINAL_STATUS":"Stopped"}}})")),
      "JobId");
  EXPECT_EQ(final_status(by_tag), "Stopped");

  const std::string by_control = Text(Json(Call("POST", "/api/v1/jobs", {}, "{}")), "JobId");
  EXPECT_EQ(Control("POST", "/_emulator/jobs/" + by_control + "/final-status",
                    R"({"Status":"Failed"})")->status, 200);
  EXPECT_EQ(final_status(by_control), "Failed");

  // A final status value that is not known is rejected with 400.
  EXPECT_EQ(Call("POST", "/api/v1/jobs", {}, R"({"Envs":{"EMULATOR_FINAL_STATUS":"Done"}})")->status,
            400);

  const std::string stopped = Text(Json(Call("POST", "/api/v1/jobs", {}, "{}")), "JobId");
  // This single poll moves the job out of Queuing before the stop.
  Call("GET", "/api/v1/jobs/" + stopped);
  json::Object stop = Json(Call("POST", "/api/v1/jobs/" + stopped + "/stop"));
  EXPECT_EQ(Text(stop, "JobId"), stopped);
  // The listing reports Stopping, and the next GetJob poll reports Stopped. Only that poll moves
  // the status on.
  EXPECT_EQ(Text(Json(Call("GET", "/api/v1/jobs", {{"JobId", stopped}})).Find("Jobs")->AsArray()[0].AsObject(),
                 "Status"),
            "Stopping");
  EXPECT_EQ(Text(Json(Call("GET", "/api/v1/jobs/" + stopped)), "Status"), "Stopped");
}

TEST_F(EmulatorServerTest, ListJobsReadsItsQueryAsTheClientEncodesIt) {
  Start(false, kSeed);
  struct Case {
    Query query;
    std::string ids;
    std::string total;
  };
  // With no query, the order is newest first. Empty JobType and Status values filter nothing.
  // Ascending sort with page 1 of size 2 yields j1,j2 while the total stays 3. The JobIds list
  // tolerates a space after the comma.
  const Case kCases[] = {
      {{}, "a/b c,j2,j1", "3"},
      {{{"DisplayName", "alpha train"}, {"JobType", ""}, {"Status", ""}}, "j1", "1"},
      {{{"Tags", R"({"team":"b"})"}}, "j2", "1"},
      {{{"SortBy", "GmtCreateTime"}, {"Order", "asc"}, {"PageNumber", "1"}, {"PageSize", "2"}},
       "j1,j2", "3"},
      {{{"JobIds", "j1, j2"}, {"ShowOwn", "false"}}, "j2,j1", "2"},
      {{{"ShowOwn", "true"}}, "", "0"},  // seeded jobs belong to nobody's key
  };
  for (const Case& c : kCases) {
    auto r = Call("GET", "/api/v1/jobs", c.query);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    json::Object body = Json(r);
    std::string ids;
    for (const json::Value& j : body.Find("Jobs")->AsArray()) {
      ids += (ids.empty() ? "" : ",") + Text(j.AsObject(), "JobId");
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(Text(body, "TotalCount"), c.total);
    EXPECT_NE(Text(body, "RequestId"), "<absent>");
  }
  // A path parameter is matched after decoding: "a/b c" travels as a%2Fb%20c.
  auto odd = Call("GET", "/api/v1/jobs/" + sign::GetEncodeParam(std::string_view("a/b c")));
  EXPECT_EQ(Text(Json(odd), "DisplayName"), "odd id");

  // MaxLines 2 keeps the last two of the three lines, and Logs is an array, so Text renders it as
  // JSON.
  json::Object logs =
      Json(Call("GET", "/api/v1/jobs/j1/pods/j1-worker-0/logs", {{"MaxLines", "2"}}));
  EXPECT_EQ(Text(logs, "Logs"), R"(["two","three"])");
  EXPECT_EQ(Text(logs, "PodUid"), "u1");
  EXPECT_EQ(Call("GET", "/api/v1/jobs/j1/pods/nope/events")->status, 404);
}

TEST_F(EmulatorServerTest, InjectedFaultsAnswerTheNextCallsOfAnAction) {
  Start(false, kSeed);
  // Count 2 makes the next two GetJob calls fail, after which calls are answered normally. The
  // ListJobs fault has no Count and affects only the next call.
  ASSERT_EQ(Control("POST", "/_emulator/faults",
                    R"({"Action":"GetJob","Count":2,"Status":503,"Code":"Busy","Message":"m"})")
                ->status,
            200);
  ASSERT_EQ(Control("POST", "/_emulator/faults", R"({"Action":"ListJobs","Status":500,"Body":""})")
                ->status,
            200);
  for (int i = 0; i < 2; ++i) {
    auto r = Call("GET", "/api/v1/jobs/j1");
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(Text(Json(r), "Code"), "Busy");
  }
  EXPECT_EQ(Call("GET", "/api/v1/jobs/j1")->status, 200);
  auto empty = Call("GET", "/api/v1/jobs");
  EXPECT_EQ(empty->status, 500);
  // The "Body" value is sent verbatim, so an empty string gives an empty body that is not JSON.
  EXPECT_EQ(empty->body, "");
  EXPECT_EQ(Call("GET", "/api/v1/jobs")->status, 200);

  // A delay answers normally, late; a dropped call gets no answer at all.
  Control("POST", "/_emulator/faults", R"({"Action":"*","DelayMs":250})");
  EXPECT_EQ(Call("GET", "/api/v1/jobs/j2")->status, 200);
  EXPECT_EQ(sleeper_.slept_ms.load(), 250);
  Control("POST", "/_emulator/faults", R"({"Action":"GetJob","Drop":true})");
  auto dropped = Call("GET", "/api/v1/jobs/j2");
  // With Drop, the server closes without answering, so httplib returns an empty Result.
  EXPECT_FALSE(dropped) << "status " << (dropped ? dropped->status : 0);
  EXPECT_EQ(Call("GET", "/api/v1/jobs/j2")->status, 200);

  // Each of these is rejected: no Action, no effect, a status below 100, an unknown key, and a
  // body that is not JSON.
  const char* kBadFaults[] = {R"({"Status":500})", R"({"Action":"GetJob"})",
                              R"({"Action":"GetJob","Status":99})",
                              R"({"Action":"GetJob","Status":500,"Colour":1})", "nope"};
  for (const char* f : kBadFaults) EXPECT_EQ(Control("POST", "/_emulator/faults", f)->status, 400) << f;

  Control("POST", "/_emulator/faults", R"({"Action":"GetJob","Status":500})");
  // Deleting the faults clears a pending one before it fires.
  EXPECT_EQ(Control("DELETE", "/_emulator/faults")->status, 200);
  EXPECT_EQ(Call("GET", "/api/v1/jobs/j2")->status, 200);
}

TEST_F(EmulatorServerTest, ResetReturnsToTheSeed) {
  Start(true, kSeed);
  Call("POST", "/api/v1/jobs", {}, "{}");
  EXPECT_EQ(Call("DELETE", "/api/v1/jobs/j2")->status, 200);
  // A job still running cannot be deleted.
  EXPECT_EQ(Call("DELETE", "/api/v1/jobs/j1")->status, 400);  // still running
  Control("POST", "/_emulator/faults", R"({"Action":"GetJob","Status":500})");
  // Reset restores the seeded jobs, which undoes both the create and the deletion of j2. It also
  // drops pending faults and forgets recorded requests.
  ASSERT_EQ(Control("POST", "/_emulator/reset")->status, 200);
  EXPECT_EQ(Text(Json(Call("GET", "/api/v1/jobs")), "TotalCount"), "3");
  EXPECT_EQ(Call("GET", "/api/v1/jobs/j2")->status, 200);
  EXPECT_EQ(Control("GET", "/_emulator/requests/CreateJob")->status, 404);
}

// Every answer must decode into the client's records without error: a key
// with the wrong type (GetJobEvents' numeric RequestId, ListJobPods'
// "requestId") would fail the client's decoding or lose the field.
TEST_F(EmulatorServerTest, AnswersDecodeIntoTheServiceRecords) {
  // Priority is echoed back, and EnabledDebugger defaults to false. Pod ids take the form "<job
  // id>-worker-<n>".
  Start(true, kSeed);
  const std::string body =
      R"({"DisplayName":"t","Priority":3,"JobSpecs":[{"PodCount":1,"Type":"Worker"}]})";
  auto created = apicore::model::FromJson<sdk::CreateJobResponseBody>(
      Call("POST", "/api/v1/jobs", {}, body)->body);
  ASSERT_TRUE(created.has_value()) << created.error().text;
  ASSERT_TRUE(created->JobId && created->RequestId);
  const std::string id = *created->JobId;

  auto job = apicore::model::FromJson<sdk::GetJobResponseBody>(Call("GET", "/api/v1/jobs/" + id)->body);
  ASSERT_TRUE(job.has_value()) << job.error().text;
  EXPECT_EQ(job->Status, "Queuing");
  EXPECT_EQ(job->Priority, 3);
  EXPECT_EQ(job->EnabledDebugger, false);
  ASSERT_TRUE(job->Pods && job->Pods->size() == 1);
  EXPECT_EQ((*job->Pods)[0].PodId, id + "-worker-0");
  EXPECT_TRUE((*job->Pods)[0].PodUid.has_value());

  auto list = apicore::model::FromJson<sdk::ListJobsResponseBody>(Call("GET", "/api/v1/jobs")->body);
  ASSERT_TRUE(list.has_value()) << list.error().text;
  // The created job joins the three seeded jobs and lists first as the newest.
  EXPECT_EQ(list->TotalCount, 4);
  EXPECT_EQ(list->Jobs->size(), 4u);
  EXPECT_EQ((*list->Jobs)[0].JobId, id);

  auto pods = apicore::model::FromJson<sdk::ListJobPodsResponseBody>(
      Call("GET", "/api/v1/jobs/" + id + "/pods")->body);
  ASSERT_TRUE(pods.has_value()) << pods.error().text;
  EXPECT_EQ(pods->TotalCount, 1);
  EXPECT_TRUE(pods->RequestId.has_value());

  auto events = apicore::model::FromJson<sdk::GetJobEventsResponseBody>(
      Call("GET", "/api/v1/jobs/" + id + "/events")->body);
  ASSERT_TRUE(events.has_value()) << events.error().text;
  EXPECT_TRUE(events->RequestId.has_value());
  EXPECT_EQ(events->Events->size(), 2u);

  auto pod_events = apicore::model::FromJson<sdk::GetPodEventsResponseBody>(
      Call("GET", "/api/v1/jobs/j1/pods/j1-worker-0/events")->body);
  ASSERT_TRUE(pod_events.has_value()) << pod_events.error().text;
  EXPECT_EQ(pod_events->PodUid, "u1");

  auto logs = apicore::model::FromJson<sdk::GetPodLogsResponseBody>(
      Call("GET", "/api/v1/jobs/j1/pods/j1-worker-0/logs")->body);
  ASSERT_TRUE(logs.has_value()) << logs.error().text;
  EXPECT_EQ(logs->Logs->size(), 3u);

  auto stopped = apicore::model::FromJson<sdk::StopJobResponseBody>(
      Call("POST", "/api/v1/jobs/" + id + "/stop")->body);
  ASSERT_TRUE(stopped.has_value()) << stopped.error().text;
  EXPECT_EQ(stopped->JobId, id);
  // This poll moves the job from Stopping to Stopped, so the delete that follows is allowed.
  Call("GET", "/api/v1/jobs/" + id);  // Stopping -> Stopped
  auto deleted = apicore::model::FromJson<sdk::DeleteJobResponseBody>(
      Call("DELETE", "/api/v1/jobs/" + id)->body);
  ASSERT_TRUE(deleted.has_value()) << deleted.error().text;
  EXPECT_EQ(deleted->JobId, id);
}

TEST(EmulatorService, ControlApiAnswersLoopbackOnly) {
  auto service = Service::Create(ServiceSettings{}).value();
  IncomingRequest r;
  r.method = "POST";
  r.target = "/_emulator/reset";
  r.remote_addr = "10.1.2.3";
  EXPECT_EQ(service->Handle(r).status, 403);
  r.remote_addr = "127.0.0.1";
  EXPECT_EQ(service->Handle(r).status, 200);
}

}  // namespace
}  // namespace oxt::emulator
