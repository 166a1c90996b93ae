#pragma once

// Sending a job built by `oxt submit <kind>` and following it to its end.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "util/config/root_configuration.h"
#include "util/job/job_model.h"

namespace oxt::wrapper {

// Replaces every registry credential (ImageConfig.Auth) in the printed
// request.
inline constexpr std::string_view kAuthMask = "******";

// Seconds between two status queries while following a job, and the number
// of failed queries tolerated over the whole wait.
inline constexpr int kJobPollSeconds = 10;
inline constexpr int kJobPollRetries = 3;

// The service request for `config`: the common fields, the user network,
// the roles with their spot specifications, node lists, registry
// credentials and hyper-node settings, the data sources, the credential
// and code source blocks and the job settings. Fails, before anything is
// sent, on a bad spot specification, a data source item the grammar does
// not describe, or an unknown shell.
Result<sdk::CreateJobRequest> BuildCreateJobRequest(
    const util::CreateJobConfiguration& config);

// The request as printed before it is sent: JSON indented by three spaces
// with every registry credential (Auth, Password) and security token
// replaced by kAuthMask.
std::string MaskedRequestText(const sdk::CreateJobRequest& request);

// Builds the request, prints it, and sends CreateJob with the headers and
// runtime options of the edition `mgr`.
Result<sdk::CreateJobResponse> CreateJobImpl(
    ClientWrapper& client, const manager::CommandManager& mgr,
    const util::CreateJobConfiguration& config, const util::RootConfiguration& root);

// Whether a job status is final: Succeeded, Failed or Stopped in any case.
bool isJobTerminated(std::string_view status);

// Queries the job's status every kJobPollSeconds (the first query at once)
// until it is final. Returns the exit status the final status selects:
// 1 for Failed, `exit_code_on_stopped` for Stopped, 0 for Succeeded. Failed
// queries, and answers that carry no status, are retried kJobPollRetries
// times over the whole wait; one more is an error.
Result<int> waitForJobTerminated(const std::string& job_id, ClientWrapper& client,
                                 const manager::CommandManager& mgr,
                                 const util::RootConfiguration& root,
                                 int32_t exit_code_on_stopped);

// A dry run of the submission: builds the request and prints it as it
// would be sent (masked), without a client or any call. Returns 0; fails on
// what would fail the build.
Result<int> ShowCreateJobRequest(const util::CreateJobConfiguration& config);

// The whole submission: a fresh client, the request printed and sent, the
// table of job ID and request ID, then, for an interactive job, the wait.
// Returns the process exit status (0 unless the followed job ended Failed,
// or Stopped with a non-zero exit code on stopped). An answer without a job
// ID is an error, since the job can be neither shown nor followed. Every
// call carries the extras of the edition `mgr`.
Result<int> CreateJob(const manager::CommandManager& mgr,
                      const util::RootConfiguration& root,
                      const util::CreateJobConfiguration& config);
// The same with the client from `factory`.
Result<int> CreateJob(const manager::CommandManager& mgr, const ClientFactory& factory,
                      const util::RootConfiguration& root,
                      const util::CreateJobConfiguration& config);

}  // namespace oxt::wrapper
