#include "openapi_wrapper/pipeline/pipeline_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apicore/json/value.h"
#include "apicore/runtime/transport.h"
#include "openapi_wrapper/test_edition.h"
#include "oxt_cli/biz/pipeline/pipeline_def.h"
#include "util/config/default_endpoint.h"

namespace oxt::wrapper::pipeline {
namespace {

namespace fs = std::filesystem;
using apicore::HttpRequest;
using apicore::HttpResponse;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string TestFile(const std::string& name) {
  const char* root = std::getenv("OXT_SOURCE_DIR");
  const fs::path dir = root != nullptr && *root != '\0'
                           ? fs::path(root) / "src/openapi_wrapper/pipeline"
                           : fs::path(__FILE__).parent_path();
  return fs::absolute(dir / "testdata" / name).string();
}

std::string ReadFile(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

std::string PathOf(const std::string& url) {
  const size_t host = url.find("://") + 3;
  const size_t slash = url.find('/', host);
  return url.substr(slash, url.find('?') - slash);
}

std::string HeaderOf(const HttpRequest& r, const std::string& name) {
  for (const auto& [k, v] : r.headers) {
    if (k == name) return v;
  }
  return "";
}

// Answers by path; records what was sent.
struct FakeServices : apicore::HttpTransport {
  std::map<std::string, HttpResponse> answers;
  std::vector<HttpRequest> seen;
  Result<HttpResponse> Send(const HttpRequest& request) override {
    seen.push_back(request);
    auto it = answers.find(PathOf(request.url));
    if (it == answers.end()) return HttpResponse{404, "404", {}, R"({"Message":"none"})"};
    return it->second;
  }
  void Answer(const std::string& path, std::string body, int64_t status = 200) {
    answers[path] = HttpResponse{status, std::to_string(status),
                                 {{"Content-Type", "application/json"}}, std::move(body)};
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    for (const HttpRequest& r : seen) out.push_back(PathOf(r.url));
    return out;
  }
  const HttpRequest* Find(const std::string& path) const {
    for (const HttpRequest& r : seen) {
      if (PathOf(r.url) == path) return &r;
    }
    return nullptr;
  }
};

class CreatePipelineRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apicore::SetTransportFactory([s = services_](const apicore::TransportSettings&)
                                     -> Result<std::shared_ptr<apicore::HttpTransport>> {
      return std::shared_ptr<apicore::HttpTransport>(s);
    });
    root_.AccessId = "AK";
    root_.AccessKey = "SK";
    root_.Region = "cn-shanghai";
    root_.Protocol = "http";
    root_.Endpoint = "127.0.0.1:9";
    services_->Answer("/api/v1/runs", R"({"RunId":"run-7","RequestId":"r-1"})");
    services_->Answer("/api/v1/configs", R"({"Envs":{"PrimaryDomain":"console.quvane.cloud"}})");
    services_->Answer("/api/v1/provider", R"({"Provider":"acme","RequestId":"r-2"})");
    services_->Answer("/api/v1/pipelines",
                      R"({"Pipelines":[{"PipelineId":"p-42"},{"PipelineId":"p-43"}]})");
    config_.Name = "nightly";
    config_.WorkspaceId = "0";
  }
  void TearDown() override { apicore::SetTransportFactory(nullptr); }

  apicore::json::Value SentRunBody() const {
    const HttpRequest* r = services_->Find("/api/v1/runs");
    EXPECT_NE(r, nullptr);
    auto body = apicore::json::Parse(r != nullptr ? r->body.value_or("") : "");
    EXPECT_TRUE(body.has_value());
    return body ? *body : apicore::json::Value();
  }

  EditionAndOutput edition_;
  std::shared_ptr<FakeServices> services_ = std::make_shared<FakeServices>();
  util::RootConfiguration root_;
  CreatePipelineRunConfiguration config_;
};

TEST_F(CreatePipelineRunTest, SendsTheConvertedFileAsManifestAndPrintsTheRunAddress) {
  config_.PipelineFile = TestFile("two_steps.yaml");
  auto got = CreatePipelineRun(root_, config_);
  ASSERT_TRUE(got.has_value()) << got.error().Text();

  EXPECT_THAT(services_->Paths(), ElementsAre("/api/v1/runs", "/api/v1/configs"));
  auto expected = oxt::pipeline::LoadAndConvertPipelineSpec(ReadFile(config_.PipelineFile));
  ASSERT_TRUE(expected.has_value());
  const apicore::json::Value body = SentRunBody();
  ASSERT_TRUE(body.IsObject());
  EXPECT_EQ(body.AsObject().Find("PipelineManifest")->AsString(),
            *oxt::pipeline::ToYaml(*expected));
  EXPECT_EQ(body.AsObject().Find("Name")->AsString(), "nightly");
  EXPECT_EQ(body.AsObject().Find("WorkspaceId")->AsString(), "0");
  EXPECT_EQ(body.AsObject().Find("PipelineId"), nullptr);

  // Edition headers: product "rylflow" for the pipeline service, "oxt" for
  // the training-job service.
  EXPECT_EQ(HeaderOf(*services_->Find("/api/v1/runs"), "x-test-edition"), "AK/rylflow");
  EXPECT_EQ(HeaderOf(*services_->Find("/api/v1/configs"), "x-test-edition"), "AK/oxt");

  const std::string url =
      "http://ryl.console.quvane.cloud/index?projectId=&regionId=#/pipeline/detail/0"
      "?runId=run-7";
  const std::string line(91, '-');
  EXPECT_EQ(edition_.Output(),
            "+---------------+---------+" + line + "+\n"
            "| PipelineRunId |  Name   |" + std::string(42, ' ') + "RunUrl" +
                std::string(43, ' ') + "|\n"
            "+---------------+---------+" + line + "+\n"
            "| run-7         | nightly | " + url + " |\n"
            "+---------------+---------+" + line + "+\n");
  EXPECT_EQ(RunUrl("d", "p-1", "r"),
            "http://ryl.d/index?projectId=&regionId=#/pipeline/detail/p-1?runId=r");
}

TEST_F(CreatePipelineRunTest, RegisteredPipelineIsLookedUpWithTheCallersProvider) {
  config_.Identifier = "split";
  config_.Version = "v1";
  ASSERT_TRUE(CreatePipelineRun(root_, config_).has_value());
  EXPECT_THAT(services_->Paths(), ElementsAre("/api/v1/provider", "/api/v1/pipelines",
                                              "/api/v1/runs", "/api/v1/configs"));
  EXPECT_THAT(services_->Find("/api/v1/pipelines")->url,
              HasSubstr("?PipelineIdentifier=split&PipelineProvider=acme&PipelineVersion=v1"));
  EXPECT_EQ(SentRunBody().AsObject().Find("PipelineId")->AsString(), "p-42");

  // A given provider is used as it is, and an empty list is an error.
  services_->seen.clear();
  services_->Answer("/api/v1/pipelines", R"({"Pipelines":[],"TotalCount":0})");
  config_.Provider = "other";
  auto got = CreatePipelineRun(root_, config_);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(),
            "Not found registered pipeline with given information: identifier=split, "
            "provider=other, version=v1");
  EXPECT_THAT(services_->Paths(), ElementsAre("/api/v1/pipelines"));
}

TEST_F(CreatePipelineRunTest, FailuresBeforeTheCreationSendNothing) {
  struct Case {
    const char* name;
    std::string file;
    std::string protocol;
    std::string error;  // prefix
  };
  const Case cases[] = {
      {"neither file nor identifier", "", "http",
       "please provider either pipeline_file or identifier && version"},
      {"missing file", "/nonexistent/p.yaml", "http",
       "pipeline file [/nonexistent/p.yaml] not exist, error message: stat "
       "/nonexistent/p.yaml: No such file or directory"},
      {"cycle", TestFile("cycle.yaml"), "http", "circular dependency detected: a,b"},
      {"protocol", TestFile("two_steps.yaml"), "ftp",
       "protocol[ftp] is not supported, it should be http or https"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services_->seen.clear();
    config_.PipelineFile = c.file;
    root_.Protocol = c.protocol;
    auto got = CreatePipelineRun(root_, config_);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(), c.error);
    EXPECT_TRUE(services_->seen.empty());
  }
  EXPECT_EQ(edition_.Output(), "");
}

TEST_F(CreatePipelineRunTest, ArgumentsFileAndCapitalProtocol) {
  config_.PipelineFile = TestFile("two_steps.yaml");
  config_.ArgumentsFile = TestFile("cycle.yaml");  // any text travels whole
  root_.Protocol = "HTTPS";
  ASSERT_TRUE(CreatePipelineRun(root_, config_).has_value());
  EXPECT_EQ(services_->Find("/api/v1/runs")->url.rfind("https://127.0.0.1:9/", 0), 0u);
  EXPECT_EQ(SentRunBody().AsObject().Find("Arguments")->AsString(),
            ReadFile(TestFile("cycle.yaml")));
}

TEST_F(CreatePipelineRunTest, UnavailableAddressStillShowsTheCreatedRun) {
  config_.PipelineFile = TestFile("two_steps.yaml");
  services_->Answer("/api/v1/configs", R"({"Message":"boom","Code":"E"})", 500);
  auto got = CreatePipelineRun(root_, config_);
  ASSERT_FALSE(got.has_value());
  EXPECT_THAT(got.error().Text(), HasSubstr("boom"));
  EXPECT_EQ(edition_.Output(),
            "[WARN] Pipeline run [run-7] named [nightly] was created, but its address is "
            "unavailable\n");
}

TEST(PipelineNewClient, TheTrainingJobDefaultHostLeavesTheChoiceToTheRegion) {
  util::RootConfiguration root;
  root.Protocol = "https";
  root.Region = "cn-hangzhou";
  root.Endpoint = std::string(util::kDefaultEndpoint);
  auto client = NewClient(root);
  ASSERT_TRUE(client.has_value());
  EXPECT_EQ((*client)->Endpoint, "rylflow.cn-hangzhou.quvane.cloud");
  EXPECT_EQ((*client)->SignatureAlgorithm, "v2");
  root.Endpoint = "pipelines.example.test";
  client = NewClient(root);
  ASSERT_TRUE(client.has_value());
  EXPECT_EQ((*client)->Endpoint, "pipelines.example.test");
}

}  // namespace
}  // namespace oxt::wrapper::pipeline
