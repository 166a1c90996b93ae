#pragma once

// Following a job to a final status: one loop of status queries with a
// failure budget, shared by the wait after a submission, the wait after a
// stop and `oxt wait`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "util/config/root_configuration.h"

namespace oxt::wrapper {

// The process status of `oxt wait` when its --timeout runs out before the
// job ends (as timeout(1) reports a command it had to end).
inline constexpr int kWaitTimedOutStatus = 124;

// How a wait paces and bounds its queries.
struct WaitPacing {
  std::chrono::milliseconds interval{10000};
  // Sleep before every query (a job just told to stop) rather than after.
  bool sleep_first = false;
  // Failed queries, and answers without a status, tolerated over the whole
  // wait; one more is an error.
  int failure_budget = 3;
  // Give up once this much time has passed without a final status.
  std::optional<std::chrono::milliseconds> timeout;
  base::Clock* clock = nullptr;  // not owned; nullptr = base::GetClock()
};

// One status query: the job's status, or the failure to get it (an answer
// without a status is such a failure).
using StatusQuery = std::function<Result<std::string>()>;

// Where a wait ended: the final status, or nothing when the timeout ran out.
struct WaitEnd {
  std::optional<std::string> final_status;
  bool TimedOut() const { return !final_status.has_value(); }
};

// Queries until the status is final (Succeeded, Failed or Stopped in any
// case), calling `on_progress` with every status that is not. A failed
// query warns "Failed to get job [JOB]'s status, error: E, will retry." and
// counts against the budget; over it the wait fails with "Failed to get
// job [JOB]'s status after N retries, will exit.". The time that counts
// against the timeout is the larger of the clock's and the time slept, so
// that a clock that does not move with the sleeps still ends the wait.
Result<WaitEnd> WaitForFinalStatus(const std::string& job_id, const StatusQuery& query,
                                   const WaitPacing& pacing,
                                   const std::function<void(const std::string&)>& on_progress);

// The status query of a job through `client`, with the headers and runtime
// options of the edition fetched anew for every call.
StatusQuery JobStatusQuery(ClientWrapper& client, const manager::CommandManager& mgr,
                           const util::RootConfiguration& root, const std::string& job_id);

// The process status a final job status selects: 1 for Failed,
// `exit_code_on_stopped` for Stopped, 0 for Succeeded.
int FinalStatusExitCode(std::string_view status, int32_t exit_code_on_stopped);

// Reads a duration: a whole number of seconds ("90"), or whole numbers
// each followed by h, m or s ("1h30m", "45s"). Zero is allowed; negative
// values, fractions and other units are not.
Result<std::chrono::seconds> ParseDuration(std::string_view text);

// Options of `oxt wait JOB_ID`.
struct WaitJobConfiguration {
  std::string JobId;
  std::string Timeout;          // empty: wait as long as it takes
  std::string Interval = "10s";
  int32_t ExitCodeOnStopped = 0;
};

// Follows an existing job to its end, as the wait after an interactive
// submission does, and returns the process status: that of the final
// status, or kWaitTimedOutStatus when the timeout ran out (the job is left
// as it is). Fails before any request on an empty job ID, a bad duration,
// an interval under one second, or an exit code on stopped outside 0-255
// or equal to kWaitTimedOutStatus (it could not be told from a timeout).
Result<int> WaitJob(const manager::CommandManager& mgr, const util::RootConfiguration& root,
                    const WaitJobConfiguration& config);
// The same with the client from `factory`.
Result<int> WaitJob(const manager::CommandManager& mgr, const ClientFactory& factory,
                    const util::RootConfiguration& root, const WaitJobConfiguration& config);

}  // namespace oxt::wrapper
