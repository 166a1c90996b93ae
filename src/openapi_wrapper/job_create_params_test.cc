/*
 * Tests node-name matching, request building and the create-job command. MatchNodeNames runs
 * directly against fixed listings. BuildCreateJobV2Request runs on options that start from the
 * command's flag defaults. CreateJobV2 runs through a fixture that injects a fake client via the
 * factory overload, fixes the clock and environment, and captures printed output through
 * EditionAndOutput. The fake answers CreateJob with job oxj-1 and request req-1 unless a test
 * replaces that answer, and tests inspect the calls the fake recorded.
 */
#include "openapi_wrapper/job_create_params.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "apicore/runtime/sdk_error.h"
#include "base/clock.h"
#include "base/env.h"
#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "util/config/flags.h"

namespace oxt::wrapper {
namespace {

namespace fs = std::filesystem;
using sdk::OperationId;
using util::CreateJobParamsConfiguration;

// Simulates a service refusal through FakeClient::FailWith: an error of service kind carrying an
// SDK error whose Message the tests compare.
Error ServiceError(const std::string& message) {
  Error e("service error", ErrorKind::kService);
  auto sdk = std::make_shared<apicore::SDKError>();
  sdk->Message = message;
  e.sdk = std::move(sdk);
  return e;
}

// The listing mixes names that share prefixes (node-1 and node-10, node-2 and xnode-2), so an
// expression anchored only in part would pick up extra nodes.
TEST(MatchNodeNamesTest, ExpressionThenExactListThenNothing) {
  const std::vector<std::string> listed = {"morq-a-group02-1", "node-1",    "node-10",
                                           "morq-b-group01-1", "node-2",    "xnode-2",
                                           "morq-c-group02-7", "node-a",    "node-b"};
  struct Case {
    std::string value;
    std::string want;
  } cases[] = {
      // One expression over whole names, in listing order.
      {"morq.*-group02-.*", "morq-a-group02-1,morq-c-group02-7"},
      {"  node-1  ", "node-1"},
      // An alternation is anchored as a whole: node-10 and xnode-2 stay out.
      {"node-1|node-2", "node-1,node-2"},
      // Matches no name as an expression; then exact names in the order written.
      {"node-b, node-a", "node-b,node-a"},
      {"node-a,  ,ghost,node-b", "node-a,node-b"},
  };
  // Every case runs against the same listing; the value is printed on failure to identify the
  // case.
  for (const Case& c : cases) {
    auto got = MatchNodeNames(listed, c.value);
    ASSERT_TRUE(got) << c.value << ": " << got.error().text;
    EXPECT_EQ(*got, c.want) << c.value;
  }

  // Neither name is listed or matches as an expression, so the error quotes the trimmed value with
  // its inner spacing kept.
  auto none = MatchNodeNames(listed, " ghost-1, ghost-2 ");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text,
            "none of the nodes you specify belong to the current workspace, node names: "
            "[ghost-1, ghost-2]");

  // Without listed nodes the value is sent as given, trimmed.
  EXPECT_EQ(MatchNodeNames({}, " a, b ").value(), "a, b");
}

TEST(MatchNodeNamesTest, EngineFailuresAreErrorsNotMisses) {
  // An unbalanced group does not compile; the message starts with the value as given, followed by
  // PCRE2's text.
  auto bad = MatchNodeNames({"node-1"}, "node-(1");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text.starts_with("invalid node names expression \"node-(1\": "))
      << bad.error().text;

  // A runaway expression hits the backtracking limit: an error, not a
  // fall-back to the exact-name list (which would keep the listed name).
  const std::string runaway = "(a+)+|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab";
  // The subject is a run of a's ending in b. The first alternative backtracks over the ways to
  // split the a's before failing at the b and exceeds kNodeMatchLimit. The second alternative
  // spells out the name itself, so falling back to the exact-name list would have kept it.
  auto limit = MatchNodeNames({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"}, runaway);
  ASSERT_FALSE(limit);
  // Only "limit" is checked, since the rest of the wording comes from PCRE2.
  EXPECT_NE(limit.error().text.find("limit"), std::string::npos) << limit.error().text;
}

// Options as the command starts (flag defaults) plus a worker.
CreateJobParamsConfiguration Options() {
  CreateJobParamsConfiguration o;
  util::FlagSet flags;
  // AddFlags fills every field with its flag default, so fields a test leaves alone hold what the
  // command starts with, such as the priority of 1 checked below.
  o.AddFlags(flags);
  o.Name = "job";
  o.Kind = "TFJob";
  o.UserCommand = "python main.py";
  o.WorkspaceId = "ws-1";
  o.WorkerCount = 1;
  // The spaces around the image show that images are sent as given.
  o.WorkerImage = " img ";
  return o;
}

TEST(BuildCreateJobV2RequestTest, RolesCarryExplicitResourcesAndTheNodeAssignment) {
  CreateJobParamsConfiguration o = Options();
  o.WorkerMemory = "16";
  o.WorkerSharedMemory = " 500Mi ";
  o.WorkerCpu = "4";
  o.GraphLearnCount = 2;
  o.GraphLearnImage = "gl";
  o.EvaluatorCount = -1;  // counts of 0 or less send no role
  o.NodeNames = "n*";

  // The node names arrive already resolved; the option's own value "n*" only switches the
  // assignment on.
  auto req = BuildCreateJobV2Request(o, "n1,n2");
  ASSERT_TRUE(req) << req.error().text;
  ASSERT_EQ(req->JobSpecs->size(), 2u);
  const sdk::JobSpec& worker = req->JobSpecs->at(0);
  EXPECT_EQ(worker, sdk::JobSpec()
                        .SetType("Worker")
                        .SetImage(" img ")  // as given
                        .SetPodCount(1)
                        .SetResourceConfig(sdk::ResourceConfig()
                                               .SetCPU("4")
                                               .SetGPU("")
                                               .SetMemory("16Gi")
                                               .SetSharedMemory("500Mi")
                                               .SetGPUType(""))
                        .SetAssignNodeSpec(sdk::AssignNodeSpec()
                                               .SetEnableAssignNode(true)
                                               .SetNodeNames("n1,n2")));
  // GraphLearn sets no memory, and an empty memory stays empty after normalisation.
  EXPECT_EQ(req->JobSpecs->at(1).Type, "GraphLearn");
  EXPECT_EQ(req->JobSpecs->at(1).ResourceConfig->Memory, "");

  // With the option cleared, the assignment is still sent, switched off and with empty names.
  o.NodeNames.clear();
  auto unassigned = BuildCreateJobV2Request(o, "");
  ASSERT_TRUE(unassigned);
  EXPECT_EQ(unassigned->JobSpecs->at(0).AssignNodeSpec,
            sdk::AssignNodeSpec().SetEnableAssignNode(false).SetNodeNames(""));
}

TEST(BuildCreateJobV2RequestTest, TopLevelFieldsAndSettingsRowByRow) {
  CreateJobParamsConfiguration o = Options();
  // Flag defaults only: optional top-level fields stay absent, and the settings hold only the
  // fields that are always sent.
  auto plain = BuildCreateJobV2Request(o, "");
  ASSERT_TRUE(plain) << plain.error().text;
  EXPECT_FALSE(plain->Description);
  EXPECT_FALSE(plain->ClusterId);
  EXPECT_FALSE(plain->ResourceId);
  EXPECT_FALSE(plain->DebuggerConfigContent);
  EXPECT_EQ(plain->SuccessPolicy, "");
  EXPECT_EQ(plain->JobMaxRunningTimeMinutes, 0);
  EXPECT_EQ(plain->Priority, 1);
  EXPECT_EQ(plain->Settings,
            sdk::JobSettings()
                .SetCaller("")
                .SetPipelineId("")
                .SetEnableDistributedTaskAssigment(false)
                .SetShell("")  // "default" normalises to no shell
                .SetEnablePreemptibleJob(false)
                .SetSchedulingStrategy("")
                .SetEnablePriorityPreemption(false));

  o.Description = "d";
  o.ClusterId = "cl-1";
  o.ResourceId = "rg-1";
  o.SentrelEnable = true;  // sent even with empty arguments
  o.EnableSanityCheck = true;
  o.IsSpreadMode = true;
  o.Driver = "535";
  o.Shell = "BASH";
  o.ProjectCode = "p-1";
  o.QueueId = "q-1";
  o.AdvancedSettings = {{"a", "1"}};
  o.SkipCreateServiceRoles = {"PS"};
  auto full = BuildCreateJobV2Request(o, "");
  ASSERT_TRUE(full) << full.error().text;
  EXPECT_EQ(full->Description, "d");
  EXPECT_EQ(full->ClusterId, "cl-1");
  EXPECT_EQ(full->ClusterIDOfJob, "cl-1");
  EXPECT_EQ(full->ResourceId, "rg-1");
  const sdk::JobSettings& s = *full->Settings;
  EXPECT_EQ(s.EnableErrorMonitoringInSentrel, true);
  EXPECT_EQ(s.ErrorMonitoringArgs, "");
  EXPECT_EQ(s.EnableSanityCheck, true);
  EXPECT_FALSE(s.SanityCheckArgs);
  EXPECT_EQ(s.EnableDistributedTaskAssigment, true);
  EXPECT_EQ(s.Driver, "535");
  EXPECT_EQ(s.Shell, "/bin/bash");
  EXPECT_EQ(s.Tags, (std::map<std::string, std::string>{{"ProjectCode", "p-1"}}));
  EXPECT_EQ(s.QueueId, "q-1");
  EXPECT_EQ(s.AdvancedSettings->at("a"), apicore::json::Value("1"));
  EXPECT_EQ(s.SkipCreateServiceRoles, std::vector<std::string>{"PS"});

  // SkipCreateServiceRoles is kept for TFJob, PyTorchJob and XGBoostJob only; the comparison is
  // case-sensitive, so "tfjob" drops it.
  for (const std::string kind : {"PyTorchJob", "XGBoostJob", "MPIJob", "tfjob"}) {
    o.Kind = kind;
    auto r = BuildCreateJobV2Request(o, "");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Settings->SkipCreateServiceRoles.has_value(), kind != "MPIJob" &&
                                                                  kind != "tfjob")
        << kind;
  }
}

TEST(BuildCreateJobV2RequestTest, LocalFailures) {
  CreateJobParamsConfiguration o = Options();
  // Each block starts from fresh options so that only one failure is present.
  o.Shell = "zsh";
  EXPECT_EQ(BuildCreateJobV2Request(o, "").error().text,
            "shell must be one of default, bash, sh");

  o = Options();
  o.DebuggerConfigPath = "/nonexistent/oxt-debugger.json";
  auto missing = BuildCreateJobV2Request(o, "");
  ASSERT_FALSE(missing);
  // A missing debugger file surfaces as an I/O error from the file read.
  EXPECT_EQ(missing.error().kind, ErrorKind::kIo);

  o = Options();
  // A data source URI without a scheme is not described by the grammar.
  o.DataSourceUris = {"no-scheme"};
  EXPECT_FALSE(BuildCreateJobV2Request(o, ""));
}

// The command against a fake service, with the edition's switches and
// captured output.
class CreateJobV2Test : public ::testing::Test {
 protected:
  // Fixes the time zone, clock and environment so that printed output is reproducible, and gives
  // CreateJob a default answer that later Reply calls can replace.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    base::SetClock(&clock_);
    base::SetEnvOverride(std::map<std::string, std::string>{});
    fake_.Reply(OperationId::CreateJob,
                sdk::CreateJobResponse().SetBody(
                    sdk::CreateJobResponseBody().SetJobId("oxj-1").SetRequestId("req-1")));
  }
  // Restores the global clock and environment hooks and removes the files TempFile wrote.
  void TearDown() override {
    base::SetClock(nullptr);
    base::SetEnvOverride(std::nullopt);
    for (const auto& p : temp_files_) fs::remove(p);
  }

  // Names include the process ID and a counter, so files written in one test, and by parallel test
  // processes, do not collide.
  std::string TempFile(const std::string& content) {
    fs::path p = fs::temp_directory_path() /
                 ("oxt-v2-" + std::to_string(getpid()) + "-" +
                  std::to_string(temp_files_.size()));
    std::ofstream(p, std::ios::binary) << content;
    temp_files_.push_back(p);
    return p.string();
  }

  // Runs the command through the factory overload so that every call reaches the fake, which
  // records calls under their operation IDs.
  Result<int> Run(const EditionAndOutput& env, CreateJobParamsConfiguration& o) {
    return CreateJobV2(env.Mgr(),
                       [this]() -> Result<std::unique_ptr<ClientWrapper>> {
                         return fake_.Handle();
                       },
                       root_, o);
  }

  // Answers the node listing with one ClusterNodeInfo per name, in the given order.
  void ReplyNodes(const std::vector<std::string>& names) {
    std::vector<sdk::ClusterNodeInfo> items;
    for (const auto& n : names) items.push_back(sdk::ClusterNodeInfo().SetNodeName(n));
    fake_.Reply(OperationId::ListClusterNodeInfos,
                sdk::ListClusterNodesResponse().SetBody(
                    sdk::ListClusterNodesResponseBody().SetClusterNodeInfos(
                        sdk::ClusterNodeInfos().SetItems(items))));
  }

  base::FakeClock clock_{std::chrono::system_clock::from_time_t(1709618828)};
  sdk::FakeClient fake_;
  util::RootConfiguration root_;
  std::vector<fs::path> temp_files_;
};

TEST_F(CreateJobV2Test, NodesAreListedOnceAndTheMatchedNamesSent) {
  EditionAndOutput env;
  ReplyNodes({"node-a", "node-b", "node-c"});
  CreateJobParamsConfiguration o = Options();
  o.NodeNames = "node-c, node-a";
  ASSERT_EQ(Run(env, o).value(), 0);

  // Exactly one listing: the first page, with the page size from kNodeListPageSize and the same
  // headers as the other calls.
  auto listings = fake_.Calls(OperationId::ListClusterNodeInfos);
  ASSERT_EQ(listings.size(), 1u);
  EXPECT_EQ(listings[0].Request<sdk::ListClusterNodesRequest>(),
            sdk::ListClusterNodesRequest().SetPageSize(10000).SetCurrentPage(1));
  EXPECT_EQ(listings[0].headers, CallHeaders(env.Mgr(), root_));
  auto created = fake_.Calls(OperationId::CreateJob);
  ASSERT_EQ(created.size(), 1u);
  // The exact-name fallback keeps the written order, not the listing order.
  EXPECT_EQ(created[0].Request<sdk::CreateJobRequest>().JobSpecs->at(0).AssignNodeSpec,
            sdk::AssignNodeSpec().SetEnableAssignNode(true).SetNodeNames("node-c,node-a"));
  EXPECT_EQ(env.Output(),
            "+-------+-----------+\n"
            "| JobId | RequestId |\n"
            "+-------+-----------+\n"
            "| oxj-1 | req-1     |\n"
            "+-------+-----------+\n");
  // This edition does not print job URLs, so no configuration lookup happens.
  EXPECT_TRUE(fake_.Calls(OperationId::GetConfigs).empty());
}

TEST_F(CreateJobV2Test, FailuresBeforeTheCreateCallSendNothing) {
  EditionAndOutput env;
  ReplyNodes({"node-a"});
  CreateJobParamsConfiguration o = Options();
  // Each failure below stops before CreateJob; the fake's call log is checked once at the end.
  o.NodeNames = "ghost";
  auto unknown = Run(env, o);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text,
            "none of the nodes you specify belong to the current workspace, node names: "
            "[ghost]");

  // A refused listing surfaces as the service error itself.
  fake_.FailWith(OperationId::ListClusterNodeInfos, ServiceError("listing refused"));
  o.NodeNames = "node-a";
  EXPECT_EQ(Run(env, o).error().sdk->Message, "listing refused");

  o = Options();
  // A malformed advanced_settings entry fails while the parameters file is parsed.
  o.JobParamFile = TempFile("name=n\nkind=TFJob\ncommand=c\nworkspace_id=w\n"
                            "advanced_settings={bad\n");
  EXPECT_FALSE(Run(env, o));

  o = Options();
  // The required-field check fails even though Options() set WorkspaceId, so here the file's
  // contents decide.
  o.JobParamFile = TempFile("name=n\nkind=TFJob\ncommand=c\n");
  EXPECT_EQ(Run(env, o).error().text, "WorkspaceId is required to create a job");

  EXPECT_TRUE(fake_.Calls(OperationId::CreateJob).empty());
  // Nothing is printed, since the table appears only after a successful create.
  EXPECT_EQ(env.Output(), "");
}

TEST_F(CreateJobV2Test, JobUrlColumnWhenTheEditionAsksForIt) {
  const manager::InnerConfig print_url{.EnablePrintJobUrl = true};
  struct Case {
    sdk::GetConfigsResponseBody body;
    std::string table;
  } cases[] = {
      {sdk::GetConfigsResponseBody().SetEnvs(
           sdk::GetConfigsResponseBodyEnvs().SetPrimaryDomain("quvane.test")),
       "+-------+-----------+------------------------------------------------------+\n"
       "| JobId | RequestId |                        JobUrl                        |\n"
       "+-------+-----------+------------------------------------------------------+\n"
       "| oxj-1 | req-1     | http://ryl.quvane.test/index#/job/detail?jobId=oxj-1 |\n"
       "+-------+-----------+------------------------------------------------------+\n"},
      // Without a primary domain the row keeps two cells.
      {sdk::GetConfigsResponseBody().SetRequestId("r"),
       "+-------+-----------+--------+\n"
       "| JobId | RequestId | JobUrl |\n"
       "+-------+-----------+--------+\n"
       "| oxj-1 | req-1     |        |\n"
       "+-------+-----------+--------+\n"},
  };
  for (const Case& c : cases) {
    // Each case builds a fresh edition with URL printing on and replaces the fake's GetConfigs
    // answer.
    EditionAndOutput env(print_url);
    fake_.Reply(OperationId::GetConfigs, sdk::GetConfigsResponse().SetBody(c.body));
    CreateJobParamsConfiguration o = Options();
    ASSERT_EQ(Run(env, o).value(), 0);
    EXPECT_EQ(env.Output(), c.table);
  }
  // One configuration lookup per run.
  EXPECT_EQ(fake_.Calls(OperationId::GetConfigs).size(), 2u);
}

TEST_F(CreateJobV2Test, AnUnavailableAddressStillShowsTheCreatedJob) {
  EditionAndOutput env(manager::InnerConfig{.EnablePrintJobUrl = true});
  // The create succeeds but the lookup fails: the table without JobUrl and a warning are printed
  // before the error is returned.
  fake_.FailWith(OperationId::GetConfigs, ServiceError("configs unavailable"));
  CreateJobParamsConfiguration o = Options();
  auto r = Run(env, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().sdk->Message, "configs unavailable");
  EXPECT_EQ(env.Output(),
            "+-------+-----------+\n"
            "| JobId | RequestId |\n"
            "+-------+-----------+\n"
            "| oxj-1 | req-1     |\n"
            "+-------+-----------+\n"
            "[WARN] Job [oxj-1] was created, but its address is unavailable\n");
}

TEST_F(CreateJobV2Test, InteractiveWaitEndsWithZeroForAStoppedJob) {
  EditionAndOutput env;
  // The first status answer is already final, so the wait ends after a single query.
  fake_.Reply(OperationId::GetJob,
              sdk::GetJobResponse().SetBody(sdk::GetJobResponseBody().SetStatus("Stopped")));
  CreateJobParamsConfiguration o = Options();
  o.Interactive = true;
  EXPECT_EQ(Run(env, o).value(), 0);
  ASSERT_EQ(fake_.Calls(OperationId::GetJob).size(), 1u);
  EXPECT_NE(env.Output().find("Job [oxj-1] is in [Stopped] status"), std::string::npos);

  // A Failed job gives exit status 1.
  fake_.Reply(OperationId::GetJob,
              sdk::GetJobResponse().SetBody(sdk::GetJobResponseBody().SetStatus("Failed")));
  EXPECT_EQ(Run(env, o).value(), 1);
}

}  // namespace
}  // namespace oxt::wrapper
