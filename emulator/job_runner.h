#pragma once

// Runs created jobs as processes on this machine (oxt-emulator --run-jobs):
// every pod of every role is a `/bin/sh -c <UserCommand>` in its own
// process group and working directory, wired to the others through the
// environment distributed frameworks read. A watcher thread collects each
// pod's output and exit status and settles the job by its kind's rule.
//
// The planning (ranks, environment, TF_CONFIG, hostfile) and the kinds'
// rules are pure functions, apart from the runner that spawns processes.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "apicore/json/value.h"
#include "base/error.h"

namespace oxt::emulator {

namespace json = oxt::apicore::json;

// One pod to start: who it is and what it sees besides the base environment.
struct PodLaunch {
  std::string pod_id;
  std::string role;  // the pod's Type, lower case
  int index = 0;     // within its role
  int rank = 0;
  // Added to the base environment in this order; a later name wins.
  std::vector<std::pair<std::string, std::string>> env;
};

struct JobLaunch {
  std::string kind;     // the JobType as given
  std::string command;  // the UserCommand
  std::vector<PodLaunch> pods;  // in the order of the job's Pods
  std::string hostfile;         // its text for MPI jobs; empty otherwise
};

// Plans a job record (as the job store keeps it: Pods with PodId and Type,
// JobType, UserCommand, Envs). `ports[0]` is the MASTER_PORT the pods
// share, `ports[1 + i]` pod i's own port (TF_CONFIG); `hostfile_path` is
// where the MPI hostfile will be written. Fails for a command or variable
// holding a NUL character, which the process could not receive whole.
Result<JobLaunch> PlanJob(const std::string& job_id, const json::Object& job,
                          const std::vector<int>& ports, const std::string& hostfile_path);

enum class PodPhase { kRunning, kSucceeded, kFailed, kStopped };

// "Running", "Succeeded", ... as pods report them.
std::string_view PhaseText(PodPhase phase);

// The job's final status once its pods' results settle it under its kind's
// rule, nullopt while undecided. PyTorch jobs follow their masters, or all
// their workers when they have none; the other kinds succeed when every pod
// succeeds and fail with the first pod that fails.
std::optional<std::string> JobResult(std::string_view kind,
                                     const std::vector<std::pair<std::string, PodPhase>>& pods);

// What the job store shows of a running job.
struct PodView {
  std::string pod_id;
  PodPhase phase = PodPhase::kRunning;
  pid_t pid = -1;  // -1 when the process could not be started
  std::chrono::system_clock::time_point started{};
  std::optional<std::chrono::system_clock::time_point> finished;
  std::string end_text;  // "exited with status 3", ...
};

struct JobView {
  std::vector<PodView> pods;
  std::optional<std::string> final_status;  // once every process has ended
  std::chrono::system_clock::time_point finished{};
  std::string reason;  // why a failed job failed
};

struct RunnerSettings {
  std::string runs_dir;  // one folder per job is made here
  bool remove_runs_dir = false;  // removed on shutdown (a folder of our own)
  std::size_t max_pods_per_job = 32;
  std::size_t max_running_pods = 128;  // over all jobs
  std::size_t max_log_lines = 10000;   // kept per pod, the last ones
  std::chrono::milliseconds grace{3000};  // between SIGTERM and SIGKILL
};

// Makes the runs folder: `asked` (created when missing), or a fresh
// temporary one when empty. Returns its path.
Result<std::string> MakeRunsDir(const std::string& asked);

// Thread-safe.
class JobRunner {
 public:
  explicit JobRunner(RunnerSettings settings);
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Starts every pod of a job record (see PlanJob). Fails, starting
  // nothing, when the job asks for too many pods or cannot be set up.
  Result<void> Start(const std::string& job_id, const json::Object& job);
  std::optional<JobView> View(const std::string& job_id) const;
  // The pod's output, stdout and stderr as they interleaved, line by line.
  std::optional<std::vector<std::string>> Logs(const std::string& job_id,
                                               const std::string& pod_id) const;
  // Ends every process group of the job: SIGTERM, SIGKILL after the grace
  // period. The job then ends "Stopped" unless it had already settled.
  void Stop(const std::string& job_id);
  // Ends the job's processes like Stop and drops it.
  void Forget(const std::string& job_id);
  // Ends every process started and waits for them; later starts fail.
  void Shutdown();

 private:
  struct Pod;
  struct Job;

  // Adds the pod's unfinished line to its output, dropping the oldest lines
  // beyond the limits.
  static void KeepLine(Pod& pod, std::size_t max_lines);

  void Watch();
  void ReadOutput(Pod& pod);
  void Reap(Job& job, Pod& pod, std::chrono::system_clock::time_point now);
  void Terminate(Job& job, std::chrono::system_clock::time_point now);
  void Settle(Job& job, std::chrono::system_clock::time_point now);
  std::size_t RunningPods() const;
  void Wake();

  RunnerSettings settings_;
  mutable std::mutex mu_;
  std::map<std::string, std::unique_ptr<Job>> jobs_;
  std::vector<std::unique_ptr<Job>> draining_;  // forgotten, still ending
  bool shutting_down_ = false;
  int wake_[2] = {-1, -1};
  std::once_flag shutdown_once_;
  std::thread watcher_;
};

// On SIGTERM, SIGINT or SIGHUP: ends every process the runner started, then
// dies of the signal as it would have. The runner must outlive the process.
Result<void> ShutdownOnSignals(JobRunner& runner);

}  // namespace oxt::emulator
