#pragma once

// Listing one page of jobs as a text table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "util/config/root_configuration.h"
#include "util/console/console.h"

namespace oxt::sdk {
struct JobItem;
}

namespace oxt::wrapper {

// Options of `oxt get job` without an ID.
struct ListJobsConfiguration {
  std::string DisplayName;
  std::string DisplayNameRegex;
  std::string JobType;
  std::string JobIds;
  std::string Status;
  std::string StartTime;
  std::string EndTime;
  int32_t PageNumber = 1;
  int32_t PageSize = 10;
  std::string SortBy;
  std::string Order;
  std::string WorkspaceId;
  std::string ResourceId;
  std::string ResourceQuotaName;
  bool ShowDetail = false;
};

// Names longer than this many bytes are cut (brief table) or wrapped
// (detailed table).
inline constexpr std::size_t kJobNameCellBytes = 30;

// The headings of the brief and the detailed job table.
const util::Row& BriefJobHeader();
const util::Row& DetailedJobHeader();

// The longest prefix of `text` of at most `max_bytes` bytes that does not
// end inside a UTF-8 character.
std::string_view Utf8Prefix(std::string_view text, std::size_t max_bytes);

// One table row for `job` in the brief or the detailed form.
util::Row JobRow(const sdk::JobItem& job, bool detail);

// Lists one page of jobs with a client from NewClient and prints the table
// (or the notice that there are none). Returns the error of building the
// client or of the service call. The call carries the extras of the
// edition `mgr`.
Result<void> ListJobs(const manager::CommandManager& mgr,
                      const util::RootConfiguration& root,
                      const ListJobsConfiguration& config);
// The same with clients from `factory`.
Result<void> ListJobs(const manager::CommandManager& mgr, const ClientFactory& factory,
                      const util::RootConfiguration& root,
                      const ListJobsConfiguration& config);

}  // namespace oxt::wrapper
