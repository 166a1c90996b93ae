// Every command family against a misbehaving service: error answers of
// every shape, malformed and cut bodies, silent answers, dropped
// connections and oversized bodies. Also interrupted configuration writes
// and many submissions at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "emulator_fixture.h"
#include "run_oxt.h"

namespace oxt::e2e {
namespace {

// Limits the commands run with, so that a silent answer costs a second and
// an oversized one a megabyte.
constexpr const char* kStallLimitMs = "1000";
constexpr const char* kMaxAnswerBytes = "1048576";

std::string Seed() {
  nlohmann::json seed = {
      {"Jobs",
       {{{"JobId", "oxj-run"},
         {"Status", "Running"},
         {"Pods", {{{"PodId", "oxj-run-worker-0"}}}},
         {"PodLogs", {{"oxj-run-worker-0", {"line 1"}}}}},
        {{"JobId", "oxj-done"}, {"Status", "Succeeded"}}}},
      {"CodeSources", {{{"CodeSourceId", "cs-1"}, {"DisplayName", "c"}}}},
      {"DataSources", {{{"DataSourceId", "ds-1"}, {"DisplayName", "d"}}}},
      {"Tensorboards", {{{"TensorboardId", "tb-1"}, {"DisplayName", "t"}}}},
      {"Quotas", {{{"QuotaName", "q"}}}},
  };
  return seed.dump();
}

class FaultE2eTest : public SeededEmulatorTest<FaultE2eTest> {
 public:
  static std::string SeedText() { return Seed(); }
  static std::vector<std::string> EmulatorArgs() { return {"--advance-on-poll"}; }

 protected:
  // Runs oxt (or oxt-all) with fast sleeps and the lowered limits.
  Outcome Run(const std::vector<std::string>& args, bool all) const {
    std::map<std::string, std::string> env = FastSleepEnv(home_.path() + "/sleeps");
    env["OXT_TEST_STALL_LIMIT_MS"] = kStallLimitMs;
    env["OXT_TEST_MAX_ANSWER_BYTES"] = kMaxAnswerBytes;
    return all ? emulator_->OxtAll(args, home_.path(), env)
               : emulator_->Oxt(args, home_.path(), env);
  }

  TempDir home_;
};


const std::vector<std::string> kSubmit = {"submit",        "pytorchjob", "-n", "faulty",
                                          "--command",     "python a.py", "--workers", "1",
                                          "--worker_image", "pt:2.1"};

std::vector<std::string> With(std::vector<std::string> args, const std::string& extra) {
  args.push_back(extra);
  return args;
}

TEST_F(FaultE2eTest, EveryCommandFailsCleanlyUnderEveryFault) {
  struct Family {
    const char* name;
    std::vector<std::string> args;
    bool all;            // the command needs the all-enabled edition
    const char* action;  // the call the fault hits
    int count;           // calls the fault spoils (retries included)
    // The failure line when it does not name the fault itself (the follow
    // loop warns about each failed query and ends with its own line).
    const char* line = nullptr;
    // A silent answer's length: after a request body the stall limit starts
    // counting only once the upload has left curl's 5-second speed window.
    int slow_ms = 3000;
  };
  const Family families[] = {
      {"get job by id", {"get", "job", "oxj-run"}, false, "GetJob", 1},
      {"get jobs", {"get", "job"}, false, "ListJobs", 1},
      {"submit", kSubmit, false, "CreateJob", 1, nullptr, 8000},
      // The follow loop tolerates three failed queries; the fourth ends it.
      // A query on a kept-alive connection that was reset is sent again at once,
      // so a reset spoils two calls of one query.
      {"submit -i", With(kSubmit, "-i"), false, "GetJob", 8,
       R"(Failed to get job \[oxj[a-z0-9]{14}\]'s status after 3 retries, will exit\.)"},
      // A stop whose connection broke is sent again.
      {"stop job", {"stop", "job", "oxj-run", "-f"}, false, "StopJob", 3},
      {"delete job", {"delete", "job", "--job_id", "oxj-done"}, true, "DeleteJob", 3},
      {"pod logs", {"logs", "oxj-run", "oxj-run-worker-0"}, false, "GetPodLogs", 1},
      {"job events", {"get", "job", "oxj-run", "--events_only"}, false, "GetJobEvents", 1},
      {"code sources", {"get", "code_source"}, false, "ListCodeSources", 1},
      {"data sources", {"get", "data_source"}, false, "ListDataSources", 1},
      {"tensorboards", {"get", "tensorboard"}, false, "ListTensorboards", 1},
      {"images", {"get", "images"}, false, "ListImages", 1},
      {"quotas", {"list-quotas"}, false, "ListQuotas", 1},
  };
  // Each fault's JSON after "Action" and "Count", and a pattern the failure
  // line must match.
  struct Fault {
    const char* name;
    const char* json;
    const char* line;
  };
  const Fault faults[] = {
      {"4xx JSON", R"("Status": 404, "Code": "Gone", "Message": "fault json 404")",
       R"(code: 404, fault json 404 request id: .*)"},
      {"5xx JSON", R"("Status": 503, "Code": "Busy", "Message": "fault json 503")",
       R"(code: 503, fault json 503 request id: .*)"},
      {"4xx HTML", R"("Status": 403, "Body": "<html><body>denied</body></html>")",
       R"(code: 403, .*)"},
      {"5xx HTML", R"("Status": 502, "Body": "<html><body>bad gateway</body></html>")",
       R"(code: 502, .*)"},
      {"4xx empty", R"("Status": 400, "Body": "")", R"(code: 400, .*)"},
      {"5xx empty", R"("Status": 500, "Body": "")", R"(code: 500, .*)"},
      {"wrong JSON types",
       R"("Status": 200, "Body": "{\"RequestId\": 7, \"JobId\": [], \"Status\": {}, \"Jobs\": 1, \"Pods\": 1, \"Logs\": 1, \"Events\": 1, \"CodeSources\": 1, \"DataSources\": 1, \"Tensorboards\": 1, \"Images\": 1, \"Quotas\": 1, \"TotalCount\": \"x\"}")",
       R"(.+)"},
      {"truncated body", R"("TruncateAt": 5)", R"(.+)"},
      {"headers without body", R"("Drop": true)", R"(.+)"},
      {"slow answer", R"("DelayMs": SLOW)", R"(.*(too slow|timeout|timed out).*)"},
      {"dropped connection", R"("Reset": true)", R"(.+)"},
      {"oversized body", R"("BodyBytes": 2097152)", R"(.*larger than 1 MiB.*)"},
  };
  for (const Family& f : families) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(f.name) + " / " + fault.name);
      ASSERT_EQ(emulator_->Control("DELETE", "faults").status, 200);
      std::string spec = fault.json;
      if (auto at = spec.find("SLOW"); at != std::string::npos) {
        spec.replace(at, 4, std::to_string(f.slow_ms));
      }
      ASSERT_TRUE(emulator_->AddFault(std::string(R"({"Action": ")") + f.action +
                                      R"(", "Count": )" + std::to_string(f.count) + ", " +
                                      spec + "}"));
      const Outcome o = Run(f.args, f.all);
      EXPECT_EQ(o.status, 255) << o.out << o.err;
      // One failure line, the last one, and nothing about a crash.
      const std::regex last(std::string(R"((^|[\s\S]*\n)\[FAILED\] )") +
                            (f.line != nullptr ? f.line : fault.line) + "\n");
      EXPECT_TRUE(std::regex_match(o.out, last)) << o.out;
      EXPECT_EQ(o.out.find("[FAILED]"), o.out.rfind("[FAILED]")) << o.out;
      EXPECT_EQ(o.err.find("terminate"), std::string::npos) << o.err;
    }
  }
}

TEST_F(FaultE2eTest, FollowLoopSurvivesSpreadFailuresWithinItsBudget) {
  // Three failed queries of different kinds, between served ones.
  for (const char* fault : {R"({"Action": "GetJob", "Skip": 1, "Status": 503})",
                            R"({"Action": "GetJob", "Skip": 1, "Reset": true})",
                            R"({"Action": "GetJob", "Skip": 1, "TruncateAt": 3})"}) {
    ASSERT_TRUE(emulator_->AddFault(fault));
  }
  const Outcome o = Run(With(kSubmit, "-i"), false);
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_TRUE(std::regex_search(o.out, std::regex(R"(Job \[oxj[a-z0-9]{14}\] is in \[Succeeded\] status\n$)")))
      << o.out;
}

// Starts oxt with `args` and HOME `home`, output discarded; returns its pid.
pid_t Spawn(const std::vector<std::string>& args, const std::string& home) {
  std::vector<std::string> argv{PathFromEnv("OXT_BIN")};
  argv.insert(argv.end(), args.begin(), args.end());
  return ForkExec(argv, {"HOME=" + home, "PATH=/usr/bin:/bin"}, [] {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
  });
}

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

TEST(ConfigInterruptE2eTest, KilledWritesLeaveTheOldOrTheNewFileWhole) {
  TempDir home;
  TempDir reference;  // the same write, uninterrupted, for the new text
  const std::string file = home.path() + "/.oxt/config";
  ASSERT_EQ(RunOxt({"config", "-a", "AK-OLD", "-k", "SK-OLD"}, home.path()).status, 0);
  std::mt19937 random(20261215);
  const int signals[] = {SIGINT, SIGTERM, SIGKILL};
  for (int i = 0; i < 36; ++i) {
    SCOPED_TRACE("round " + std::to_string(i));
    const std::string before = ReadFile(file);
    const std::vector<std::string> args = {"config", "-a", "AK-" + std::to_string(i), "-k",
                                           "SK-" + std::to_string(i)};
    reference.Write(".oxt/config", before);
    ASSERT_EQ(RunOxt(args, reference.path()).status, 0);
    const std::string after = ReadFile(reference.path() + "/.oxt/config");

    const pid_t pid = Spawn(args, home.path());
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
    ::kill(pid, signals[i % 3]);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    const std::string now = ReadFile(file);
    EXPECT_TRUE(now == before || now == after) << now;
  }
  // A killed write may leave its temporary file; the next write removes
  // those older than a minute (younger ones may belong to a write running
  // now), so age them first.
  for (const std::string& name : FilesIn(home.path() + "/.oxt")) {
    const std::string path = home.path() + "/.oxt/" + name;
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::minutes(2));
  }
  // The next complete write leaves the configuration file alone in its folder.
  ASSERT_EQ(RunOxt({"config", "-a", "AK-LAST", "-k", "SK-LAST"}, home.path()).status, 0);
  EXPECT_EQ(FilesIn(home.path() + "/.oxt"), std::set<std::string>{"config"});
  EXPECT_NE(ReadFile(file).find("AK-LAST"), std::string::npos);
}

TEST(ConcurrentSubmitE2eTest, TwentySubmissionsAtOnceGetDistinctJobs) {
  Emulator emulator;
  ASSERT_TRUE(emulator.ok()) << emulator.startup_output();
  TempDir home;
  std::vector<std::future<Outcome>> runs;
  for (int i = 0; i < 20; ++i) {
    runs.push_back(std::async(std::launch::async, [&emulator, &home, i] {
      std::vector<std::string> args = kSubmit;
      args[3] = "parallel-" + std::to_string(i);
      return emulator.Oxt(args, home.path());
    }));
  }
  std::set<std::string> ids;
  const std::regex id(R"(oxj[a-z0-9]{14})");
  for (auto& run : runs) {
    const Outcome o = run.get();
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    std::smatch m;
    if (std::regex_search(o.out, m, id)) ids.insert(m.str());
  }
  EXPECT_EQ(ids.size(), 20u);
  const Outcome list = emulator.Oxt({"get", "job", "--page_size", "50"}, home.path());
  for (const std::string& job : ids) EXPECT_NE(list.out.find(job), std::string::npos) << job;
}

}  // namespace
}  // namespace oxt::e2e
