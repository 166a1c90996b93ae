#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator_fixture.h"
#include "run_oxt.h"

// `oxt-emulator --run-jobs`: submitted jobs run as local processes, and the
// same oxt commands a user points at the service show their statuses, logs
// and results. Waits for a job follow `oxt get job` a bounded number of
// times with short pauses, never the client's own poll intervals.
namespace oxt::e2e {
namespace {

using nlohmann::json;

const std::regex kJobId(R"(\| (oxj[a-z0-9]{14}) +\|)");

// Whether a process lives (a zombie has ended: it only waits to be reaped
// by whoever inherited it).
bool Alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const auto paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z' &&
         text[paren + 2] != 'X';
}

// Whether a process has ended or ends within a second (a process that got
// SIGKILL dies as soon as the kernel gets to it).
bool Ends(int pid) {
  for (int i = 0; i < 20 && Alive(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !Alive(pid);
}

// The numbers after `word` on the lines of `lines` ("pid 123").
std::vector<int> NumbersAfter(const std::vector<std::string>& lines, const std::string& word) {
  std::vector<int> out;
  for (const std::string& line : lines) {
    if (line.starts_with(word + " ")) out.push_back(std::stoi(line.substr(word.size() + 1)));
  }
  return out;
}

class RunJobsE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runs_ = new TempDir();
    emulator_ = new Emulator("", {"--run-jobs", "--run-jobs-dir", runs_->path()});
  }
  static void TearDownTestSuite() {
    delete emulator_;
    delete runs_;
  }
  void SetUp() override { ASSERT_TRUE(emulator_->ok()) << emulator_->startup_output(); }

  Outcome Run(const std::vector<std::string>& args, const Emulator& emulator) const {
    return emulator.Oxt(args, home_.path());
  }
  Outcome Run(const std::vector<std::string>& args) const { return Run(args, *emulator_); }

  // Submits a job and returns its id ("" on failure, with the test failed).
  std::string Submit(const std::vector<std::string>& args,
                     const Emulator* emulator = nullptr) const {
    const Outcome o = Run(args, emulator != nullptr ? *emulator : *emulator_);
    std::smatch m;
    if (o.status != 0 || !std::regex_search(o.out, m, kJobId)) {
      ADD_FAILURE() << "submit failed: " << o.out << o.err;
      return "";
    }
    return m[1].str();
  }

  json Job(const std::string& id, const Emulator* emulator = nullptr) const {
    const Outcome o = Run({"get", "job", id}, emulator != nullptr ? *emulator : *emulator_);
    if (o.status != 0) return json::object();
    return json::parse(o.out, nullptr, /*allow_exceptions=*/false);
  }

  // Follows the job until it reports a final status (at most ~20 s).
  json WaitFinal(const std::string& id) const {
    json job;
    for (int i = 0; i < 200; ++i) {
      job = Job(id);
      const std::string status = job.value("Status", "");
      if (status == "Succeeded" || status == "Failed" || status == "Stopped") return job;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "job " << id << " did not end: " << job.dump();
    return job;
  }

  // The pod's log lines as `oxt logs` prints them, its header line left out.
  std::vector<std::string> Logs(const std::string& job, const std::string& pod,
                                const Emulator* emulator = nullptr) const {
    const Outcome o = Run({"logs", job, pod}, emulator != nullptr ? *emulator : *emulator_);
    EXPECT_EQ(o.status, 0) << o.out;
    std::string header;
    std::vector<std::string> lines = SplitLogs(o.out, header);
    EXPECT_EQ(header, "[OK] Pod logs for [" + job + "]-[" + pod + "]");
    return lines;
  }

  // The lines after the header line of `out`, which goes to `header`.
  static std::vector<std::string> SplitLogs(const std::string& out, std::string& header) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::getline(in, header);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

  // Waits until every pod of the job printed a line starting with `word`.
  void WaitForLines(const std::string& id, const std::string& word,
                    const Emulator* emulator = nullptr) const {
    for (int i = 0; i < 200; ++i) {
      const json job = Job(id, emulator);
      bool all = job.contains("Pods") && !job["Pods"].empty();
      for (const json& pod : job.value("Pods", json::array())) {
        // A pod that has printed nothing yet has no logs: look again later.
        const Outcome o =
            Run({"logs", id, pod["PodId"]}, emulator != nullptr ? *emulator : *emulator_);
        std::string header;
        const std::vector<std::string> lines = SplitLogs(o.out, header);
        all = all && o.status == 0 && header.starts_with("[OK] ") &&
              !NumbersAfter(lines, word).empty();
      }
      if (all) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the pods of " << id << " never printed " << word;
  }

  // Submits a job whose pods each print their shell's process id and a
  // background sleep's, then wait. Returns the job id and, once every pod
  // has printed them, those process ids, all checked alive.
  std::pair<std::string, std::vector<int>> SubmitSleepers(
      int workers, const Emulator* emulator = nullptr) const {
    const std::string id =
        Submit({"submit", "pytorchjob", "-n", "sleepers", "--workers", std::to_string(workers),
                "--worker_image", "pt:2", "--command",
                "echo pid $$; sleep 300 & echo child $!; wait"},
               emulator);
    if (id.empty()) return {};
    WaitForLines(id, "child", emulator);
    std::vector<int> pids;
    const json job = Job(id, emulator);
    for (const json& pod : job.value("Pods", json::array())) {
      EXPECT_EQ(pod["Status"], "Running");
      for (const char* word : {"pid", "child"}) {
        for (int pid : NumbersAfter(Logs(id, pod["PodId"], emulator), word)) pids.push_back(pid);
      }
    }
    EXPECT_EQ(pids.size(), 2u * static_cast<unsigned>(workers));
    for (int pid : pids) EXPECT_TRUE(Alive(pid)) << pid;
    return {id, pids};
  }

  static TempDir* runs_;
  static Emulator* emulator_;
  TempDir home_;
};
TempDir* RunJobsE2eTest::runs_ = nullptr;
Emulator* RunJobsE2eTest::emulator_ = nullptr;

TEST_F(RunJobsE2eTest, PyTorchPodsRunWithTheirRanksAndTheJobSucceeds) {
  const std::string id = Submit(
      {"submit", "pytorchjob", "-n", "local-pt", "--workers", "2", "--worker_image", "pt:2",
       "--masters", "1", "--master_image", "pt:2", "--command",
       // As in a real run, the master ends after every rank has done its
       // part (each marks it in the job's folder): its end ends the job.
       "echo \"rank $RANK of $WORLD_SIZE as $POD_ROLE $POD_INDEX at "
       "$MASTER_ADDR:$MASTER_PORT\"; echo to-stderr >&2; touch ../done.$RANK; "
       "if [ $RANK = 0 ]; then for i in $(seq 100); do "
       "[ $(ls ../done.* | wc -l) = $WORLD_SIZE ] && break; sleep 0.1; done; fi"});
  ASSERT_FALSE(id.empty());
  const json job = WaitFinal(id);
  EXPECT_EQ(job["Status"], "Succeeded") << job.dump();
  ASSERT_EQ(job["Pods"].size(), 3u);

  const std::regex kLine(R"(rank ([0-9]+) of 3 as (master|worker) ([0-9]) at 127\.0\.0\.1:([0-9]+))");
  std::set<std::string> ranks, ports;
  for (const json& pod : job["Pods"]) {
    const std::string pod_id = pod["PodId"];
    SCOPED_TRACE(pod_id);
    EXPECT_EQ(pod["Status"], "Succeeded");
    const auto lines = Logs(id, pod_id);
    ASSERT_EQ(lines.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kLine)) << lines[0];
    // The pod id names the role and index the process was told.
    EXPECT_EQ(pod_id, id + "-" + m[2].str() + "-" + m[3].str());
    // The master is rank 0, though the workers' role comes first.
    if (m[2] == "master") {
      EXPECT_EQ(m[1], "0");
    }
    ranks.insert(m[1]);
    ports.insert(m[4]);
    EXPECT_EQ(lines[1], "to-stderr");
  }
  EXPECT_EQ(ranks, (std::set<std::string>{"0", "1", "2"}));
  EXPECT_EQ(ports.size(), 1u);

  // Events tell each pod's start and end.
  const Outcome events = Run({"get", "pod", id, id + "-worker-1"});
  EXPECT_NE(events.out.find("Started pod " + id + "-worker-1 started as process"),
            std::string::npos)
      << events.out;
  EXPECT_NE(events.out.find("Succeeded pod " + id + "-worker-1 exited with status 0"),
            std::string::npos)
      << events.out;
}

TEST_F(RunJobsE2eTest, AFailingWorkerFailsTheJobAndEndsTheOthers) {
  // No master: the workers decide, and the first failure ends the job.
  const std::string id = Submit(
      {"submit", "pytorchjob", "-n", "local-fail", "--workers", "3", "--worker_image", "pt:2",
       "--command", "if [ \"$RANK\" = 1 ]; then echo failing; exit 3; fi; exec sleep 300"});
  ASSERT_FALSE(id.empty());
  const json job = WaitFinal(id);
  EXPECT_EQ(job["Status"], "Failed") << job.dump();
  EXPECT_EQ(job.value("ReasonMessage", ""), "pod " + id + "-worker-1 exited with status 3");
  std::map<std::string, std::string> statuses;
  for (const json& pod : job["Pods"]) statuses[pod["PodId"]] = pod["Status"];
  EXPECT_EQ(statuses, (std::map<std::string, std::string>{{id + "-worker-0", "Stopped"},
                                                          {id + "-worker-1", "Failed"},
                                                          {id + "-worker-2", "Stopped"}}));
  EXPECT_EQ(Logs(id, id + "-worker-1"), std::vector<std::string>{"failing"});
}

TEST_F(RunJobsE2eTest, StopEndsEveryProcessOfTheJob) {
  const auto [id, pids] = SubmitSleepers(2);
  ASSERT_EQ(pids.size(), 4u);

  // oxt's pauses between its status queries return at once.
  const Outcome stop =
      emulator_->Oxt({"stop", "job", id, "-f"}, home_.path(),
                     FastSleepEnv(home_.path() + "/sleeps"));
  EXPECT_EQ(stop.status, 0) << stop.out;
  EXPECT_TRUE(stop.out.ends_with("[OK] Job [" + id + "] was stopped successfully\n")) << stop.out;
  const json job = Job(id);
  EXPECT_EQ(job["Status"], "Stopped");
  for (const json& pod : job["Pods"]) EXPECT_EQ(pod["Status"], "Stopped");
  for (int pid : pids) EXPECT_TRUE(Ends(pid)) << pid;
}

TEST_F(RunJobsE2eTest, ResetEndsTheProcessesOfEveryJob) {
  ASSERT_EQ(emulator_->Control("POST", "reset").status, 200);
  const auto [id, pids] = SubmitSleepers(1);
  ASSERT_EQ(pids.size(), 2u);
  ASSERT_EQ(emulator_->Control("POST", "reset").status, 200);
  for (int pid : pids) EXPECT_TRUE(Ends(pid)) << pid;
  // The job id comes again (ids restart with a reset), and runs afresh.
  const auto [again, new_pids] = SubmitSleepers(1);
  EXPECT_EQ(again, id);
  EXPECT_EQ(new_pids.size(), 2u);
}

TEST_F(RunJobsE2eTest, TfPodsSeeTheWholeClusterInTfConfig) {
  const std::string id = Submit(
      {"submit", "tfjob", "-n", "local-tf", "--workers", "2", "--worker_image", "tf:2", "--ps",
       "1", "--ps_image", "tf:2", "--chief", "--chief_image", "tf:2", "--command",
       "echo \"$TF_CONFIG\""});
  ASSERT_FALSE(id.empty());
  const json job = WaitFinal(id);
  EXPECT_EQ(job["Status"], "Succeeded") << job.dump();
  ASSERT_EQ(job["Pods"].size(), 4u);
  std::optional<json> cluster;
  for (const json& pod : job["Pods"]) {
    const std::string pod_id = pod["PodId"];
    SCOPED_TRACE(pod_id);
    const auto lines = Logs(id, pod_id);
    ASSERT_EQ(lines.size(), 1u);
    const json config = json::parse(lines[0]);
    // Every pod sees the same cluster, and itself in it as its task.
    if (!cluster) cluster = config["cluster"];
    EXPECT_EQ(config["cluster"], *cluster);
    const std::string role = config["task"]["type"];
    const int index = config["task"]["index"];
    EXPECT_EQ(pod_id, id + "-" + role + "-" + std::to_string(index));
  }
  ASSERT_TRUE(cluster.has_value());
  std::set<std::string> addresses;
  for (const auto& [role, list] : cluster->items()) {
    for (const json& a : list) addresses.insert(a.get<std::string>());
  }
  EXPECT_EQ((*cluster)["worker"].size(), 2u);
  EXPECT_EQ((*cluster)["ps"].size(), 1u);
  EXPECT_EQ((*cluster)["chief"].size(), 1u);
  EXPECT_EQ(addresses.size(), 4u);
  for (const std::string& a : addresses) EXPECT_TRUE(a.starts_with("127.0.0.1:")) << a;
}

TEST_F(RunJobsE2eTest, MpiPodsGetAHostfileWithASlotPerWorker) {
  const std::string id =
      Submit({"submit", "mpijob", "-n", "local-mpi", "--workers", "3", "--worker_image", "mpi:4",
              "--command", "cat \"$MPI_HOSTFILE\""});
  ASSERT_FALSE(id.empty());
  const json job = WaitFinal(id);
  EXPECT_EQ(job["Status"], "Succeeded") << job.dump();
  EXPECT_EQ(Logs(id, id + "-worker-2"), std::vector<std::string>{"127.0.0.1 slots=3"});
}

TEST_F(RunJobsE2eTest, EndingTheEmulatorEndsItsProcesses) {
  TempDir runs;
  std::vector<int> pids;
  {
    Emulator own("", {"--run-jobs", "--run-jobs-dir", runs.path()});
    ASSERT_TRUE(own.ok()) << own.startup_output();
    pids = SubmitSleepers(2, &own).second;
    ASSERT_EQ(pids.size(), 4u);
  }  // SIGTERM to the emulator, which is waited for
  for (int pid : pids) EXPECT_TRUE(Ends(pid)) << pid;
}

}  // namespace
}  // namespace oxt::e2e
