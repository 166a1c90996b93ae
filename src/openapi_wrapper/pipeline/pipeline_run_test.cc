/*
 * Drives CreatePipelineRun against two fake clients, one per service, whose canned replies are set
 * in the fixture. The tests afterwards inspect the recorded calls, request bodies and headers.
 * Each test changes only the options or replies it cares about, runs the whole submission, and
 * checks the order of operations, the CreateRun request and the exact console output captured by
 * EditionAndOutput. A separate test covers NewClient's protocol check and endpoint choice, where
 * nothing is sent.
 */
#include "openapi_wrapper/pipeline/pipeline_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "openapi_wrapper/test_edition.h"
#include "oxt_cli/biz/pipeline/pipeline_def.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "sdk/rylflow-20210202/client/fake_client.h"
#include "util/config/default_endpoint.h"

namespace oxt::wrapper::pipeline {
namespace {

namespace fs = std::filesystem;
namespace rylflow = sdk::rylflow;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Op = rylflow::OperationId;

// Test data lives in a testdata directory. OXT_SOURCE_DIR, when set and non-empty, replaces the
// directory taken from __FILE__.
std::string TestFile(const std::string& name) {
  const char* root = std::getenv("OXT_SOURCE_DIR");
  const fs::path dir = root != nullptr && *root != '\0'
                           ? fs::path(root) / "src/openapi_wrapper/pipeline"
                           : fs::path(__FILE__).parent_path();
  return fs::absolute(dir / "testdata" / name).string();
}

class CreatePipelineRunTest : public ::testing::Test {
 protected:
  // Sets the defaults every test starts from: key pair AK/SK so header values are predictable, a
  // CreateRun reply with run ID run-7, a caller provider, a two-pipeline list and a console
  // domain.
  void SetUp() override {
    root_.AccessId = "AK";
    root_.AccessKey = "SK";
    root_.Protocol = "http";
    pipelines_.Reply(Op::CreateRun, rylflow::CreateRunResponse().SetBody(
                                        rylflow::CreateRunResponseBody().SetRunId("run-7")));
    pipelines_.Reply(Op::GetCallerProvider,
                     rylflow::GetCallerProviderResponse().SetBody(
                         rylflow::GetCallerProviderResponseBody().SetProvider("acme")));
    // Two matches, so tests can show that only the first ID is used.
    pipelines_.Reply(Op::ListPipelines,
                     rylflow::ListPipelinesResponse().SetBody(
                         rylflow::ListPipelinesResponseBody().SetPipelines(
                             {rylflow::ListPipelinesResponseBodyPipelines().SetPipelineId("p-42"),
                              rylflow::ListPipelinesResponseBodyPipelines().SetPipelineId(
                                  "p-43")})));
    jobs_.Reply(sdk::OperationId::GetConfigs,
                sdk::GetConfigsResponse().SetBody(sdk::GetConfigsResponseBody().SetEnvs(
                    sdk::GetConfigsResponseBodyEnvs().SetPrimaryDomain("console.quvane.cloud"))));
    config_.Name = "nightly";
    config_.WorkspaceId = "0";
  }

  // The factories hand out handles to the fixture's fakes, so every call lands in pipelines_ or
  // jobs_ and stays visible after Run returns.
  Result<void> Run() {
    const Clients clients{[this] { return Result<std::unique_ptr<rylflow::Client>>(
                                       pipelines_.Handle()); },
                          [this] { return Result<std::unique_ptr<sdk::Client>>(jobs_.Handle()); }};
    return CreatePipelineRun(edition_.Mgr(), clients, root_, config_);
  }

  // Returns the first CreateRun request. A missing call is reported as a test failure and an empty
  // request comes back, so later comparisons fail rather than crash.
  rylflow::CreateRunRequest SentRun() const {
    for (const auto& call : pipelines_.Calls()) {
      if (call.id == Op::CreateRun) return call.Request<rylflow::CreateRunRequest>();
    }
    ADD_FAILURE() << "no CreateRun call";
    return {};
  }

  EditionAndOutput edition_;
  rylflow::FakeClient pipelines_;
  sdk::FakeClient jobs_;
  util::RootConfiguration root_;
  CreatePipelineRunConfiguration config_;
};

TEST_F(CreatePipelineRunTest, SendsTheConvertedFileAsManifestAndPrintsTheRunAddress) {
  config_.PipelineFile = TestFile("two_steps.yaml");
  auto got = Run();
  ASSERT_TRUE(got.has_value()) << got.error().Text();

  // A file-based run makes exactly one pipeline call, with no provider lookup and no list.
  ASSERT_THAT(pipelines_.CalledIds(), ElementsAre(Op::CreateRun));
  // The expected manifest is rebuilt by the same conversion, so the test pins what is sent and not
  // the YAML text itself.
  auto expected = oxt::pipeline::LoadAndConvertPipelineSpec(
      base::ReadWholeFile(config_.PipelineFile).value());
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(SentRun(), rylflow::CreateRunRequest()
                           .SetName("nightly")
                           .SetPipelineManifest(*oxt::pipeline::ToYaml(*expected))
                           .SetWorkspaceId("0"));
  // Edition headers: product "rylflow" for the pipeline service, "oxt" for
  // the training-job service.
  EXPECT_EQ(pipelines_.Calls()[0].headers.at("x-test-edition"), "AK/rylflow");
  // Exactly one job-service call: the domain lookup after creation.
  ASSERT_EQ(jobs_.Calls().size(), 1u);
  EXPECT_EQ(jobs_.Calls()[0].headers.at("x-test-edition"), "AK/oxt");

  // A file-based run has no pipeline ID, so the detail path uses "0".
  const std::string url =
      "http://ryl.console.quvane.cloud/index?projectId=&regionId=#/pipeline/detail/0"
      "?runId=run-7";
  // The address has 89 characters; one space of padding on each side makes the column 91 wide.
  const std::string line(91, '-');
  // Headers are centered with any odd space on the right. "RunUrl" leaves 85 spaces, 42 before and
  // 43 after, and "Name" in the 9-wide column gets 2 before and 3 after.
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
  config_.ArgumentsFile = TestFile("cycle.yaml");  // any text travels whole
  ASSERT_TRUE(Run().has_value());
  // With no provider given, the caller's provider is fetched first and then used in the list
  // query.
  EXPECT_THAT(pipelines_.CalledIds(),
              ElementsAre(Op::GetCallerProvider, Op::ListPipelines, Op::CreateRun));
  EXPECT_EQ(pipelines_.Calls()[1].Request<rylflow::ListPipelinesRequest>(),
            rylflow::ListPipelinesRequest()
                .SetPipelineIdentifier("split")
                .SetPipelineProvider("acme")
                .SetPipelineVersion("v1"));
  const rylflow::CreateRunRequest sent = SentRun();
  // The first of the two listed IDs.
  EXPECT_EQ(sent.PipelineId, "p-42");
  // A looked-up run sends an ID and no manifest.
  EXPECT_FALSE(sent.PipelineManifest.has_value());
  // A file that the pipeline conversion rejects is still sent unparsed as arguments.
  EXPECT_EQ(sent.Arguments, base::ReadWholeFile(TestFile("cycle.yaml")).value());
  EXPECT_THAT(edition_.Output(), HasSubstr("/pipeline/detail/p-42?runId=run-7 |"));
}

TEST_F(CreatePipelineRunTest, GivenProviderIsUsedAndAnEmptyListIsAnError) {
  config_.Identifier = "split";
  config_.Version = "v1";
  config_.Provider = "other";
  // Replaces the default reply with an empty list, so the lookup has nothing to pick.
  pipelines_.Reply(Op::ListPipelines, rylflow::ListPipelinesResponse().SetBody(
                                          rylflow::ListPipelinesResponseBody().SetTotalCount(0)));
  auto got = Run();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(),
            "Not found registered pipeline with given information: identifier=split, "
            "provider=other, version=v1");
  // Because a provider was given, no GetCallerProvider call is made.
  EXPECT_THAT(pipelines_.CalledIds(), ElementsAre(Op::ListPipelines));
  EXPECT_EQ(pipelines_.Calls()[0].Request<rylflow::ListPipelinesRequest>().PipelineProvider,
            "other");
}

TEST_F(CreatePipelineRunTest, FailuresBeforeTheCreationSendNothing) {
  struct Case {
    const char* name;
    std::string file;
    std::string identifier, version;
    std::string error;
  };
  // Each case fails at a different local check: option validation, the stat of a missing file, and
  // the definition check of a cyclic pipeline.
  const Case cases[] = {
      {"neither file nor identifier", "", "", "",
       "please provider either pipeline_file or identifier && version"},
      {"identifier without version", "", "split", "",
       "please provider either pipeline_file or identifier && version"},
      {"missing file", "/nonexistent/p.yaml", "", "",
       "pipeline file [/nonexistent/p.yaml] not exist, error message: stat "
       "/nonexistent/p.yaml: No such file or directory"},
      {"cycle", TestFile("cycle.yaml"), "", "", "circular dependency detected: a,b"},
  };
  // Calls accumulate over all cases, so the checks after the loop cover every case at once.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_.PipelineFile = c.file;
    config_.Identifier = c.identifier;
    config_.Version = c.version;
    auto got = Run();
    ASSERT_FALSE(got.has_value());
    // The missing-file text includes strerror's message, which comes from the platform's C
    // library.
    EXPECT_EQ(got.error().Text(), c.error);
  }
  EXPECT_TRUE(pipelines_.Calls().empty());
  EXPECT_TRUE(jobs_.Calls().empty());
  EXPECT_EQ(edition_.Output(), "");
}

TEST_F(CreatePipelineRunTest, UnavailableAddressStillShowsTheCreatedRun) {
  config_.PipelineFile = TestFile("two_steps.yaml");
  // Only the domain lookup fails; the run itself is still created as run-7.
  jobs_.FailWith(sdk::OperationId::GetConfigs, Error("code: 503, later request id: r"));
  auto got = Run();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "code: 503, later request id: r");
  // Only the warning is printed, with no table, and the job service's error is returned unchanged.
  EXPECT_EQ(edition_.Output(),
            "[WARN] Pipeline run [run-7] named [nightly] was created, but its address is "
            "unavailable\n");
}

TEST_F(CreatePipelineRunTest, ServiceErrorOfTheCreationIsReturned) {
  config_.PipelineFile = TestFile("two_steps.yaml");
  pipelines_.FailWith(Op::CreateRun, Error("code: 400, no quota request id: r"));
  auto got = Run();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "code: 400, no quota request id: r");
  // A failed creation never reaches the domain lookup.
  EXPECT_TRUE(jobs_.Calls().empty());
  EXPECT_EQ(edition_.Output(), "");
}

TEST(PipelineNewClient, ProtocolCheckAndEndpointChoice) {
  util::RootConfiguration root;
  root.Region = "cn-hangzhou";
  root.Protocol = "ftp";
  // An unsupported protocol is refused before any client is built.
  auto refused = NewClient(root);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Text(), "protocol[ftp] is not supported, it should be http or https");

  // An upper-case protocol passes the check and is kept as written.
  root.Protocol = "HTTPS";
  root.Endpoint = std::string(util::kDefaultEndpoint);
  auto client = NewClient(root);
  ASSERT_TRUE(client.has_value()) << client.error().Text();
  // The training-job service's default host leaves the choice to the region.
  EXPECT_EQ((*client)->Endpoint, "rylflow.cn-hangzhou.quvane.cloud");
  EXPECT_EQ((*client)->Protocol, "HTTPS");
  EXPECT_EQ((*client)->SignatureAlgorithm, "v2");

  // Any endpoint other than the default host is used as given.
  root.Endpoint = "pipelines.example.test";
  client = NewClient(root);
  ASSERT_TRUE(client.has_value());
  EXPECT_EQ((*client)->Endpoint, "pipelines.example.test");
}

}  // namespace
}  // namespace oxt::wrapper::pipeline
