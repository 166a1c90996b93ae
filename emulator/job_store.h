#pragma once

// The emulator's jobs: records in the shape the service returns them, their
// pods, events and logs, and the status lifecycle that moves new jobs from
// "Creating" through "Queuing" and "Running" to a final status.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apicore/json/value.h"
#include "base/clock.h"
#include "base/error.h"

namespace oxt::emulator {

namespace json = oxt::apicore::json;

class JobRunner;

struct StoreSettings {
  // Time a moving job spends in each status before the next one.
  std::chrono::milliseconds step{3000};
  // Move jobs one status further on each GetJob instead of by time.
  bool advance_on_poll = false;
  base::Clock* clock = nullptr;  // not owned; nullptr = base::GetClock()
  // Runs created jobs as local processes whose results the jobs follow;
  // nullptr: jobs move through their statuses by themselves.
  JobRunner* runner = nullptr;  // not owned
};

// Selection, order and page of a job listing. Empty texts do not filter.
struct ListFilter {
  std::string display_name{};  // substring, case-insensitive
  std::string job_type{};      // case-insensitive
  std::string status{};        // case-insensitive
  std::string workspace_id{};
  std::string job_id{};
  std::vector<std::string> job_ids{};
  std::map<std::string, std::string> tags{};  // all must be among Settings.Tags
  std::optional<std::string> own_user_id{};   // only jobs of this user
  std::string start_time{};                   // GmtCreateTime >= start_time
  std::string end_time{};                     // GmtCreateTime <= end_time
  std::string sort_by = "GmtCreateTime";
  bool ascending = false;
  std::int64_t page_number = 1;
  std::int64_t page_size = 10;
};

struct JobPage {
  json::Array jobs;
  std::int64_t total_count = 0;
};

enum class DeleteOutcome { kDeleted, kNotFound, kNotFinished };

// The final statuses, compared without regard to case.
bool IsFinalStatus(std::string_view status);
// "succeeded", "FAILED", ... in their canonical spelling, or nullopt when
// the text names no final status.
std::optional<std::string> CanonicalFinalStatus(std::string_view status);
// The final status that the "Status" member of a JSON request body names,
// canonically spelt; nullopt when the body is not JSON or names none.
std::optional<std::string> FinalStatusInBody(std::string_view body);

// Not thread-safe: the service serialises access.
class JobStore {
 public:
  explicit JobStore(StoreSettings settings);

  // Replaces every job with those of a seed document (see README.md).
  Result<void> LoadSeed(const json::Value& seed);

  // Creates a job from a create-job body. `final_status` is where its
  // lifecycle ends. Returns the new JobId.
  std::string Create(const json::Object& body, const std::string& user_id,
                     const std::string& final_status);

  // The job record as GetJob answers it. `poll` marks a GetJob call, which
  // moves the job one status further when advancing on polls.
  std::optional<json::Object> Get(const std::string& job_id, bool poll);

  JobPage List(const ListFilter& filter);

  std::optional<json::Array> Pods(const std::string& job_id);
  std::optional<std::vector<std::string>> Events(const std::string& job_id);
  // Nullopt when the job or the pod is missing.
  std::optional<std::vector<std::string>> PodEvents(const std::string& job_id,
                                                    const std::string& pod_id);
  std::optional<std::vector<std::string>> PodLogs(const std::string& job_id,
                                                  const std::string& pod_id);
  // The pod's PodUid ("" when it has none); nullopt when missing.
  std::optional<std::string> PodUid(const std::string& job_id, const std::string& pod_id);

  // Starts stopping a job: "Stopping" now, its stop status ("Stopped"
  // unless the seed says otherwise) one step later. A job already in a final
  // status keeps it. False when the job is missing.
  bool Stop(const std::string& job_id);
  DeleteOutcome Delete(const std::string& job_id);

  // Control operations for tests.
  bool SetFinalStatus(const std::string& job_id, const std::string& status);
  bool Advance(const std::string& job_id);
  // Lines appended to a pod's log, and a pod moved to a final status
  // (pod_log_control.cc). False when the job or the pod is missing.
  bool AppendPodLogs(const std::string& job_id, const std::string& pod_id,
                     const std::vector<std::string>& lines);
  bool EndPod(const std::string& job_id, const std::string& pod_id, const std::string& status);
  // The create-job body exactly as received; nullopt for missing or seeded
  // jobs.
  std::optional<std::string> RequestBody(const std::string& job_id) const;
  void SetRequestBody(const std::string& job_id, std::string body);

  std::size_t size() const { return jobs_.size(); }

 private:
  struct Job {
    json::Object record;
    std::vector<std::string> events;
    std::map<std::string, std::vector<std::string>> pod_events;
    std::map<std::string, std::vector<std::string>> pod_logs;
    std::string final_status;  // empty: the job does not move by itself
    std::string stop_status = "Stopped";  // where a stop ends
    std::chrono::system_clock::time_point phase_start{};
    std::chrono::system_clock::time_point created{};
    std::optional<std::string> request_body;
    std::uint64_t seq = 0;
    bool local = false;  // run by the runner, whose processes it follows
  };

  base::Clock& clock() const;
  std::string NewJobId();
  Job* Find(const std::string& job_id);
  // Brings a job's status up to date with the clock (time mode only).
  void Catch(Job& job);
  // Moves a job to its next status as of `at`.
  void Step(Job& job, std::chrono::system_clock::time_point at);
  void Enter(Job& job, const std::string& status, std::chrono::system_clock::time_point at);
  // Brings a locally run job up to date with its processes.
  void SyncLocal(Job& job);

  StoreSettings settings_;
  std::map<std::string, Job> jobs_;
  std::uint64_t next_seq_ = 0;
  std::uint64_t id_counter_ = 0;
};

}  // namespace oxt::emulator
