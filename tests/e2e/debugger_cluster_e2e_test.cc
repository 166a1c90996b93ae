/*
 * Starts the emulator with a seed of one running job, debugger templates, configurations and
 * results, plus cluster totals and requests. It then runs the all-enabled edition under a private
 * home and compares stdout exactly. Oxt goes through the emulator's OxtAll. OxtAnswering builds
 * the run by hand so it can put an answer on stdin for confirmation prompts. After declined
 * prompts and refused IDs, Received is checked to show that the emulator never saw the matching
 * action.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "run_oxt.h"

// The debugger and cluster commands through the all-enabled edition against
// a seeded emulator: each command once with its exact output, a declined
// question, and IDs refused before anything is sent.
namespace oxt::e2e {
namespace {

// Cluster numbers are picked so the output shows its conversions. Byte memory is printed in whole
// GiB: 3758096384 shows as 3 (3.5 truncated), 2147483648 as 2 and 68719476736 as 64. Totals are
// summed over GPU types: 8 plus 4 gives 12.
constexpr const char* kSeed = R"({
  "Jobs": [{"JobId": "oxj-debugged", "DisplayName": "mnist", "Status": "Running"}],
  "DebuggerConfigTemplates": [
    {"DebuggerConfigId": "dct-gpu", "DisplayName": "GPU use", "Description": "GPU load"},
    {"DebuggerConfigId": "dct-io", "DisplayName": "IO wait"}],
  "JobDebuggerConfigs": [{"JobId": "oxj-debugged", "DebuggerConfigId": "dct-gpu",
                          "GmtCreateTime": "2026-12-15T08:00:00Z",
                          "DebuggerConfigContent": "{\"rules\":[\"gpu\"]}"}],
  "DebuggerResults": [{"JobId": "oxj-debugged", "JobDisplayName": "mnist",
                       "DebuggerReportURL": "https://report.oxt.test/oxj-debugged",
                       "DebuggerJobStatus": {"phase": "done", "checks": 3},
                       "DebuggerJobIssues": {"gpu": "idle"}}],
  "ClusterTotal": {"totalCPU": 96, "totalMemory": 3758096384,
                   "totalGPUInfos": [{"type": "A", "count": 8}, {"type": "B", "count": 4}]},
  "ClusterRequest": {"requestCPU": 10, "requestMemory": 2147483648,
                     "requestGpuInfos": [{"type": "A", "count": 3}]},
  "ClusterNodes": [{"nodeName": "node-a", "requestCPU": 4, "totalCPU": 48,
                    "requestGPU": 0.5, "totalGPU": 8,
                    "requestMemory": 2147483648, "totalMemory": 68719476736}]
})";

// The seed and the emulator arguments reach the SeededEmulatorTest base as static members of this
// class.
class DebuggerClusterE2eTest : public SeededEmulatorTest<DebuggerClusterE2eTest> {
 public:
  static std::string SeedText() { return kSeed; }
  static std::vector<std::string> EmulatorArgs() { return {}; }

 protected:
  Outcome Oxt(const std::vector<std::string>& args) {
    return emulator_->OxtAll(args, home_.path());
  }
  // With `input` as the answer to the command's question.
  Outcome OxtAnswering(std::vector<std::string> args, const std::string& input) {
    // The emulator's flags go after the command's own arguments, and its key environment is
    // passed, so the command reaches the emulator while reading input from stdin.
    const std::vector<std::string> flags = emulator_->Flags();
    args.insert(args.end(), flags.begin(), flags.end());
    return RunOxtAllWithInput(args, home_.path(), Emulator::KeyEnv(), input);
  }

  TempDir home_;
};

TEST_F(DebuggerClusterE2eTest, GettersPrintTheirTablesOrTheirWarning) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"get", "debugger_config_templates", "--name", "gpu"},
       "+------------------+-------------+-------------+\n"
       "| DebuggerConfigId | DisplayName | Description |\n"
       "+------------------+-------------+-------------+\n"
       "| dct-gpu          | GPU use     | GPU load    |\n"
       "+------------------+-------------+-------------+\n"
       "\n"},
      {{"get", "debugger_configs"},
       "[WARN] Can not get debugger configs list by your specific flags\n"},
      {{"get", "job_debugger_config", "--job_id", "oxj-debugged"},
       "+------------------+--------------+----------------------+-----------------------+\n"
       "| DebuggerConfigId |    JobId     |    GmtCreateTime     | DebuggerConfigContent |\n"
       "+------------------+--------------+----------------------+-----------------------+\n"
       "| dct-gpu          | oxj-debugged | 2026-12-15T08:00:00Z | {\"rules\":[\"gpu\"]}     |\n"
       "+------------------+--------------+----------------------+-----------------------+\n"
       "\n"},
      {{"get", "debugger_result", "--job_id", "oxj-debugged"},
       "+--------------+----------------+-----------------------------+---------------------"
       "-----------------+-------------------+\n"
       "|    JobId     | JobDisplayName |      DebuggerJobStatus      |          DebuggerRep"
       "ortURL           | DebuggerJobIssues |\n"
       "+--------------+----------------+-----------------------------+---------------------"
       "-----------------+-------------------+\n"
       "| oxj-debugged | mnist          | {\"checks\":3,\"phase\":\"done\"} | https://report.o"
       "xt.test/oxj-debugged | {\"gpu\":\"idle\"}    |\n"
       "+--------------+----------------+-----------------------------+---------------------"
       "-----------------+-------------------+\n"
       "\n"},
  };
  // Each getter exits 0. debugger_configs given no filter flags prints only a WARN line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Outcome r = Oxt(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Tables end with a blank line. JSON columns are printed compact with sorted keys: the seed's
    // phase-first status comes out as {"checks":3,"phase":"done"}.
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(DebuggerClusterE2eTest, ConfigurationCreatedShownAndDeleted) {
  const std::string file = home_.Write("debugger.json", "{\"rules\":[\"io\"]}");
  const Outcome created =
      Oxt({"create", "debugger_config", "--debugger_config_name", "io-watch",
           "--debugger_config_descripton", "watches IO", "--debugger_config_path", file});
  ASSERT_EQ(created.status, 0) << created.out << created.err;
  // The new configuration's ID, dc-0001, is captured from the table, which is followed by an OK
  // line.
  const std::regex table(
      R"(\+-+\+-+\+\n\| DebuggerConfigId \|\s+RequestId\s+\|\n\+-+\+-+\+\n)"
      R"(\| (dc-0001)\s+\| [0-9A-F-]{36} \|\n\+-+\+-+\+\n\[OK\] Debugger config created\.\n)");
  EXPECT_TRUE(std::regex_match(created.out, table)) << created.out;
  // The file's text is sent as the Content string, and the body's keys come out in alphabetical
  // order.
  EXPECT_EQ(emulator_->Control("GET", "requests/CreateDebuggerConfig/body").body,
            R"({"Content":"{\"rules\":[\"io\"]}","Description":"watches IO","DisplayName":"io-watch"})");

  EXPECT_EQ(Oxt({"get", "debugger_config", "--debugger_config_id", "dc-0001"}).out,
            "+------------------+-------------+-------------+------------------+\n"
            "| DebuggerConfigId | DisplayName | Description |     Content      |\n"
            "+------------------+-------------+-------------+------------------+\n"
            "| dc-0001          | io-watch    | watches IO  | {\"rules\":[\"io\"]} |\n"
            "+------------------+-------------+-------------+------------------+\n"
            "\n");

  const Outcome kept =
      OxtAnswering({"delete", "debugger_config", "--debugger_config_id", "dc-0001"}, "no\n");
  // Answering no cancels the delete: exit 0, only the prompt is printed with no trailing newline,
  // and no delete request is sent.
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.out, "Are you sure to delete the debugger config [dc-0001] ? [Y/n]");
  EXPECT_FALSE(Received("DeleteDebuggerConfig"));

  // -f skips the prompt and deletes straight away.
  const Outcome deleted =
      Oxt({"delete", "debugger_config", "--debugger_config_id", "dc-0001", "-f"});
  EXPECT_EQ(deleted.status, 0);
  EXPECT_EQ(deleted.out, "[OK] Debugger config dc-0001 deleted.\n");

  const Outcome gone = Oxt({"get", "debugger_config", "--debugger_config_id", "dc-0001"});
  // After deletion, the lookup exits 255 with an error line first and ends with a FAILED line
  // carrying the 404 code and a request id.
  EXPECT_EQ(gone.status, 255);
  EXPECT_TRUE(gone.out.starts_with("error: ")) << gone.out;
  EXPECT_TRUE(std::regex_search(
      gone.out, std::regex(R"(\n\[FAILED\] code: 404, debugger config dc-0001 not found )"
                           R"(request id: [0-9A-F-]{36}\n$)")))
      << gone.out;
}

TEST_F(DebuggerClusterE2eTest, StoppingProfilingAsksFirst) {
  const Outcome declined =
      OxtAnswering({"stop", "debugger_stop", "--job_id", "oxj-debugged"}, "n\n");
  EXPECT_EQ(declined.status, 0);
  EXPECT_EQ(declined.out, "Are you sure to stop job [oxj-debugged] debugger profiling? [Y/n]");
  EXPECT_FALSE(Received("StopDebuggerJobs"));

  const Outcome stopped =
      OxtAnswering({"stop", "debugger_stop", "--job_id", "oxj-debugged"}, "yes\n");
  EXPECT_EQ(stopped.status, 0);
  // After yes, the OK line follows the prompt on the same line, because the prompt ends without a
  // newline.
  EXPECT_EQ(stopped.out,
            "Are you sure to stop job [oxj-debugged] debugger profiling? [Y/n]"
            "[OK] Stopping debugger job for job oxj-debugged.\n");
  // The stop request carries only the job ID.
  EXPECT_EQ(emulator_->Control("GET", "requests/StopDebuggerJobs/body").body,
            R"({"JobId":"oxj-debugged"})");
}

TEST_F(DebuggerClusterE2eTest, EmptyIdsAreRefusedBeforeSending) {
  // A missing --debugger_config_id and an empty --job_id are all refused locally with exit 255.
  // The checks below show that no request for any of them reached the emulator.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"get", "debugger_config"},
        std::vector<std::string>{"get", "job_debugger_config", "--job_id", ""},
        std::vector<std::string>{"stop", "debugger_stop", "--job_id", ""}}) {
    SCOPED_TRACE(args[1]);
    const Outcome r = Oxt(args);
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(r.out.starts_with("[FAILED] ")) << r.out;
    EXPECT_TRUE(r.out.ends_with(" can not be empty\n")) << r.out;
  }
  EXPECT_FALSE(Received("GetDebuggerConfig"));
  EXPECT_FALSE(Received("GetJobDebuggerConfig"));
  EXPECT_FALSE(Received("StopDebuggerJobs"));
}

TEST_F(DebuggerClusterE2eTest, ClusterInfoComparesTotalsWithRequests) {
  const Outcome r = Oxt({"get", "cluster-info"});
  ASSERT_EQ(r.status, 0) << r.err;
  // CPU, GPU and memory cells pair the total with the request. GPU Details wraps over three lines
  // inside one cell. The node row keeps the fractional 0.5 GPU and shows its memory in GiB.
  EXPECT_EQ(r.out,
            "+------------------------+-----------------------+--------------------------------"
            "+----------------------+\n"
            "|          CPU           |          GPU          |          GPU Details           "
            "|        Memory        |\n"
            "+------------------------+-----------------------+--------------------------------"
            "+----------------------+\n"
            "| Total: 96, Request: 10 | Total: 12, Request: 3 | Total:{GpuType: A, Count: 8 |  "
            "| Total: 3, Request: 2 |\n"
            "|                        |                       | GpuType: B, Count: 4},         "
            "|                      |\n"
            "|                        |                       | Request:{GpuType: A, Count: 3} "
            "|                      |\n"
            "+------------------------+-----------------------+--------------------------------"
            "+----------------------+\n"
            "\n"
            "+----------+----------+-----------+----------+-----------+-------------+----------"
            "----+\n"
            "| NodeName | Used CPU | Total CPU | Used GPU | Total GPU | Used Memory | Total Mem"
            "ory |\n"
            "+----------+----------+-----------+----------+-----------+-------------+----------"
            "----+\n"
            "| node-a   | 4        | 48        | 0.5      | 8         | 2           | 64       "
            "    |\n"
            "+----------+----------+-----------+----------+-----------+-------------+----------"
            "----+\n"
            "\n");
}

}  // namespace
}  // namespace oxt::e2e
