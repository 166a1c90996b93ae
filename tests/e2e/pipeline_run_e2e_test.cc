/*
 * Tests `create pipeline-run` end to end. Run prefixes the command and starts oxt against the
 * emulator. SentRun and AnyCallReceived read the emulator's request records through its control
 * interface, where a 404 means no such request came. Tests check the manifest sent against a
 * golden file, the printed run address, that local failures send nothing, and how service faults
 * are reported. The emulator's records persist across calls within a test, so later checks see
 * everything sent earlier.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "run_oxt.h"

namespace oxt::e2e {
namespace {

// Steps out of name order, values that read as numbers and booleans, an
// empty value, and arguments from a parameters file under "args".
constexpr const char* kSimpleForm = R"(pipeline:
  train:
    component: trainer:acme:v2
    args_file: PARAMS
    args: {mode: "yes", note: ""}
    requires: [prep]
  prep:
    args: {rows: 10, on: 1.10}
)";

// The expected table byte for byte, including the run id the emulator returns and a console
// address whose projectId and regionId are empty here.
constexpr const char* kRunTable =
    "+---------------------+---------+--------------------------------------------------------"
    "------------------------------------------------------+\n"
    "|    PipelineRunId    |  Name   |                                                    RunUrl"
    "                                                    |\n"
    "+---------------------+---------+--------------------------------------------------------"
    "------------------------------------------------------+\n"
    "| flow-gntdsluvhexv6j | nightly | http://ryl.console.oxt-emulator.test/index?projectId=&re"
    "gionId=#/pipeline/detail/0?runId=flow-gntdsluvhexv6j |\n"
    "+---------------------+---------+--------------------------------------------------------"
    "------------------------------------------------------+\n";

// Replaces only the first occurrence. `from` must be present, otherwise find gives npos and
// std::string::replace throws std::out_of_range.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// Runs the all-enabled edition, which offers `create pipeline-run`, against
// the emulator; the public `oxt` hides the command.
class PipelineRunE2ETest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(emulator_.ok()) << emulator_.startup_output(); }

  Outcome Run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"create", "pipeline-run"});
    return emulator_.OxtAll(args, home_.path());
  }

  // The CreateRun body the emulator received, or null when none came.
  nlohmann::json SentRun() const {
    const ControlAnswer got = emulator_.Control("GET", "requests/CreateRun/body");
    // Any non-200 answer counts as "no CreateRun received". Callers check is_object before reading
    // fields.
    if (got.status != 200) return nullptr;
    return nlohmann::json::parse(got.body);
  }

  // Whether the emulator received any call of either service's operations
  // that a run uses.
  bool AnyCallReceived() const {
    for (const char* action : {"CreateRun", "GetCallerProvider", "ListPipelines", "GetConfigs"}) {
      // Only 404 counts as "not received"; any other status, errors included, counts as a call.
      if (emulator_.Control("GET", std::string("requests/") + action).status != 404) return true;
    }
    return false;
  }

  Emulator emulator_;
  TempDir home_;
  TempDir files_;
};

TEST_F(PipelineRunE2ETest, SimpleFormRunSendsTheWrittenManifestAndPrintsItsAddress) {
  // One valid line and one malformed one: the bad line only causes a warning on stderr, and the
  // run goes on.
  const std::string params = files_.Write("train.params", "epochs = 7\nbad line\n");
  const std::string file =
      files_.Write("pipeline.yaml", Replace(kSimpleForm, "PARAMS", params));
  const Outcome o = Run({"--name", "nightly", "--pipeline_file", file});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.out, kRunTable);
  EXPECT_EQ(o.err, "Warning: Unkown param format in params_file: bad line\n");

  const nlohmann::json sent = SentRun();
  ASSERT_TRUE(sent.is_object());
  // The manifest is compared to a stored golden file, which pins step order and value quoting from
  // kSimpleForm.
  ExpectGolden("pipeline_run.manifest.yaml", sent.value("PipelineManifest", ""));
  EXPECT_EQ(sent.value("Name", ""), "nightly");
  // Without --workspace_id the body carries "0". Without an identifier no PipelineId is sent,
  // because the pipeline came from the file.
  EXPECT_EQ(sent.value("WorkspaceId", ""), "0");
  EXPECT_FALSE(sent.contains("PipelineId"));
  const nlohmann::json request =
      nlohmann::json::parse(emulator_.LastRequest("CreateRun"));
  EXPECT_EQ(request["Headers"].value("x-qrv-version", ""), "2021-02-02");

  const Outcome again = Run({"--name", "nightly", "--pipeline_file", file,
                             "--workspace_id", "ws-9"});
  ASSERT_EQ(again.status, 0) << again.out;
  // SentRun reads the latest body, so this sees the second run's explicit workspace.
  EXPECT_EQ(SentRun().value("WorkspaceId", ""), "ws-9");
}

TEST_F(PipelineRunE2ETest, FailuresBeforeTheRunSendNothing) {
  const std::string missing = files_.path() + "/missing.yaml";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"cycle",
       {"--name", "n", "--pipeline_file",
        files_.Write("cycle.yaml", "pipeline:\n  a: {requires: [b]}\n  b: {requires: [a]}\n")},
       "[FAILED] circular dependency detected: a,b\n"},
      {"unknown version",
       {"--name", "n", "--pipeline_file", files_.Write("v2.yaml", "apiVersion: core/v2\n")},
       "[FAILED] unkown pipeline ApiVersion :core/v2\n"},
      {"missing file", {"--name", "n", "--pipeline_file", missing},
       "[FAILED] pipeline file [" + missing + "] not exist, error message: stat " + missing +
           ": No such file or directory\n"},
      {"no pipeline file", {"--name", "n"},
       "[FAILED] please provider either pipeline_file or identifier && version\n"},
  };
  // The records are not reset between cases, so a case that sent a request would also make every
  // later AnyCallReceived check fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.out, c.out);
    EXPECT_FALSE(AnyCallReceived());
  }

  const Outcome no_name = Run({"--pipeline_file", missing});
  // A missing required flag is rejected by flag parsing with status 1 and an "[EXITED]" line,
  // before the missing file is looked at.
  EXPECT_EQ(no_name.status, 1);
  EXPECT_EQ(no_name.out, "[EXITED] required flag(s) \"name\" not set\n\n");
}

TEST_F(PipelineRunE2ETest, ServiceErrorsAndAnUnavailableAddress) {
  const std::string file = files_.Write("p.yaml", "pipeline: {a: {}}\n");
  ASSERT_TRUE(emulator_.AddFault(
      R"({"Action": "CreateRun", "Status": 400, "Code": "Bad", "Message": "no quota"})"));
  const Outcome refused = Run({"--name", "n", "--pipeline_file", file});
  EXPECT_EQ(refused.status, 255);
  // The service's code and message appear in the failure line, followed by the request id.
  EXPECT_NE(refused.out.find("[FAILED] code: 400, no quota request id: "), std::string::npos)
      << refused.out;

  // The run is created, but the console domain cannot be fetched: the run
  // is still named before the failure.
  ASSERT_TRUE(emulator_.AddFault(
      R"({"Action": "GetConfigs", "Status": 503, "Message": "later"})"));
  const Outcome created = Run({"--name", "n", "--pipeline_file", file});
  EXPECT_EQ(created.status, 255);
  // Only the first line is compared: the warning naming the created run must come before the
  // failure line checked below.
  EXPECT_EQ(created.out.substr(0, created.out.find('\n') + 1),
            "[WARN] Pipeline run [flow-gntdsluvhexv6j] named [n] was created, but its address "
            "is unavailable\n");
  EXPECT_NE(created.out.find("[FAILED] code: 503, later request id: "), std::string::npos)
      << created.out;
}

}  // namespace
}  // namespace oxt::e2e
