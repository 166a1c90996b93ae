#pragma once

// Stopping a job and following it until it has ended.

#include <string>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "openapi_wrapper/cmd_configuration.h"
#include "util/config/root_configuration.h"

namespace oxt::wrapper {

// Options of `oxt stop job JOB_ID`.
struct StopJobConfiguration {
  std::string JobId;
  CmdConfiguration CmdConfig;
};

// Seconds between two status queries while a job stops.
inline constexpr int kStopPollSeconds = 2;

// Checks that the job exists, asks "Are you sure to stop the job [JOB] ?"
// unless forced (a "no" ends here, silently), sends the stop request and,
// unless quiet, queries the job every kStopPollSeconds (sleeping first)
// until it has ended: "Stopped" is reported as stopped, another final
// status as a warning that names it. Failed queries, and answers without a
// status, are tolerated kJobPollRetries times over the whole wait; one more
// is an error. Every call carries the headers and runtime options of the
// edition `mgr`. Fails before any request on an empty job ID.
Result<void> StopJob(const manager::CommandManager& mgr, const util::RootConfiguration& root,
                     const StopJobConfiguration& config);
// The same with the client from `factory`.
Result<void> StopJob(const manager::CommandManager& mgr, const ClientFactory& factory,
                     const util::RootConfiguration& root, const StopJobConfiguration& config);

}  // namespace oxt::wrapper
