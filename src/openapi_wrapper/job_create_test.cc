/*
 * Tests the job-creation wrapper in several stages. It builds the service request from a
 * CreateJobConfiguration and prints it with the image credential masked. It submits the request
 * through a client made by a factory. In interactive mode it then polls the new job until the job
 * reaches a final status. A scripted fake client answers CreateJob once and GetJob from a queue,
 * and records every call so tests can inspect what was sent. The fixture sends console output into
 * a string, turns off color and installs a fake clock, so printed times start at the epoch in UTC
 * and pauses are counted rather than slept.
 */
#include "openapi_wrapper/job_create.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>

#include "apicore/runtime/sdk_error.h"
#include "base/clock.h"
#include "manager/command_manager.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "util/console/console.h"

namespace oxt::wrapper {
namespace {

using util::CreateJobConfiguration;

// Builds an Error of kind kService that carries an SDK error with the given Message.
// util::SDKErrorMsg returns that text, and the wait loop's retry warning prints it verbatim.
Error ServiceError(const std::string& message) {
  Error e("service error", ErrorKind::kService);
  auto sdk = std::make_shared<apicore::SDKError>();
  sdk->Message = message;
  e.sdk = std::move(sdk);
  return e;
}

// One GetJob answer: a status, an answer without one (nullopt), or an error.
struct Poll {
  std::optional<std::string> status;
  // When fails is true, status is ignored and the GetJob handler returns a service error instead
  // of an answer.
  bool fails = false;
};
Poll Status(std::string s) { return {std::move(s), false}; }
const Poll kFails{std::nullopt, true};
// kNoStatus yields a 200 answer with an empty body. The wait loop reports it as carrying no job
// status and counts it like a failed query.
const Poll kNoStatus{std::nullopt, false};

// Answers CreateJob with one scripted answer and GetJob from a script of
// polls, through the client's one generic call; records what was asked.
class ScriptedClient : public sdk::FakeClient {
 public:
  // If unset, CreateJob fails with "no answer scripted". If it holds an error, that error becomes
  // the call's result unchanged.
  std::optional<Result<sdk::CreateJobResponse>> create_answer;
  // Consumed front first, one entry per GetJob call, so whatever is left after a wait shows the
  // polls that were never asked for.
  std::deque<Poll> polls;

  ScriptedClient() {
    // The fake client's generic call returns JSON, so both handlers turn the typed response into
    // an object with ResultMapOf.
    On(sdk::OperationId::CreateJob,
       [this](const sdk::RecordedCall&) -> Result<apicore::json::Object> {
         if (!create_answer) return Fail("no answer scripted");
         if (!*create_answer) return Fail(create_answer->error());
         return sdk::ResultMapOf(**create_answer);
       });
    On(sdk::OperationId::GetJob,
       [this](const sdk::RecordedCall&) -> Result<apicore::json::Object> {
         // An exhausted script fails the call rather than repeating the last answer, so a wait
         // that polls too often shows up as an error.
         if (polls.empty()) return Fail("no poll scripted");
         Poll p = polls.front();
         polls.pop_front();
         if (p.fails) return Fail(ServiceError("code: 503, busy request id: r-9"));
         sdk::GetJobResponseBody body;
         if (p.status) body.SetStatus(*p.status);
         return sdk::ResultMapOf(sdk::GetJobResponse().SetStatusCode(200).SetBody(body));
       });
  }

  // Decodes the request of each recorded CreateJob call, in call order. An empty result proves
  // nothing was submitted.
  std::vector<sdk::CreateJobRequest> created() const {
    std::vector<sdk::CreateJobRequest> out;
    for (const auto& c : Calls(sdk::OperationId::CreateJob)) {
      out.push_back(c.Request<sdk::CreateJobRequest>());
    }
    return out;
  }
  std::vector<std::pair<std::string, sdk::GetJobRequest>> gets() const {
    std::vector<std::pair<std::string, sdk::GetJobRequest>> out;
    for (const auto& c : Calls(sdk::OperationId::GetJob)) {
      // Pairs the first path segment of each GetJob call (the job ID, which
      // InteractiveFollowsTheNewJob expects to be "oxj9") with its decoded request.
      out.emplace_back(c.path.at(0), c.Request<sdk::GetJobRequest>());
    }
    return out;
  }
};

// Always carries request ID "req-1". It carries a job ID only when one is given, so nullopt models
// an answer that lacks it.
sdk::CreateJobResponse Created(std::optional<std::string> job_id) {
  sdk::CreateJobResponseBody body;
  body.SetRequestId("req-1");
  if (job_id) body.SetJobId(*job_id);
  return sdk::CreateJobResponse().SetStatusCode(200).SetBody(body);
}

// Output captured, the edition installed, a fake clock in UTC.
class JobCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With TZ set to UTC and reread by tzset, the fake clock's zero time prints as 1970-01-01
    // 00:00:00 whatever the host's zone is.
    setenv("TZ", "UTC", 1);
    tzset();
    // Without color codes the captured text can be compared byte for byte with expected strings.
    util::SetOutput(&out_);
    util::SetColor(false);
    base::SetClock(&clock_);
  }
  void TearDown() override {
    // Resets the global hooks so that later code does not write into this fixture's stream or read
    // its clock after they are destroyed.
    util::SetOutput(nullptr);
    base::SetClock(nullptr);
  }

  // Every call hands out a handle to the same scripted client and bumps clients_made_, so a test
  // can check that one client serves both creation and polling.
  ClientFactory Factory() {
    return [this]() -> Result<std::unique_ptr<ClientWrapper>> {
      ++clients_made_;
      return client_.Handle();
    };
  }

  const manager::CommandManagerPublic mgr_;
  std::ostringstream out_;
  base::FakeClock clock_;
  ScriptedClient client_;
  util::RootConfiguration root_;
  int clients_made_ = 0;
};

// The smallest configuration the tests treat as valid: one Worker role with image, pod count and
// KavoSpec. The table cases start from it and change only what they test.
CreateJobConfiguration MinimalJob() {
  CreateJobConfiguration c;
  c.DisplayName = "job";
  c.Type = "PyTorchJob";
  c.Priority = 1;
  c.Shell = "default";
  util::JobSpec worker;
  worker.Type = "Worker";
  worker.Image = "img";
  worker.PodCount = 1;
  worker.KavoSpec = "ecs.g6";
  c.JobSpecs = {worker};
  return c;
}

TEST_F(JobCreateTest, PrintedRequestFollowsTheModelAndMasksAuth) {
  CreateJobConfiguration c = MinimalJob();
  c.Description = "d";
  c.UserCommand = "python main.py";
  // Printed below as "img", so surrounding whitespace is trimmed from the image.
  c.JobSpecs[0].Image = " img ";
  c.JobSpecs[0].ImageRepoUserName = "user";
  c.JobSpecs[0].ImageRepoPassword = "secret";
  // {2, ""} prints only MinAvailable 2, so an empty second field is left out. The master's {0, ""}
  // produces no block at all.
  c.JobSpecs[0].HyperNodeSchedulingConfig = util::HyperNodeSchedulingConfig{2, ""};
  util::JobSpec master;
  master.Type = "Master";
  master.Image = "m";
  master.PodCount = 1;
  // Unlike the hyper-node fields, empty resource strings are kept and printed as "".
  master.ResourceConfig = util::ResourceConfig().SetCPU("1").SetGPU("").SetGPUType("")
                              .SetMemory("2Gi").SetSharedMemory("");
  master.HyperNodeSchedulingConfig = util::HyperNodeSchedulingConfig{0, ""};
  c.JobSpecs.push_back(master);
  // "d-1::/mnt/data" splits on colons into ID d-1, an empty version and the mount path. The URI
  // form keeps its scheme and turns {k:v} into the JSON options {"k":"v"}.
  c.DataSources = {"d-1::/mnt/data"};
  c.DataSourceUris = {"obx://b/p::/mnt/b:{k:v}"};
  c.VpcId = "vpc";
  c.SecurityGroupId = "sg";
  // NodeNames and SpotSpec are job-wide. The expected text repeats them on both roles.
  c.NodeNames = "n1";
  // "price:8.5" becomes strategy SpotWithPriceLimit with limit 8.5.
  c.SpotSpec = "price:8.5";
  // Given as b then a, but printed a then b: advanced settings come out ordered by key.
  c.AdvancedSettings = {{"b", "2"}, {"a", "1"}};
  // "BASH" is accepted and mapped to /bin/bash, so shell names are matched without regard to case.
  // SentrelArgs turns on error monitoring with those arguments.
  c.Shell = "BASH";
  c.SentrelArgs = "--x";
  // With no role ARN, enabling credentials alone yields key "0" and one Role item without roles.
  c.EnableCredential = true;

  auto req = BuildCreateJobRequest(c);
  ASSERT_TRUE(req.has_value()) << req.error().text;
  // The request that is sent keeps the credentials.
  EXPECT_EQ(req->JobSpecs->at(0).ImageConfig->Auth, "dXNlcjpzZWNyZXQ=");
  // The expected text fixes key order and three-space indentation. Any change to the model's field
  // order or to the masking shows up here.
  EXPECT_EQ(MaskedRequestText(*req), R"({
   "CodeSource": {
      "Branch": "",
      "CodeSourceId": "",
      "Commit": ""
   },
   "CredentialConfig": {
      "QuvaneEnvRoleKey": "0",
      "CredentialConfigItems": [
         {
            "Key": "0",
            "Type": "Role"
         }
      ],
      "EnableCredentialInject": true
   },
   "DataSources": [
      {
         "DataSourceId": "d-1",
         "MountPath": "/mnt/data",
         "DataSourceVersion": "",
         "Options": ""
      },
      {
         "Uri": "obx://b/p",
         "MountPath": "/mnt/b",
         "Options": "{\"k\":\"v\"}"
      }
   ],
   "Description": "d",
   "DisplayName": "job",
   "JobMaxRunningTimeMinutes": 0,
   "JobSpecs": [
      {
         "AssignNodeSpec": {
            "EnableAssignNode": true,
            "NodeNames": "n1",
            "AntiAffinityNodeNames": ""
         },
         "KavoSpec": "ecs.g6",
         "HyperNodeSchedulingConfig": {
            "MinAvailable": 2
         },
         "Image": "img",
         "ImageConfig": {
            "Auth": "******"
         },
         "PodCount": 1,
         "SpotSpec": {
            "SpotStrategy": "SpotWithPriceLimit",
            "SpotPriceLimit": 8.5
         },
         "Type": "Worker"
      },
      {
         "AssignNodeSpec": {
            "EnableAssignNode": true,
            "NodeNames": "n1",
            "AntiAffinityNodeNames": ""
         },
         "KavoSpec": "",
         "Image": "m",
         "PodCount": 1,
         "ResourceConfig": {
            "CPU": "1",
            "GPU": "",
            "GPUType": "",
            "Memory": "2Gi",
            "SharedMemory": ""
         },
         "SpotSpec": {
            "SpotStrategy": "SpotWithPriceLimit",
            "SpotPriceLimit": 8.5
         },
         "Type": "Master"
      }
   ],
   "JobType": "PyTorchJob",
   "Priority": 1,
   "ResourceId": "",
   "Settings": {
      "Caller": "",
      "EnableErrorMonitoringInSentrel": true,
      "ErrorMonitoringArgs": "--x",
      "PipelineId": "",
      "Shell": "/bin/bash",
      "DisableKavoStockCheck": false,
      "AdvancedSettings": {
         "a": "1",
         "b": "2"
      }
   },
   "SuccessPolicy": "",
   "ThirdpartyLibDir": "",
   "UserCommand": "python main.py",
   "UserVpc": {
      "DefaultRoute": "",
      "SecurityGroupId": "sg",
      "SwitchId": "",
      "VpcId": "vpc"
   },
   "WorkspaceId": ""
})");
}

// Table-driven: each case starts from MinimalJob, applies set, builds the request and runs check.
// SCOPED_TRACE names the case that failed.
TEST_F(JobCreateTest, FieldRules) {
  struct Case {
    std::string name;
    std::function<void(CreateJobConfiguration&)> set;
    std::function<void(const sdk::CreateJobRequest&)> check;
  };
  const Case cases[] = {
      {"vpc without security group sends no user network",
       [](auto& c) { c.VpcId = "vpc"; c.SwitchId = "vsw"; c.ExtendedCIDRs = {"10.0.0.0/8"}; },
       [](const auto& r) { EXPECT_FALSE(r.UserVpc.has_value()); }},
      {"user network with CIDRs",
       [](auto& c) { c.VpcId = "vpc"; c.SecurityGroupId = "sg"; c.ExtendedCIDRs = {"a", "b"}; },
       [](const auto& r) {
         // Once a security group is present, the VPC is sent together with the extended CIDRs in
         // their given order.
         ASSERT_TRUE(r.UserVpc.has_value());
         EXPECT_EQ(r.UserVpc->ExtendedCIDRs, (std::vector<std::string>{"a", "b"}));
       }},
      {"no node lists, no node assignment",
       [](auto&) {},
       [](const auto& r) { EXPECT_FALSE(r.JobSpecs->at(0).AssignNodeSpec.has_value()); }},
      {"denied nodes alone",
       [](auto& c) { c.AntiAffinityNodeNames = "n9"; },
       [](const auto& r) {
         // A denied list alone still enables node assignment, with an empty allowed list.
         EXPECT_EQ(r.JobSpecs->at(0).AssignNodeSpec,
                   sdk::AssignNodeSpec().SetEnableAssignNode(true).SetNodeNames("")
                       .SetAntiAffinityNodeNames("n9"));
       }},
      {"role ARN with the switch is the role ARN alone",
       [](auto& c) { c.RoleArn = "qrv:zam::1:role/r"; c.EnableCredential = true; },
       [](const auto& r) {
         // Given together with the credential switch, the role ARN becomes the single role of item
         // "0", with RoleType "service".
         EXPECT_EQ(apicore::model::ToJson(*r.CredentialConfig),
                   R"({"QuvaneEnvRoleKey":"0","CredentialConfigItems":[{"Key":"0",)"
                   R"("Roles":[{"RoleArn":"qrv:zam::1:role/r","RoleType":"service"}],)"
                   R"("Type":"Role"}],"EnableCredentialInject":true})");
       }},
      {"no credential options, no credential block",
       [](auto&) {},
       [](const auto& r) { EXPECT_FALSE(r.CredentialConfig.has_value()); }},
      {"empty envs still set, empty tags not",
       [](auto&) {},
       [](const auto& r) {
         // Envs and DataSources are sent as empty lists, while Tags, Shell, Description and
         // Accessibility stay unset when not given. MinimalJob's Shell "default" sends no shell.
         ASSERT_TRUE(r.Envs.has_value());
         EXPECT_TRUE(r.Envs->empty());
         EXPECT_FALSE(r.Settings->Tags.has_value());
         ASSERT_TRUE(r.DataSources.has_value());
         EXPECT_TRUE(r.DataSources->empty());
         EXPECT_FALSE(r.Settings->Shell.has_value());
         EXPECT_FALSE(r.Description.has_value());
         EXPECT_FALSE(r.Accessibility.has_value());
       }},
      {"reserved minutes carry the policy; without them neither is sent",
       [](auto& c) { c.JobReservedPolicy = "Always"; },
       [](const auto& r) {
         // A policy without reserved minutes is dropped too, so the service never sees a policy on
         // its own.
         EXPECT_FALSE(r.Settings->JobReservedMinutes.has_value());
         EXPECT_FALSE(r.Settings->JobReservedPolicy.has_value());
       }},
      {"reserved minutes and policy",
       [](auto& c) { c.JobReservedMinutes = 5; c.JobReservedPolicy = "OnFailure"; },
       [](const auto& r) {
         EXPECT_EQ(r.Settings->JobReservedMinutes, 5);
         EXPECT_EQ(r.Settings->JobReservedPolicy, "OnFailure");
       }},
      {"sanity check arguments only with the switch",
       [](auto& c) { c.SanityCheckArgs = "--t"; },
       [](const auto& r) { EXPECT_FALSE(r.Settings->SanityCheckArgs.has_value()); }},
      {"Dravix settings only for the Dravix kind",
       [](auto& c) { c.DravixConfig = util::DravixConfig().SetExecutionMode("distributed"); },
       [](const auto& r) { EXPECT_FALSE(r.Settings->DravixConfig.has_value()); }},
      {"Dravix settings sent",
       [](auto& c) {
         // Only with this job type does DravixConfig reach the request; with the default
         // PyTorchJob it is dropped.
         c.Type = "DravixJob";
         c.DravixConfig = util::DravixConfig().SetExecutionMode("distributed").SetCommandType("");
       },
       [](const auto& r) {
         EXPECT_EQ(apicore::model::ToJson(*r.Settings->DravixConfig),
                   R"({"ExecutionMode":"distributed","CommandType":""})");
       }},
      {"hyper-node policy alone",
       [](auto& c) { c.JobSpecs[0].HyperNodeSchedulingConfig = util::HyperNodeSchedulingConfig{0, "AlwaysPrefer"}; },
       [](const auto& r) {
         EXPECT_EQ(apicore::model::ToJson(*r.JobSpecs->at(0).HyperNodeSchedulingConfig),
                   R"({"QualityPolicy":"AlwaysPrefer"})");
       }},
      {"elastic spot specs on every role, in order",
       [](auto& c) {
         // Copying the worker gives two roles, so the check proves that every role gets the
         // elastic specs.
         c.JobSpecs.push_back(c.JobSpecs[0]);
         // The limit type is matched without regard to case ("discount", "Price"). The first spec
         // sets a discount limit and the second a price limit.
         c.ElasticSpotSpecs = {"a:discount:0.5", "b:Price:8.8"};
       },
       [](const auto& r) {
         for (const auto& role : *r.JobSpecs) {
           ASSERT_EQ(role.ElasticSpotSpecs->size(), 2u);
           // Exact float equality holds because both sides are the same decimal text converted to
           // float.
           EXPECT_EQ(role.ElasticSpotSpecs->at(0).SpotDiscountLimit, 0.5f);
           EXPECT_EQ(role.ElasticSpotSpecs->at(1).SpotPriceLimit, 8.8f);
           EXPECT_FALSE(role.SpotSpec.has_value());
         }
       }},
      {"skip-create roles, tags, cpu affinity",
       [](auto& c) {
         c.SkipCreateServiceRoles = {"PS"};
         c.Tags = {{"t", "1"}};
         c.EnableCpuAffinity = true;
         c.Driver = "d";
         c.OversoldType = "AcceptQuotaOverSold";
       },
       [](const auto& r) {
         EXPECT_EQ(r.Settings->SkipCreateServiceRoles, (std::vector<std::string>{"PS"}));
         EXPECT_EQ(r.Settings->Tags->at("t"), "1");
         EXPECT_EQ(r.Settings->EnableCPUAffinity, true);
         EXPECT_EQ(r.Settings->Driver, "d");
         EXPECT_EQ(r.Settings->OversoldType, "AcceptQuotaOverSold");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateJobConfiguration config = MinimalJob();
    c.set(config);
    auto req = BuildCreateJobRequest(config);
    ASSERT_TRUE(req.has_value()) << req.error().text;
    c.check(*req);
  }
}

// Builds twice from one configuration: once missing the security group, then with it.
TEST_F(JobCreateTest, DroppedVirtualNetworkIsNamedInAWarning) {
  CreateJobConfiguration config = MinimalJob();
  config.VpcId = "vpc-oxt1";
  config.SwitchId = "vsw";
  auto req = BuildCreateJobRequest(config);
  ASSERT_TRUE(req.has_value()) << req.error().text;
  EXPECT_FALSE(req->UserVpc.has_value());
  // The warning names both the flag and its value, so the user sees which setting was dropped.
  EXPECT_EQ(out_.str(),
            "[WARN] --vpc_id vpc-oxt1 is not sent: a virtual network needs "
            "--security_group_id too\n");

  // Clearing the captured text first shows that the complete network setting prints nothing.
  out_.str("");
  config.SecurityGroupId = "sg";
  ASSERT_TRUE(BuildCreateJobRequest(config).has_value());
  EXPECT_EQ(out_.str(), "");
}

TEST_F(JobCreateTest, BadInputIsRejectedBeforeAnythingIsPrintedOrSent) {
  struct Case {
    std::function<void(CreateJobConfiguration&)> set;
    std::string error;
  };
  const Case cases[] = {
      {[](auto& c) { c.SpotSpec = "foo:abc"; },
       "invalid spot spec [foo:abc], limitValue must be a number"},
      {[](auto& c) { c.ElasticSpotSpecs = {"a:discount:0.5", ""}; },
       "invalid elastic spot spec [], expect format "
       "instanceType:limitType:limitValue, e.g. ml.qz7ef.8xlarge-qz100:discount:0.5"},
      {[](auto& c) { c.Shell = "zsh"; }, "shell must be one of default, bash, sh"},
      {[](auto& c) { c.DataSourceUris = {"bucket/path"}; },
       "invalid data source uri [bucket/path], expect format "
       "uri:version:mountPath:options:roleArn"},
      // The value becomes the process status, which would wrap.
      {[](auto& c) { c.ExitCodeOnStopped = 256; },
       "invalid value 256 of exit_code_on_stopped: must be between 0 and 255"},
      {[](auto& c) { c.ExitCodeOnStopped = -1; },
       "invalid value -1 of exit_code_on_stopped: must be between 0 and 255"},
  };
  // A successful answer is scripted so that any case wrongly reaching submission would be recorded
  // by created() instead of failing for lack of a script.
  client_.create_answer = Created("oxj1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    CreateJobConfiguration config = MinimalJob();
    c.set(config);
    auto got = CreateJob(mgr_, Factory(), root_, config);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().text, c.error);
  }
  // Across all cases nothing was submitted or printed, not even the request text.
  EXPECT_TRUE(client_.created().empty());
  EXPECT_EQ(out_.str(), "");
}

TEST_F(JobCreateTest, SubmitPrintsRequestAndResultTable) {
  client_.create_answer = Created("oxj123");
  auto got = CreateJob(mgr_, Factory(), root_, MinimalJob());
  ASSERT_TRUE(got.has_value()) << got.error().text;
  // A non-interactive submit returns exit code 0 and never polls the job.
  EXPECT_EQ(*got, 0);
  ASSERT_EQ(client_.created().size(), 1u);
  EXPECT_TRUE(client_.gets().empty());
  const std::string out = out_.str();
  const std::string request = MaskedRequestText(client_.created()[0]) + "\n";
  // Output begins with the masked request and a newline. The table with the JobId column and the
  // ID and request-ID cells follows.
  ASSERT_EQ(out.substr(0, request.size()), request);
  EXPECT_NE(out.find("JobId"), std::string::npos);
  EXPECT_NE(out.find("| oxj123 "), std::string::npos);
  EXPECT_NE(out.find("| req-1 "), std::string::npos);
}

TEST_F(JobCreateTest, ServiceErrorIsReturnedAndNotRetried) {
  client_.create_answer = Fail(ServiceError("code: 400, bad request id: r-1"));
  auto got = CreateJob(mgr_, Factory(), root_, MinimalJob());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(util::SDKErrorMsg(got.error()), "code: 400, bad request id: r-1");
  // Exactly one CreateJob call is made, so a service error ends the command without a second
  // attempt, and no result table is printed.
  EXPECT_EQ(client_.created().size(), 1u);
  EXPECT_EQ(out_.str().find("JobId"), std::string::npos);
}

TEST_F(JobCreateTest, ClientErrorIsReturnedAsItIs) {
  auto failing = []() -> Result<std::unique_ptr<ClientWrapper>> {
    return Fail("protocol[ftp] is not supported, it should be http or https");
  };
  // A factory that fails replaces the client setup, and its error text comes back unchanged.
  auto got = CreateJob(mgr_, failing, root_, MinimalJob());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text, "protocol[ftp] is not supported, it should be http or https");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(JobCreateTest, AnswerWithoutJobIdIsNotSuccess) {
  CreateJobConfiguration c = MinimalJob();
  // Interactive mode is on, so the empty gets() shows that a missing job ID stops the command
  // before any polling.
  c.Interactive = true;
  client_.create_answer = Created(std::nullopt);
  auto got = CreateJob(mgr_, Factory(), root_, c);
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().text.find("without a job ID"), std::string::npos);
  EXPECT_TRUE(client_.gets().empty());
}

TEST_F(JobCreateTest, InteractiveFollowsTheNewJob) {
  CreateJobConfiguration c = MinimalJob();
  c.Interactive = true;
  // The job ends Stopped, so the command's result is this configured code, 7.
  c.ExitCodeOnStopped = 7;
  client_.create_answer = Created("oxj9");
  client_.polls = {Status("Running"), Status("Stopped")};
  auto got = CreateJob(mgr_, Factory(), root_, c);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  EXPECT_EQ(*got, 7);
  ASSERT_EQ(client_.gets().size(), 2u);
  EXPECT_EQ(client_.gets()[0].first, "oxj9");
  // The first status query names the new job and asks for no detail.
  EXPECT_EQ(client_.gets()[0].second.NeedDetail, false);
  EXPECT_EQ(clients_made_, 1);
}

// Calls the wait loop directly. FAILED gives 1, Stopped gives exit_code_on_stopped, and Succeeded
// gives 0 even when a stop code is set. Statuses are matched without regard to case.
TEST_F(JobCreateTest, WaitEndsWithTheStatusTheJobSelects) {
  struct Case {
    std::deque<Poll> polls;
    int32_t exit_code_on_stopped;
    int want;
    std::string last_line;
  };
  const Case cases[] = {
      {{Status("Queuing"), Status("Running"), Status("FAILED")}, 0, 1,
       "[INFO 1970-01-01 00:00:20] Job [j] is in [FAILED] status\n"},
      {{Status("Stopped")}, 3, 3,
       "[INFO 1970-01-01 00:00:00] Job [j] is in [Stopped] status\n"},
      {{Status("Running"), Status("stopped")}, 0, 0,
       "[INFO 1970-01-01 00:00:10] Job [j] is in [stopped] status\n"},
      {{Status("Succeeded")}, 5, 0,
       "[INFO 1970-01-01 00:00:00] Job [j] is in [Succeeded] status\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_line);
    out_.str("");
    // A fresh clock per case makes both the printed time and the sleep total start from zero.
    base::FakeClock clock;
    base::SetClock(&clock);
    client_.polls = c.polls;
    client_.ClearCalls();
    auto got = waitForJobTerminated("j", client_, mgr_, root_, c.exit_code_on_stopped);
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(*got, c.want);
    EXPECT_EQ(client_.gets().size(), c.polls.size());
    // The first query is made at once; one pause after every non-final one.
    EXPECT_EQ(clock.slept(), std::chrono::seconds(10) * (c.polls.size() - 1));
    const std::string out = out_.str();
    EXPECT_EQ(out.substr(out.rfind("[INFO")), c.last_line);
  }
  // The loop's last local clock has gone out of scope, so the fixture's clock is reinstalled
  // before TearDown.
  base::SetClock(&clock_);
}

TEST_F(JobCreateTest, WaitToleratesThreeFailedQueriesOverTheWholeWait) {
  // Two errors and one empty answer make three failures with good answers in between. The wait
  // still succeeds, and the 6 sleeps for 7 polls show that a failed query is also followed by a
  // pause.
  client_.polls = {kFails, Status("Running"), kFails, Status("Running"),
                   kNoStatus, Status("Running"), Status("Succeeded")};
  auto got = waitForJobTerminated("j", client_, mgr_, root_, 0);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  EXPECT_EQ(*got, 0);
  EXPECT_EQ(clock_.sleeps(), 6);
  const std::string out = out_.str();
  EXPECT_NE(out.find("[WARN] Failed to get job [j]'s status, error: code: 503, busy "
                     "request id: r-9, will retry.\n"),
            std::string::npos);
  EXPECT_NE(out.find("[WARN] Failed to get job [j]'s status, error: the answer carries "
                     "no job status, will retry.\n"),
            std::string::npos);

  out_.str("");
  // The failure count is not reset by the Running answers. The fourth failure, on the sixth poll,
  // ends the wait with an error instead of a warning.
  client_.polls = {kFails, Status("Running"), kFails, kFails, Status("Running"), kFails,
                   Status("Succeeded")};
  auto fourth = waitForJobTerminated("j", client_, mgr_, root_, 0);
  ASSERT_FALSE(fourth.has_value());
  EXPECT_EQ(fourth.error().text, "Failed to get job [j]'s status after 3 retries, will exit.");
  EXPECT_EQ(client_.polls.size(), 1u);  // the final answer was never asked for
  size_t warnings = 0;
  // Counts non-overlapping "[WARN]" occurrences. Each match moves the start one character past
  // where it was found.
  for (size_t p = 0; (p = out_.str().find("[WARN]", p)) != std::string::npos; ++p) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 3u);
}

// Succeeded, Failed and Stopped count as final in any letter case. "Stopping", "Failedx" and the
// empty string show that the whole status must match.
TEST(IsJobTerminatedTest, FinalStatusesInAnyCase) {
  for (const char* s : {"Succeeded", "FAILED", "stopped"}) EXPECT_TRUE(isJobTerminated(s)) << s;
  for (const char* s : {"Running", "Stopping", "", "Failedx"}) {
    EXPECT_FALSE(isJobTerminated(s)) << s;
  }
}

}  // namespace
}  // namespace oxt::wrapper
