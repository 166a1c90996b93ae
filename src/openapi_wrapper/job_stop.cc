#include "openapi_wrapper/job_stop.h"

#include <chrono>
#include <optional>

#include "base/clock.h"
#include "openapi_wrapper/job_create.h"
#include "openapi_wrapper/required_id.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "util/console/console.h"
#include "base/text.h"

namespace oxt::wrapper {
namespace {

using base::EqualFold;

// Follows a job whose stop was requested until it reports a final status.
Result<void> WaitForJobStopped(ClientWrapper& client, const std::string& job_id,
                               const sdk::GetJobRequest& request,
                               const sdk::HeaderMap& headers,
                               const apicore::RuntimeOptions& runtime) {
  const auto pause = std::chrono::seconds(kStopPollSeconds);
  int failures = 0;  // over the whole wait, never reset
  for (;;) {
    base::GetClock().Sleep(pause);
    auto resp = client.GetJobWithOptions(job_id, request, headers, runtime);
    std::optional<std::string> status;
    std::string failure;
    if (!resp) {
      failure = util::SDKErrorMsg(resp.error());
    } else if (resp->Body && resp->Body->Status) {
      status = *resp->Body->Status;
    } else {
      failure = "the answer carries no job status";
    }
    if (!status) {
      if (failures >= kJobPollRetries) {
        return Fail("Failed to get job [" + job_id + "]'s status after " +
                    std::to_string(kJobPollRetries) + " retries, will exit.");
      }
      util::WARN("Failed to get job [" + job_id + "]'s status, error: " + failure +
                 ", will retry.");
      ++failures;
      continue;
    }
    if (EqualFold(*status, "Stopped")) {
      util::Info("Job [" + job_id + "] was stopped successfully");
      return {};
    }
    if (isJobTerminated(*status)) {
      // Ended on its own before the stop took effect (or had already
      // ended): say so rather than report a stop that did not happen.
      util::WARN("Job [" + job_id + "] ended in [" + *status +
                 "] status instead of being stopped");
      return {};
    }
    util::Info("Job is terminating");
  }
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
  const auto request = sdk::GetJobRequest().SetNeedDetail(false);

  if (auto job = (*client)->GetJobWithOptions(job_id, request, headers, runtime); !job) {
    return Fail(std::move(job.error()));
  }
  if (!config.CmdConfig.Force &&
      !util::AskForConfirmation("Are you sure to stop the job [" + job_id + "] ?")) {
    return {};
  }
  if (auto stopped = (*client)->StopJobWithOptions(job_id, headers, runtime); !stopped) {
    return Fail(std::move(stopped.error()));
  }
  if (config.CmdConfig.Quiet) return {};
  return WaitForJobStopped(**client, job_id, request, headers, runtime);
}

}  // namespace oxt::wrapper
