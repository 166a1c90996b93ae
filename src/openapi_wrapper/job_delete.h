#pragma once

// Deleting one job, or sweeping the finished jobs of a workspace.

#include <chrono>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "util/config/root_configuration.h"

namespace oxt::wrapper {

// Options of `oxt delete job --job_id ID`.
struct DeleteJobConfiguration {
  std::string JobId;
};

// Options of `oxt delete jobs --workspace_id W`.
struct DeleteJobsConfiguration {
  std::string WorkspaceId;
};

// Jobs one sweep looks at: the first page of the listing, this long.
inline constexpr int32_t kDeleteJobsPageSize = 100;
// How far back the sweep's listing reaches.
inline constexpr int kDeleteJobsYearsBack = 10;

// Deletes the job with no question asked and prints "Delete Job JOB
// succcess" when the answer has a body. Fails before any request on an
// empty job ID.
Result<void> DeleteJob(const manager::CommandManager& mgr, const util::RootConfiguration& root,
                       const DeleteJobConfiguration& config);
Result<void> DeleteJob(const manager::CommandManager& mgr, const ClientFactory& factory,
                       const util::RootConfiguration& root,
                       const DeleteJobConfiguration& config);

// The sweep's listing as of `now`: every job of the workspace created in
// the last kDeleteJobsYearsBack years (bounds as UTC texts such as
// 2026-03-01T09:05:07Z), first page of kDeleteJobsPageSize, the workspace
// sent even when empty, not only the caller's own jobs.
sdk::ListJobsRequest DeleteJobsListRequest(const DeleteJobsConfiguration& config,
                                           std::chrono::system_clock::time_point now);

// Lists one page of the workspace's jobs (as of the injected clock) and
// deletes each finished one in order, printing a line per job; an
// unfinished job gets a line saying it must be stopped first. The first
// failed deletion ends the sweep with its error; jobs deleted before it
// stay deleted.
Result<void> DeleteJobs(const manager::CommandManager& mgr, const util::RootConfiguration& root,
                        const DeleteJobsConfiguration& config);
Result<void> DeleteJobs(const manager::CommandManager& mgr, const ClientFactory& factory,
                        const util::RootConfiguration& root,
                        const DeleteJobsConfiguration& config);

}  // namespace oxt::wrapper
