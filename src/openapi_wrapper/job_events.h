#pragma once

// What happened inside a job: the job's events, a pod's events and a pod's
// log lines, each one request printed under a one-line heading.

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "openapi_wrapper/job_get.h"
#include "util/config/root_configuration.h"

namespace oxt::wrapper {

// Options of `oxt get pod JOB_ID POD_ID`.
struct GetPodEventsConfiguration {
  std::string JobId;
  std::string PodId;
  int32_t MaxEventsNum = 2000;
  std::string StartTime;
  std::string EndTime;
};

// Options of `oxt logs JOB_ID POD_ID`.
struct GetPodLogsConfiguration {
  std::string JobId;
  std::string PodId;
  int32_t MaxLines = 2000;
  std::string StartTime;
  std::string EndTime;
  bool DownloadToFile = false;
};

// A response value in its text form: the absent-value text when absent.
std::string ValueText(const std::optional<std::string>& value);

// Prints the job's events under "Job Events for [JOB]", or the warning
// that there are none. Unset times are left out of the request (the
// service then uses its own window). Fails before any request on an empty
// job ID.
Result<void> GetJobEvents(const manager::CommandManager& mgr,
                          const util::RootConfiguration& root,
                          const GetJobEventsConfiguration& config);
Result<void> GetJobEvents(const manager::CommandManager& mgr, const ClientFactory& factory,
                          const util::RootConfiguration& root,
                          const GetJobEventsConfiguration& config);

// The same for one pod's events ("Pod Events for [POD]").
Result<void> GetPodEvents(const manager::CommandManager& mgr,
                          const util::RootConfiguration& root,
                          const GetPodEventsConfiguration& config);
Result<void> GetPodEvents(const manager::CommandManager& mgr, const ClientFactory& factory,
                          const util::RootConfiguration& root,
                          const GetPodEventsConfiguration& config);

// The same for one pod's log lines ("Pod logs for [JOB]-[POD]"). The
// request always says whether the logs go to a file.
Result<void> GetPodLogs(const manager::CommandManager& mgr,
                        const util::RootConfiguration& root,
                        const GetPodLogsConfiguration& config);
Result<void> GetPodLogs(const manager::CommandManager& mgr, const ClientFactory& factory,
                        const util::RootConfiguration& root,
                        const GetPodLogsConfiguration& config);

}  // namespace oxt::wrapper
