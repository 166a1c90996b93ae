/*
 * Tests the runner in two layers. The pure planning and settling functions are fed job records and
 * pod phase tables and compared against exact environments, TF_CONFIG text, hostfile text and
 * final statuses. The JobRunner is driven with real `/bin/sh` commands in a fresh temporary runs
 * folder, checking log trimming, the per-job pod limit and the escalation from SIGTERM to SIGKILL
 * on Stop.
 */
#include "job_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace oxt::emulator {
namespace {

// Parses a literal record for a test. A text that is not a JSON object records a non-fatal failure
// and yields an empty object, so the test goes on and fails at its own assertions.
json::Object Record(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v.has_value() && v->IsObject()) << text;
  return v && v->IsObject() ? v->AsObject() : json::Object();
}

// Turns the pod's ordered env pairs into a map so each variable can be read by name. When a name
// repeats, std::map keeps the first pair it was given.
std::map<std::string, std::string> EnvOf(const PodLaunch& pod) {
  return {pod.env.begin(), pod.env.end()};
}

// Workers listed before the master, as `oxt submit pytorchjob` sends them.
constexpr char kPyTorch[] = R"({
  "JobType": "PyTorchJob", "UserCommand": "python train.py",
  "Envs": {"A": "b", "N": 7, "RANK": "mine"},
  "Pods": [{"PodId": "j-worker-0", "Type": "worker"}, {"PodId": "j-worker-1", "Type": "worker"},
           {"PodId": "j-master-0", "Type": "master"}]
})";

// Ports are {9000, 9001, 9002, 9003}, so MASTER_PORT must be ports[0] = 9000. The master is listed
// third yet takes rank 0, and the workers follow in listed order as 1 and 2.
TEST(PlanJobTest, RanksCountThroughThePodsWithThePyTorchMasterFirst) {
  auto plan = PlanJob("j", Record(kPyTorch), {9000, 9001, 9002, 9003}, "/runs/j/hostfile");
  ASSERT_TRUE(plan.has_value()) << plan.error().text;
  EXPECT_EQ(plan->command, "python train.py");
  EXPECT_EQ(plan->hostfile, "");
  ASSERT_EQ(plan->pods.size(), 3u);
  const std::map<std::string, std::string> want_rank = {
      {"j-master-0", "0"}, {"j-worker-0", "1"}, {"j-worker-1", "2"}};
  for (const PodLaunch& pod : plan->pods) {
    SCOPED_TRACE(pod.pod_id);
    auto env = EnvOf(pod);
    // The framework's variables win over the job's own of the same name.
    EXPECT_EQ(env["RANK"], want_rank.at(pod.pod_id));
    // LOCAL_RANK equals RANK because every pod runs on this one machine.
    EXPECT_EQ(env["LOCAL_RANK"], env["RANK"]);
    EXPECT_EQ(env["WORLD_SIZE"], "3");
    EXPECT_EQ(env["MASTER_ADDR"], "127.0.0.1");
    EXPECT_EQ(env["MASTER_PORT"], "9000");
    EXPECT_EQ(env["A"], "b");
    EXPECT_EQ(env["N"], "7");
    EXPECT_EQ(env["POD_ID"], pod.pod_id);
    // POD_ROLE and POD_INDEX rebuild the pod id without its "j-" job prefix, e.g. "worker" + "-" +
    // "1" gives "j-worker-1".substr(2).
    EXPECT_EQ(env["POD_ROLE"] + "-" + env["POD_INDEX"], pod.pod_id.substr(2));
    EXPECT_EQ(env.count("TF_CONFIG"), 0u);
    EXPECT_EQ(env.count("MPI_HOSTFILE"), 0u);
  }

  // Other kinds keep the roles' order.
  std::string other = kPyTorch;
  // 10 is the length of "PyTorchJob", so only the kind changes and the pod list stays the same.
  other.replace(other.find("PyTorchJob"), 10, "XGBoostJob");
  plan = PlanJob("j", Record(other), {9000, 9001, 9002, 9003}, "");
  ASSERT_TRUE(plan.has_value());
  // Without the PyTorch reordering, j-worker-0 (listed first) gets rank 0 and the master (listed
  // third) gets rank 2.
  EXPECT_EQ(EnvOf(plan->pods[0])["RANK"], "0");
  EXPECT_EQ(EnvOf(plan->pods[2])["RANK"], "2");
}

// Each pod's address uses ports[1 + i] by its position in Pods: worker-0 gets 7001, worker-1 gets
// 7002 and ps-0 gets 7003. 7000 is the shared MASTER_PORT and does not appear. The roles appear in
// the cluster in the order they were first listed.
TEST(PlanJobTest, TfPodsGetTheClusterAndTheirTask) {
  auto plan = PlanJob("j", Record(R"({"JobType": "TFJob", "Pods": [
      {"PodId": "j-worker-0", "Type": "worker"}, {"PodId": "j-worker-1", "Type": "worker"},
      {"PodId": "j-ps-0", "Type": "ps"}]})"),
                      {7000, 7001, 7002, 7003}, "");
  ASSERT_TRUE(plan.has_value());
  const std::string cluster =
      R"("cluster":{"worker":["127.0.0.1:7001","127.0.0.1:7002"],"ps":["127.0.0.1:7003"]})";
  EXPECT_EQ(EnvOf(plan->pods[1])["TF_CONFIG"],
            "{" + cluster + R"(,"task":{"type":"worker","index":1}})");
  EXPECT_EQ(EnvOf(plan->pods[2])["TF_CONFIG"],
            "{" + cluster + R"(,"task":{"type":"ps","index":0}})");
}

// The kind is matched regardless of case ("mpijob"). The hostfile gives this host one slot per
// worker, so two workers give slots=2 and the launcher is not counted.
TEST(PlanJobTest, MpiJobsGetAHostfileWithASlotPerWorker) {
  auto plan = PlanJob("j", Record(R"({"JobType": "mpijob", "Pods": [
      {"PodId": "j-launcher-0", "Type": "launcher"}, {"PodId": "j-worker-0", "Type": "worker"},
      {"PodId": "j-worker-1", "Type": "worker"}]})"),
                      {1, 2, 3, 4}, "/runs/j/hostfile");
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->hostfile, "127.0.0.1 slots=2\n");
  EXPECT_EQ(EnvOf(plan->pods[0])["MPI_HOSTFILE"], "/runs/j/hostfile");
}

TEST(PlanJobTest, RefusesWhatAProcessCannotBeGiven) {
  // NUL inside the command, '=' inside a variable name, and NUL inside a value each make planning
  // fail.
  for (const char* bad : {R"({"UserCommand": "echo a\u0000rm -rf x"})",
                          R"({"Envs": {"A=B": "c"}})", R"({"Envs": {"A": "b\u0000c"}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(PlanJob("j", Record(bad), {1}, "").has_value());
  }
}

TEST(JobResultTest, EachKindFollowsItsRule) {
  using P = PodPhase;
  constexpr P R = P::kRunning, S = P::kSucceeded, F = P::kFailed;
  struct Case {
    std::string kind;
    std::vector<std::pair<std::string, PodPhase>> pods;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      // PyTorch: the master decides, whatever the workers do.
      {"PyTorchJob", {{"master", S}, {"worker", R}}, "Succeeded"},
      {"PyTorchJob", {{"master", R}, {"worker", F}}, std::nullopt},
      {"PyTorchJob", {{"worker", S}, {"master", F}}, "Failed"},
      // ... or, without one, every worker.
      {"pytorchjob", {{"worker", S}, {"worker", R}}, std::nullopt},
      {"PyTorchJob", {{"worker", S}, {"worker", S}}, "Succeeded"},
      {"PyTorchJob", {{"worker", R}, {"worker", F}}, "Failed"},
      // Other kinds: every pod, the first failure ending the job.
      {"TFJob", {{"chief", S}, {"worker", R}}, std::nullopt},
      {"TFJob", {{"chief", R}, {"worker", F}}, "Failed"},
      {"TFJob", {{"ps", S}, {"worker", S}}, "Succeeded"},
      {"XGBoostJob", {{"master", S}, {"worker", R}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // `&c - cases` is the row's index, so a failing row can be found in the table.
    SCOPED_TRACE(c.kind + " " + std::to_string(&c - cases));
    EXPECT_EQ(JobResult(c.kind, c.pods), c.want);
  }
}

// The runner with real processes.
class JobRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = MakeRunsDir("");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
  }
  RunnerSettings Settings() const {
    // A limit of 2 pods per job lets the limit test trip it with 3 pods. A limit of 3 log lines
    // makes trimming visible, and remove_runs_dir has the runner delete the temporary folder.
    return {.runs_dir = dir_, .remove_runs_dir = true, .max_pods_per_job = 2,
            .max_log_lines = 3};
  }
  // Polls every 20 ms, up to 500 times (about 10 s), and returns as soon as the job is unknown or
  // has a final status.
  static std::optional<JobView> WaitFinal(JobRunner& runner, const std::string& id) {
    for (int i = 0; i < 500; ++i) {
      auto view = runner.View(id);
      if (!view || view->final_status) return view;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return runner.View(id);
  }
  std::string dir_;
};

// The command prints 12 lines: "1".."10", "crlf" and "tail". Only the last 3 are kept. The "\r" is
// stripped from "crlf", and the unterminated stderr "tail" still counts as a line.
TEST_F(JobRunnerTest, KeepsTheLastLinesOfBothOutputs) {
  JobRunner runner(Settings());
  ASSERT_TRUE(runner
                  .Start("j1", Record(R"({"JobType": "TFJob",
                      "UserCommand": "seq 1 10; printf 'crlf\r\n'; printf tail >&2",
                      "Pods": [{"PodId": "p", "Type": "worker"}]})"))
                  .has_value());
  auto view = WaitFinal(runner, "j1");
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->final_status, "Succeeded");
  EXPECT_EQ(runner.Logs("j1", "p"), (std::vector<std::string>{"10", "crlf", "tail"}));
  EXPECT_EQ(runner.Logs("j1", "nope"), std::nullopt);
}

TEST_F(JobRunnerTest, RefusesMorePodsThanItsLimit) {
  JobRunner runner(Settings());
  auto started = runner.Start("j2", Record(R"({"Pods": [
      {"PodId": "a", "Type": "worker"}, {"PodId": "b", "Type": "worker"},
      {"PodId": "c", "Type": "worker"}]})"));
  ASSERT_FALSE(started.has_value());
  // Three pods against the limit of 2 is refused with this exact text, and nothing of the job is
  // kept.
  EXPECT_EQ(started.error().text, "the emulator runs at most 2 pods per job; this job has 3");
  EXPECT_FALSE(runner.View("j2").has_value());
}

TEST_F(JobRunnerTest, StopEndsTheJobStoppedEvenWhenTermIsIgnored) {
  RunnerSettings settings = Settings();
  // A 200 ms grace period keeps the wait for SIGKILL short.
  settings.grace = std::chrono::milliseconds(200);
  JobRunner runner(settings);
  ASSERT_TRUE(runner
                  .Start("j3", Record(R"({"UserCommand": "trap '' TERM; echo ready; sleep 300",
                      "Pods": [{"PodId": "p", "Type": "worker"}]})"))
                  .has_value());
  // Waits (up to 5 s) for "ready", so the TERM trap is in place before Stop. The pod must then
  // survive SIGTERM and be killed by signal 9.
  for (int i = 0; i < 250 && runner.Logs("j3", "p")->empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  runner.Stop("j3");
  auto view = WaitFinal(runner, "j3");
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->final_status, "Stopped");
  EXPECT_EQ(view->pods[0].phase, PodPhase::kStopped);
  EXPECT_EQ(view->pods[0].end_text, "was ended by signal 9");
}

}  // namespace
}  // namespace oxt::emulator
