/*
 * Seeds an emulator with several jobs and one multi-pod job, then runs the oxt binary through
 * `wait`, log following, `--all_pods` and the dry runs. The tests check exit statuses, printed
 * output, which requests reached the emulator and the sleep durations oxt logged. Every run
 * through Oxt shares the temporary home and the sleep log, so Sleeps accumulates across all runs
 * in a test. Tests that depend on how far a job has progressed reset the emulator first, because
 * each status query moves the job on.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "emulator_fixture.h"
#include "run_oxt.h"

// `oxt wait`, `oxt logs --follow` / `--all_pods` and the dry runs of
// `submit` and `create job` against the emulator. oxt runs with its sleeps
// short-circuited and logged (the preloaded fast-sleep library), and the
// emulator moves a job one status further per status query.
namespace oxt::e2e {
namespace {

// Builds the seed JSON. The wait jobs carry a FinalStatus as the end their status advances to.
// oxj-wait-stuck and oxj-follow carry none, and the timeout test relies on the stuck job still
// being Running afterwards.
std::string Seed() {
  auto job = [](const std::string& id, const std::string& status,
                const std::string& final_status) {
    nlohmann::json j = {{"JobId", id}, {"Status", status}};
    // An empty final_status leaves the key out entirely rather than storing an empty string.
    if (!final_status.empty()) j["FinalStatus"] = final_status;
    return j;
  };
  nlohmann::json pods = nlohmann::json::array();
  // The order matters: the all-pods test expects output for worker-0, then ps-0, then worker-1.
  for (const auto& [id, type] : {std::pair{"oxj-follow-worker-0", "Worker"},
                                 std::pair{"oxj-follow-ps-0", "PS"},
                                 std::pair{"oxj-follow-worker-1", "Worker"}}) {
    pods.push_back({{"PodId", id}, {"Type", type}, {"Status", "Running"}});
  }
  nlohmann::json follow = job("oxj-follow", "Running", "");
  follow["Pods"] = pods;
  // The three seeded worker-0 lines are what both the follow test and the interrupt test expect to
  // see first.
  follow["PodLogs"] = {{"oxj-follow-worker-0", {"one", "tick", "tick"}},
                       {"oxj-follow-ps-0", {"serving"}},
                       {"oxj-follow-worker-1", {"one"}}};
  return nlohmann::json{{"Jobs",
                         {job("oxj-wait-ok", "Queuing", "Succeeded"),
                          job("oxj-wait-bad", "Queuing", "Failed"),
                          job("oxj-wait-stop", "Queuing", "Stopped"),
                          job("oxj-wait-stuck", "Running", ""), follow}}}
      .dump();
}

// Hands its seed and emulator flags to the base template through static members, and adds helpers
// that run oxt with fast, logged sleeps.
class WaitFollowE2eTest : public SeededEmulatorTest<WaitFollowE2eTest> {
 public:
  static std::string SeedText() { return Seed(); }
  static std::vector<std::string> EmulatorArgs() { return {"--advance-on-poll"}; }

 protected:
  std::map<std::string, std::string> FastSleep() const {
    return FastSleepEnv(sleeps_path_);
  }
  // Every call uses the same home, so configuration and the sleep log are shared across calls
  // within one test.
  Outcome Oxt(const std::vector<std::string>& args) {
    return emulator_->Oxt(args, home_.path(), FastSleep());
  }
  std::string Sleeps() const { return ReadFile(sleeps_path_); }

  TempDir home_;
  // This depends on home_ being declared above it, because members are initialized in declaration
  // order.
  std::string sleeps_path_ = home_.path() + "/sleeps.log";
};

TEST_F(WaitFollowE2eTest, WaitEndsWithTheStatusOfTheJobsEnd) {
  struct Case {
    std::string job;
    std::vector<std::string> flags;
    int status;
  };
  const Case cases[] = {
      {"oxj-wait-ok", {}, 0},
      {"oxj-wait-bad", {}, 1},
      {"oxj-wait-stop", {}, 0},
      {"oxj-wait-stop", {"--exit_code_on_stopped", "7"}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    // The reset is needed because the previous case's polls advanced the jobs, and oxj-wait-stop
    // is used twice. Without it, later cases would start past Queuing.
    ASSERT_EQ(emulator_->Control("POST", "reset").status, 200);
    std::vector<std::string> args = {"wait", c.job, "--interval", "3s"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome r = Oxt(args);
    // Succeeded maps to 0, Failed to 1, and Stopped to 0 unless --exit_code_on_stopped overrides
    // it.
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // Queuing, then Running, then the end: one pause of the interval.
    EXPECT_NE(r.out.find("Job [" + c.job + "] is [Running]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Job [" + c.job + "] is in ["), std::string::npos) << r.out;
  }
  // Each of the four cases pauses once for 3s, logged as 3000 ms, and all four append to the same
  // log.
  EXPECT_EQ(Sleeps(), "3000\n3000\n3000\n3000\n");
}

TEST_F(WaitFollowE2eTest, WaitRidesOutTransientFailuresWithinTheBudget) {
  // Two 503s on GetJob stay within the retry budget, so the wait still succeeds.
  ASSERT_TRUE(emulator_->AddFault(R"({"Action": "GetJob", "Count": 2, "Status": 503})"));
  const Outcome ok = Oxt({"wait", "oxj-wait-ok"});
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_NE(ok.out.find("will retry"), std::string::npos) << ok.out;

  // Four failures use up the first attempt plus the 3 retries named in the message, which gives
  // status 255.
  ASSERT_TRUE(emulator_->AddFault(R"({"Action": "GetJob", "Count": 4, "Status": 503})"));
  const Outcome over = Oxt({"wait", "oxj-wait-ok"});
  EXPECT_EQ(over.status, 255) << over.out << over.err;
  EXPECT_NE(over.out.find("Failed to get job [oxj-wait-ok]'s status after 3 retries"),
            std::string::npos)
      << over.out;
}

TEST_F(WaitFollowE2eTest, WaitThatTimesOutLeavesTheJobAlone) {
  // With a 25s timeout and a 10s interval, the sleeps are 10 s and 10 s, after which 25 - 20 = 5 s
  // is left, logged as 5000.
  const Outcome r = Oxt({"wait", "oxj-wait-stuck", "--timeout", "25s", "--interval", "10s"});
  EXPECT_EQ(r.status, 124) << r.out << r.err;
  EXPECT_NE(r.out.find("has not ended within 25s"), std::string::npos) << r.out;
  // Two full intervals, then what is left of the timeout.
  EXPECT_EQ(Sleeps(), "10000\n10000\n5000\n");
  // A timeout only ends oxt's own wait; no stop request is sent, and the follow-up get confirms
  // the job is still Running.
  EXPECT_FALSE(Received("StopJob"));
  const Outcome job = Oxt({"get", "job", "oxj-wait-stuck"});
  EXPECT_NE(job.out.find("Running"), std::string::npos) << job.out;
}

TEST_F(WaitFollowE2eTest, WaitRefusesBadSettingsBeforeAnyCall) {
  // Status 124 is what `wait` itself returns on timeout, 256 lies outside the 0–255 exit status
  // range, "5x" is not a valid duration and the interval is zero. Each case must fail with 255
  // before any GetJob request.
  const std::vector<std::string> bad[] = {
      {"--exit_code_on_stopped", "124"},
      {"--exit_code_on_stopped", "256"},
      {"--timeout", "5x"},
      {"--interval", "0s"},
  };
  for (const auto& flags : bad) {
    SCOPED_TRACE(flags[0] + " " + flags[1]);
    std::vector<std::string> args = {"wait", "oxj-wait-ok"};
    args.insert(args.end(), flags.begin(), flags.end());
    const Outcome r = Oxt(args);
    EXPECT_EQ(r.status, 255) << r.out << r.err;
    EXPECT_FALSE(Received("GetJob"));
  }
  // A missing job id is rejected in the same way, with its own message.
  const Outcome none = Oxt({"wait"});
  EXPECT_EQ(none.status, 255);
  EXPECT_NE(none.out.find("not set job id"), std::string::npos) << none.out;
}

TEST_F(WaitFollowE2eTest, FollowPrintsEveryLineOnceUntilThePodEnds) {
  const std::string pod = "oxj-follow-worker-0";
  Outcome r;
  // r is written only by the thread and read only after join.
  std::thread follower([&] { r = Oxt({"logs", "oxj-follow", pod, "-f"}); });
  // Lines written while oxt follows, repeats among them, and one written
  // right before the pod ends.
  for (int i = 0; i < 2000 && !Received("GetPodLogs"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string logs = "jobs/oxj-follow/pods/" + pod + "/logs";
  EXPECT_EQ(emulator_->Control("POST", logs, R"({"Lines": ["tick", "two"]})").status, 200);
  // The short gaps give oxt, whose sleeps are fast, a chance to fetch between posts, so the lines
  // can arrive across separate fetches.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(emulator_->Control("POST", logs, R"({"Lines": ["tick"]})").status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(emulator_->Control("POST", logs, R"({"Lines": ["last"]})").status, 200);
  EXPECT_EQ(emulator_->Control("POST", "jobs/oxj-follow/pods/" + pod + "/status",
                               R"({"Status": "Succeeded"})")
                .status,
            200);
  follower.join();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The three seeded lines come first, followed by tick, two, tick and last. Repeated text is
  // printed every time it is written, and "last", posted just before the status change, still
  // appears.
  EXPECT_EQ(r.out, "one\ntick\ntick\ntick\ntwo\ntick\nlast\n");
  // Later fetches start from the time of the one before.
  EXPECT_NE(emulator_->LastRequest("GetPodLogs").find("\"StartTime\""), std::string::npos);
}

// Ctrl-C during a follow (real sleeps here, so that it is caught waiting):
// status 130, the lines printed so far and nothing after them.
TEST_F(WaitFollowE2eTest, InterruptEndsTheFollowCleanly) {
  // argv is built by hand instead of using Oxt, so oxt runs without the fast-sleep environment.
  const std::string out_path = home_.path() + "/out.txt";
  std::vector<std::string> argv = {PathFromEnv("OXT_BIN"), "logs", "oxj-follow",
                                   "oxj-follow-worker-0", "--follow"};
  for (const std::string& flag : emulator_->Flags()) argv.push_back(flag);
  // The environment holds only HOME, a fixed PATH and the emulator's keys.
  std::vector<std::string> env = {"HOME=" + home_.path(), "PATH=/usr/bin:/bin"};
  for (const auto& [k, v] : Emulator::KeyEnv()) env.push_back(k + "=" + v);
  const pid_t pid = ForkExec(argv, env, [&] {
    // This runs in the child before exec and points stdout at the file that the test polls.
    const int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
  });
  ASSERT_GE(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // SIGINT is sent only once the seeded lines are on disk, or once 20 s have passed.
  while (ReadFile(out_path) != "one\ntick\ntick\n" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGINT);
  int wstatus = 0;
  int status = -1;
  // This loop reaps without blocking until the same deadline as the loop above.
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &wstatus, WNOHANG) == pid) {
      // Death by a signal is stored as a negative number, so it can never be mistaken for exit
      // status 130.
      status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // If the child is still alive at the deadline, it is killed and reaped so that no process
  // outlives the test.
  if (status == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(status, 130);
  EXPECT_EQ(ReadFile(out_path), "one\ntick\ntick\n");
}

TEST_F(WaitFollowE2eTest, AllPodsPrefixesEachLineWithItsPod) {
  // Giving the job a final status makes each pod's stream end with an "ended" line.
  ASSERT_EQ(emulator_->Control("POST", "jobs/oxj-follow/final-status",
                               R"({"Status": "Succeeded"})")
                .status,
            200);
  const Outcome r = Oxt({"logs", "oxj-follow", "--all_pods"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Each prefix is the pod id with "oxj-follow-" removed; for example, oxj-follow-ps-0 becomes
  // [ps-0]. Each pod's lines are printed in full before the next pod's, in seed order.
  EXPECT_EQ(r.out,
            "[worker-0] one\n[worker-0] tick\n[worker-0] tick\n"
            "[worker-0] emulated pod oxj-follow-worker-0 ended: Succeeded\n"
            "[ps-0] serving\n[ps-0] emulated pod oxj-follow-ps-0 ended: Succeeded\n"
            "[worker-1] one\n[worker-1] emulated pod oxj-follow-worker-1 ended: Succeeded\n");

  // Naming a pod together with --all_pods fails with status 1, while -f without a pod fails with
  // 255.
  const Outcome both = Oxt({"logs", "oxj-follow", "oxj-follow-ps-0", "--all_pods"});
  EXPECT_EQ(both.status, 1) << both.out << both.err;
  const Outcome no_pod = Oxt({"logs", "oxj-follow", "-f"});
  EXPECT_EQ(no_pod.status, 255);
  EXPECT_NE(no_pod.out.find("Need both job_id and pod_id"), std::string::npos) << no_pod.out;
}

TEST_F(WaitFollowE2eTest, DryRunsPrintTheMaskedRequestAndSendNothing) {
  const Outcome submit =
      Oxt({"submit", "pytorchjob", "-n", "dry", "--command", "torchrun main.py", "--workers",
           "1", "--worker_image", "pt:2.1", "--image_repo_username", "bob",
           "--image_repo_password", "s3cret", "--dry_run"});
  EXPECT_EQ(submit.status, 0) << submit.out << submit.err;
  // The credential is masked: neither the password nor its encoded form may appear.
  EXPECT_NE(submit.out.find("\"Auth\": \"******\""), std::string::npos) << submit.out;
  EXPECT_NE(submit.out.find("\"DisplayName\": \"dry\""), std::string::npos) << submit.out;
  EXPECT_EQ(submit.out.find("s3cret"), std::string::npos);
  EXPECT_EQ(submit.out.find("Ym9iOnMzY3JldA"), std::string::npos);  // base64 of bob:s3cret
  // No JobId in the output means nothing was created.
  EXPECT_EQ(submit.out.find("JobId"), std::string::npos) << submit.out;

  const Outcome create = emulator_->OxtAll(
      {"create", "job", "--name", "dry2", "--kind", "PyTorchJob", "--command", "c",
       "--workspace_id", "w", "--worker_count", "1", "--worker_image", "pt:2.1",
       "--node_names", "node-a", "--dry_run"},
      home_.path(), FastSleep());
  EXPECT_EQ(create.status, 0) << create.out << create.err;
  EXPECT_NE(create.out.find("\"DisplayName\": \"dry2\""), std::string::npos) << create.out;
  // The dry run may still read from the emulator (here it lists cluster nodes), but it must not
  // create anything.
  EXPECT_TRUE(Received("ListClusterNodesInfo"));  // reading is allowed

  EXPECT_FALSE(Received("CreateJob"));
  const Outcome jobs = Oxt({"get", "job"});
  // Listing the jobs afterwards shows no job from either dry run.
  EXPECT_EQ(jobs.out.find("dry"), std::string::npos) << jobs.out;
}

}  // namespace
}  // namespace oxt::e2e
