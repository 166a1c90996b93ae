/*
 * Follows a job until its status is final, within a failure budget and an optional timeout, and
 * turns the outcome into a process status. WaitForFinalStatus runs the query loop, and
 * JobStatusQuery supplies one GetJob call as its StatusQuery. WaitJob checks the `oxt wait`
 * options, parses their durations with ParseDuration and builds the client only after that. It
 * then runs the loop and maps the final status through FinalStatusExitCode.
 */
#include "openapi_wrapper/job_wait.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "openapi_wrapper/job_create.h"
#include "openapi_wrapper/required_id.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "util/console/console.h"
#include "base/text.h"

namespace oxt::wrapper {

using std::chrono::milliseconds;

Result<WaitEnd> WaitForFinalStatus(const std::string& job_id, const StatusQuery& query,
                                   const WaitPacing& pacing,
                                   const std::function<void(const std::string&)>& on_progress) {
  base::Clock& clock = pacing.clock != nullptr ? *pacing.clock : base::GetClock();
  const auto start = clock.Now();
  milliseconds slept{0};
  // Sleeps one interval, or what is left of the timeout when that is less.
  // False when the timeout has run out.
  auto pause = [&]() -> bool {
    milliseconds d = pacing.interval;
    if (pacing.timeout) {
      const auto by_clock = std::chrono::duration_cast<milliseconds>(clock.Now() - start);
      // Elapsed time is the larger of the clock and the sum of sleeps. Example: with a 25s timeout
      // and a 10s interval, after two sleeps 5s is left, so the third pause sleeps 5s and the
      // fourth returns false.
      const milliseconds left = *pacing.timeout - std::max(by_clock, slept);
      if (left <= milliseconds::zero()) return false;
      d = std::min(d, left);
    }
    clock.Sleep(d);
    slept += d;
    return true;
  };
  int failures = 0;  // over the whole wait, never reset
  for (;;) {
    // With sleep_first, even the first query waits one pause, and a timeout found here ends the
    // wait without another query.
    if (pacing.sleep_first && !pause()) return WaitEnd{};
    auto status = query();
    if (!status) {
      // The budget is checked before the count rises, so with a budget of 3 the fourth failure
      // ends the wait.
      if (failures >= pacing.failure_budget) {
        return Fail("Failed to get job [" + job_id + "]'s status after " +
                    std::to_string(pacing.failure_budget) + " retries, will exit.");
      }
      util::WARN("Failed to get job [" + job_id + "]'s status, error: " +
                 status.error().text + ", will retry.");
      ++failures;
    } else if (isJobTerminated(*status)) {
      return WaitEnd{std::move(*status)};
    } else if (on_progress) {
      on_progress(*status);
    }
    // Without sleep_first the first query is immediate, and the pause follows each answer that is
    // not final.
    if (!pacing.sleep_first && !pause()) return WaitEnd{};
  }
}

StatusQuery JobStatusQuery(ClientWrapper& client, const manager::CommandManager& mgr,
                           const util::RootConfiguration& root, const std::string& job_id) {
  // The client, manager and configuration are held by reference and must outlive the query.
  // Headers are rebuilt on every call, so a change to root between queries reaches the next
  // request.
  return [&client, &mgr, &root, job_id]() -> Result<std::string> {
    auto resp = client.GetJobWithOptions(job_id, sdk::GetJobRequest().SetNeedDetail(false),
                                         CallHeaders(mgr, root), CallRuntime(mgr));
    if (!resp) return Fail(util::SDKErrorMsg(resp.error()));
    // Without a status nothing is known about the job; treat the answer as
    // a failed query rather than guess.
    if (!resp->Body || !resp->Body->Status) return Fail("the answer carries no job status");
    return *resp->Body->Status;
  };
}

// Both matches ignore case, and any other status maps to 0.
int FinalStatusExitCode(std::string_view status, int32_t exit_code_on_stopped) {
  if (base::EqualFold(status, "Failed")) return 1;
  if (base::EqualFold(status, "Stopped")) return exit_code_on_stopped;
  return 0;
}

Result<std::chrono::seconds> ParseDuration(std::string_view text) {
  auto bad = [&] {
    return Fail("invalid duration \"" + std::string(text) +
                    "\": use whole seconds (90) or numbers with h, m or s (1h30m)",
                ErrorKind::kValidation);
  };
  if (text.empty()) return bad();
  // Each number is capped at 2^40 and each unit at 3600, so neither n * unit nor the running total
  // can overflow int64 before the checks.
  constexpr std::int64_t kMaxSeconds = std::int64_t{1} << 40;
  std::int64_t total = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    // from_chars accepts a sign, so "-5" parses and is refused by n < 0. An over-long number
    // reports an error, and a text starting with a letter reads nothing.
    if (ec != std::errc() || end == rest.data() || n < 0 || n > kMaxSeconds) return bad();
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    std::int64_t unit = 1;
    if (rest.empty()) {
      // "90" passes here because the whole text is digits. "5s10" fails because total is already
      // 5.
      if (total != 0 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return bad();  // "1h30" : a bare number only stands alone
      }
    } else if (rest.front() == 'h') {
      unit = 3600;
    } else if (rest.front() == 'm') {
      unit = 60;
    } else if (rest.front() == 's') {
      unit = 1;
    } else {
      return bad();
    }
    // Example "1m30s": 1 * 60 and then 30 * 1 gives a total of 90.
    if (!rest.empty()) rest.remove_prefix(1);
    total += n * unit;
    if (total > kMaxSeconds) return bad();
  }
  return std::chrono::seconds(total);
}

Result<int> WaitJob(const manager::CommandManager& mgr, const util::RootConfiguration& root,
                    const WaitJobConfiguration& config) {
  return WaitJob(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<int> WaitJob(const manager::CommandManager& mgr, const ClientFactory& factory,
                    const util::RootConfiguration& root, const WaitJobConfiguration& config) {
  if (auto r = RequireId("job id", config.JobId); !r) return Fail(std::move(r.error()));
  const int32_t on_stopped = config.ExitCodeOnStopped;
  // 124 is reserved for a timeout, so a Stopped job mapped to it could not be told apart from a
  // wait that gave up.
  if (on_stopped < 0 || on_stopped > 255 || on_stopped == kWaitTimedOutStatus) {
    return Fail("invalid value " + std::to_string(on_stopped) +
                    " of exit_code_on_stopped: must be between 0 and 255 and not " +
                    std::to_string(kWaitTimedOutStatus) + ", the status of a timeout",
                ErrorKind::kValidation);
  }
  WaitPacing pacing;
  auto interval = ParseDuration(config.Interval);
  if (!interval) return Fail(std::move(interval.error()));
  // "0" parses but is refused here, so the loop never queries without pausing.
  if (*interval < std::chrono::seconds(1)) {
    return Fail("invalid interval \"" + config.Interval + "\": must be at least 1s",
                ErrorKind::kValidation);
  }
  pacing.interval = *interval;
  // An empty timeout leaves pacing.timeout unset, and the wait then has no time limit.
  if (!config.Timeout.empty()) {
    auto timeout = ParseDuration(config.Timeout);
    if (!timeout) return Fail(std::move(timeout.error()));
    pacing.timeout = *timeout;
  }
  pacing.failure_budget = kJobPollRetries;

  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  const std::string& job_id = config.JobId;
  auto end = WaitForFinalStatus(job_id, JobStatusQuery(**client, mgr, root, job_id), pacing,
                                [&job_id](const std::string& status) {
                                  util::Logging("Job [" + job_id + "] is [" + status + "]");
                                });
  if (!end) return Fail(std::move(end.error()));
  // Running out of time is not an error: the job keeps running and the reserved status is
  // returned.
  if (end->TimedOut()) {
    util::WARN("Job [" + job_id + "] has not ended within " + config.Timeout +
               "; it is left as it is");
    return kWaitTimedOutStatus;
  }
  util::Logging("Job [" + job_id + "] is in [" + *end->final_status + "] status");
  return FinalStatusExitCode(*end->final_status, on_stopped);
}

}  // namespace oxt::wrapper
