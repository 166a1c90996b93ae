#pragma once

// Showing one job's record.

#include <cstdint>
#include <string>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "util/config/root_configuration.h"

namespace oxt::wrapper {

// Options of the events part of `oxt get job ID`.
struct GetJobEventsConfiguration {
  std::string JobId;
  int32_t MaxEventsNum = 2000;
  std::string StartTime;
  std::string EndTime;
  bool ShowEvents = false;
  bool ShowEventsOnly = false;
};

// Page size of the separate pod listing.
inline constexpr int32_t kJobPodsPageSize = 20;

// Fetches the job `job_id` and prints the whole response body as JSON
// indented by three spaces. With the edition switch
// EnableListJobPodsSeparately the job's pods are listed page by page in a
// parallel task (each with its own client) and replace the record's pods.
// Every call carries the extras of the edition `mgr`.
Result<void> GetJob(const manager::CommandManager& mgr,
                    const util::RootConfiguration& root, const std::string& job_id);
// The same with clients from `factory`.
Result<void> GetJob(const manager::CommandManager& mgr, const ClientFactory& factory,
                    const util::RootConfiguration& root, const std::string& job_id);

}  // namespace oxt::wrapper
