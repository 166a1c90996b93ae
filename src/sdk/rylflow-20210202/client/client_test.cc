/*
 * Tests the pipeline client end to end against a recording transport. The factory installed in
 * SetUp hands every client the fixture's Recorder, which keeps each HTTP request and answers 200
 * with a JSON body. The cases check which endpoint is chosen, the method, URL, body and signing
 * headers each operation sends, and how an answer is decoded into records. TearDown clears the
 * factory so later tests do not see this recorder.
 */
#include "sdk/rylflow-20210202/client/client.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apicore/runtime/transport.h"
#include "sdk/rylflow-20210202/client/endpoints.h"

namespace oxt::sdk::rylflow {
namespace {

using apicore::HttpRequest;
using apicore::HttpResponse;
namespace openapi = apicore::openapi;

// seen keeps a copy of every request in send order. Replacing answer before a call changes what
// the client decodes.
struct Recorder : apicore::HttpTransport {
  std::vector<HttpRequest> seen;
  std::string answer = "{}";
  Result<HttpResponse> Send(const HttpRequest& request) override {
    seen.push_back(request);
    return HttpResponse{200, "200 OK", {{"Content-Type", "application/json"}}, answer};
  }
};

// Compares header names without regard to case; lower_name must already be lower case. An absent
// header gives "", so the checks fail by inequality instead of erroring.
std::string Header(const HttpRequest& r, const std::string& lower_name) {
  for (const auto& [k, v] : r.headers) {
    std::string lower = k;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == lower_name) return v;
  }
  return "";
}

class PipelineClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures the fixture's shared pointer, so every transport created during a test
    // is this same Recorder.
    apicore::SetTransportFactory([rec = recorder_](const apicore::TransportSettings&)
                                     -> Result<std::shared_ptr<apicore::HttpTransport>> {
      return std::shared_ptr<apicore::HttpTransport>(rec);
    });
  }
  void TearDown() override { apicore::SetTransportFactory(nullptr); }

  static openapi::Config BaseConfig() {
    openapi::Config config;
    // Fixed credentials and the v2 algorithm; every signed request's authorization header is later
    // expected to begin with "qrv AK:".
    config.SetAccessKeyId("AK").SetAccessKeySecret("SK").SetSignatureAlgorithm("v2");
    return config;
  }

  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(PipelineClientTest, EndpointFromConfigurationRegionMapOrCentralHost) {
  struct Case {
    const char* name;
    std::optional<std::string> region;
    std::optional<std::string> endpoint;
    std::string host;
  };
  // A region outside the map, and no region at all, both fall back to the central host. A
  // configured endpoint overrides the region, while an empty one counts as none, so cn-beijing
  // resolves to its regional host.
  const Case cases[] = {
      {"mapped region", "cn-hangzhou", std::nullopt, "rylflow.cn-hangzhou.quvane.cloud"},
      {"another mapped region", "ap-south-1", std::nullopt, "rylflow.ap-south-1.quvane.cloud"},
      {"region outside the map", "cn-qingdao", std::nullopt, std::string(kCentralEndpoint)},
      {"no region at all", std::nullopt, std::nullopt, std::string(kCentralEndpoint)},
      {"configured endpoint wins", "cn-hangzhou", "127.0.0.1:8080", "127.0.0.1:8080"},
      {"empty configured endpoint is no endpoint", "cn-beijing", "",
       "rylflow.cn-beijing.quvane.cloud"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openapi::Config config = BaseConfig();
    if (c.region) config.SetRegionId(*c.region);
    if (c.endpoint) config.SetEndpoint(*c.endpoint);
    Client client;
    ASSERT_TRUE(client.Init(config).has_value());
    EXPECT_EQ(client.Endpoint, c.host);
  }
  // The map holds 14 distinct regions; a repeated region in kEndpointMapRegions would not add an
  // entry, because emplace keeps the first.
  EXPECT_EQ(EndpointMap().size(), 14u);
}

TEST_F(PipelineClientTest, OperationsSendTheirHttpContract) {
  struct Case {
    const char* name;
    std::function<bool(Client&)> call;
    std::string method;
    std::string url;
    std::optional<std::string> body;
  };
  // Every case sets cn-shanghai, so each expected URL starts with that region's host over HTTPS.
  const std::string host = "https://rylflow.cn-shanghai.quvane.cloud";
  const std::vector<Case> cases = {
      {"CreateRun: the set fields as a JSON body",
       [](Client& c) {
         // The setters run in the order Name, WorkspaceId, PipelineManifest, NoConfirmRequired.
         // The expected JSON instead follows the table's key order: Name, NoConfirmRequired,
         // PipelineManifest, WorkspaceId. Unset keys are left out.
         return c.CreateRunWithOptions(CreateRunRequest()
                                           .SetName("run 1")
                                           .SetWorkspaceId("0")
                                           .SetPipelineManifest("a: \"10\"\n")
                                           .SetNoConfirmRequired(true),
                                       {}, {})
             .has_value();
       },
       "POST", host + "/api/v1/runs",
       R"({"Name":"run 1","NoConfirmRequired":true,"PipelineManifest":"a: \"10\"\n",)"
       R"("WorkspaceId":"0"})"},
      {"CreateRun with nothing set sends an empty object",
       [](Client& c) { return c.CreateRunWithOptions({}, {}, {}).has_value(); }, "POST",
       host + "/api/v1/runs", "{}"},
      {"GetCallerProvider",
       [](Client& c) { return c.GetCallerProviderWithOptions({}, {}).has_value(); }, "GET",
       host + "/api/v1/provider", std::nullopt},
      {"ListPipelines: the set fields as query",
       [](Client& c) {
         // Query parameters follow the table order, so PageSize comes before PipelineIdentifier,
         // and the space in "split data" is sent as "+".
         return c.ListPipelinesWithOptions(ListPipelinesRequest()
                                               .SetPipelineIdentifier("split data")
                                               .SetPipelineProvider("acme")
                                               .SetPipelineVersion("v1")
                                               .SetPageSize(5),
                                           {}, {})
             .has_value();
       },
       "GET",
       host + "/api/v1/pipelines?PageSize=5&PipelineIdentifier=split+data"
              "&PipelineProvider=acme&PipelineVersion=v1",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing seen for each case keeps the one-request check tied to this case's call alone.
    recorder_->seen.clear();
    openapi::Config config = BaseConfig();
    config.SetRegionId("cn-shanghai");
    Client client;
    ASSERT_TRUE(client.Init(config).has_value());
    ASSERT_TRUE(c.call(client));
    ASSERT_EQ(recorder_->seen.size(), 1u);
    const HttpRequest& r = recorder_->seen.front();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.url, c.url);
    // The body is compared as an optional: the GET rows list no body keys, so no body is sent at
    // all and the expected value is nullopt.
    EXPECT_EQ(r.body, c.body);
    // Every operation is expected to send the API version header and an AK signature, whatever its
    // method.
    EXPECT_EQ(Header(r, "x-qrv-version"), "2021-02-02");
    EXPECT_EQ(Header(r, "authorization").rfind("qrv AK:", 0), 0u);
  }
}

TEST_F(PipelineClientTest, DecodesAnswersIntoRecords) {
  openapi::Config config = BaseConfig();
  Client client;
  ASSERT_TRUE(client.Init(config).has_value());
  // "Extra" matches no field of the pipeline record, and the decode is still expected to succeed.
  recorder_->answer =
      R"({"Pipelines":[{"PipelineId":"p-1","Identifier":"split","Extra":1}],)"
      R"("TotalCount":1,"RequestId":"r"})";
  // No region is set here, so this call goes to the central host.
  auto list = client.ListPipelinesWithOptions({}, {}, {});
  ASSERT_TRUE(list.has_value()) << list.error().Text();
  ASSERT_TRUE(list->Body && list->Body->Pipelines);
  ASSERT_EQ(list->Body->Pipelines->size(), 1u);
  EXPECT_EQ(list->Body->Pipelines->front().PipelineId, "p-1");
  EXPECT_EQ(list->Body->TotalCount, 1);
  // StatusCode comes from the Recorder's 200 reply, through the statusCode entry of the result map
  // that Decode converts along with the body.
  EXPECT_EQ(list->StatusCode, 200);
}

}  // namespace
}  // namespace oxt::sdk::rylflow
