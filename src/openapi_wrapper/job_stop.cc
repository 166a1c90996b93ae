/*
 * Stops a job in up to four steps, all on one client with one header map and runtime options built
 * from `mgr` and `root`. First a GetJob call confirms that the job exists. Then the user is asked
 * to confirm unless forced, and the stop request is sent. Unless quiet, WaitForJobStopped then
 * polls the status through WaitForFinalStatus and reports a stop or a different ending.
 */
#include "openapi_wrapper/job_stop.h"

#include <chrono>

#include "openapi_wrapper/job_create.h"
#include "openapi_wrapper/job_wait.h"
#include "openapi_wrapper/required_id.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "util/console/console.h"
#include "base/text.h"

namespace oxt::wrapper {
namespace {

using base::EqualFold;

// Follows a job whose stop was requested until it reports a final status.
Result<void> WaitForJobStopped(ClientWrapper& client, const std::string& job_id,
                               const manager::CommandManager& mgr,
                               const util::RootConfiguration& root) {
  WaitPacing pacing;
  pacing.interval = std::chrono::seconds(kStopPollSeconds);
  // Sleep before every query, including the first one after the stop request.
  pacing.sleep_first = true;
  // Failed or status-less queries are counted across the whole wait, not only in a row.
  pacing.failure_budget = kJobPollRetries;
  // The callback runs for each status that is not final, printing one "terminating" line for each.
  auto end = WaitForFinalStatus(job_id, JobStatusQuery(client, mgr, root, job_id), pacing,
                                [](const std::string&) { util::Info("Job is terminating"); });
  if (!end) return Fail(std::move(end.error()));
  const std::string& status = *end->final_status;
  // Case-insensitive, so "STOPPED" also counts as stopped.
  if (EqualFold(status, "Stopped")) {
    util::Info("Job [" + job_id + "] was stopped successfully");
    return {};
  }
  // Ended on its own before the stop took effect (or had already ended):
  // say so rather than report a stop that did not happen.
  util::WARN("Job [" + job_id + "] ended in [" + status + "] status instead of being stopped");
  return {};
}

}  // namespace

Result<void> StopJob(const manager::CommandManager& mgr, const util::RootConfiguration& root,
                     const StopJobConfiguration& config) {
  return StopJob(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<void> StopJob(const manager::CommandManager& mgr, const ClientFactory& factory,
                     const util::RootConfiguration& root, const StopJobConfiguration& config) {
  const std::string& job_id = config.JobId;
  if (auto r = RequireId("job id", job_id); !r) return r;
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  const sdk::HeaderMap headers = CallHeaders(mgr, root);
  const apicore::RuntimeOptions runtime = CallRuntime(mgr);
  // The same light request is used for the existence check and, through JobStatusQuery, is shared
  // with the polling.
  const auto request = sdk::GetJobRequest().SetNeedDetail(false);

  // Checked before the prompt, so a missing job fails without asking the user anything.
  if (auto job = (*client)->GetJobWithOptions(job_id, request, headers, runtime); !job) {
    return Fail(std::move(job.error()));
  }
  // Declining the prompt returns success with no stop request sent.
  if (!config.CmdConfig.Force &&
      !util::AskForConfirmation("Are you sure to stop the job [" + job_id + "] ?")) {
    return {};
  }
  if (auto stopped = (*client)->StopJobWithOptions(job_id, headers, runtime); !stopped) {
    return Fail(std::move(stopped.error()));
  }
  // Quiet mode returns right after the stop request is accepted, without polling.
  if (config.CmdConfig.Quiet) return {};
  return WaitForJobStopped(**client, job_id, mgr, root);
}

}  // namespace oxt::wrapper
