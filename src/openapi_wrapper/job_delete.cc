/*
 * Deletes one job by ID, or sweeps a workspace by listing one page of its jobs and deleting each
 * finished one. Each entry point has a form that takes a ClientFactory, which the tests use, and a
 * form that builds the real client from the root configuration. The sweep's listing window runs
 * from kDeleteJobsYearsBack calendar years before the current clock time up to that time, and
 * YearsBefore computes the start. Every request carries the headers and runtime options derived
 * from the command manager and the root configuration.
 */
#include "openapi_wrapper/job_delete.h"

#include <vector>

#include "apicore/sign/time_text.h"
#include "base/clock.h"
#include "openapi_wrapper/job_create.h"
#include "openapi_wrapper/job_events.h"
#include "openapi_wrapper/required_id.h"
#include "util/console/console.h"

namespace oxt::wrapper {
namespace {

// The same moment `years` calendar years earlier; a 29 February with no
// counterpart becomes the 1 March after it.
std::chrono::system_clock::time_point YearsBefore(std::chrono::system_clock::time_point t,
                                                  int years) {
  using namespace std::chrono;
  // Splitting the moment into whole days and a time of day lets the year arithmetic work on the
  // calendar date alone, while the time of day is added back unchanged at the end.
  const sys_days day = floor<days>(t);
  const year_month_day ymd(day);
  const year_month_day earlier = ymd - std::chrono::years(years);
  // A date whose day does not exist converts as the first of its month plus the extra days. For
  // example, 2024-02-29 minus ten years gives 2014-02-29, which becomes 2014-02-01 plus 28 days,
  // that is 2014-03-01, and the original 23:59:59 is then added back.
  return sys_days(earlier) + (t - day);
}

}  // namespace

Result<void> DeleteJob(const manager::CommandManager& mgr, const util::RootConfiguration& root,
                       const DeleteJobConfiguration& config) {
  // The lambda captures `root` by reference and is called only inside the inner DeleteJob, while
  // `root` is still alive.
  return DeleteJob(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<void> DeleteJob(const manager::CommandManager& mgr, const ClientFactory& factory,
                       const util::RootConfiguration& root,
                       const DeleteJobConfiguration& config) {
  // The ID check comes before the factory, so an empty ID builds no client and sends nothing; the
  // tests count zero clients made.
  if (auto r = RequireId("job_id", config.JobId); !r) return r;
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  auto resp = (*client)->DeleteJobWithOptions(config.JobId, CallHeaders(mgr, root),
                                              CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  // A response without a body still counts as success but prints nothing.
  if (resp->Body) util::Info("Delete Job " + ValueText(resp->Body->JobId) + " succcess");
  return {};
}

sdk::ListJobsRequest DeleteJobsListRequest(const DeleteJobsConfiguration& config,
                                           std::chrono::system_clock::time_point now) {
  // For now 2024-03-01T09:05:07Z the window starts at 2014-03-01T09:05:07Z.
  const auto start = YearsBefore(now, kDeleteJobsYearsBack);
  return sdk::ListJobsRequest()
      .SetDisplayName("")
      .SetJobType("")
      .SetStartTime(apicore::sign::FormatTimestamp(start))
      .SetEndTime(apicore::sign::FormatTimestamp(now))
      .SetPageNumber(1)
      .SetPageSize(kDeleteJobsPageSize)
      .SetWorkspaceId(config.WorkspaceId)
      .SetShowOwn(false);
}

Result<void> DeleteJobs(const manager::CommandManager& mgr, const util::RootConfiguration& root,
                        const DeleteJobsConfiguration& config) {
  return DeleteJobs(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<void> DeleteJobs(const manager::CommandManager& mgr, const ClientFactory& factory,
                        const util::RootConfiguration& root,
                        const DeleteJobsConfiguration& config) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  // The time comes from base::GetClock, so tests can install a fake clock and predict the exact
  // request.
  auto listed = (*client)->ListJobsWithOptions(
      DeleteJobsListRequest(config, base::GetClock().Now()), CallHeaders(mgr, root),
      CallRuntime(mgr));
  if (!listed) return Fail(std::move(listed.error()));
  // A function-local static empty vector gives the reference below something to bind to when the
  // answer has no body or no job list.
  static const std::vector<sdk::JobItem> kNone;
  const std::vector<sdk::JobItem>& jobs =
      listed->Body && listed->Body->Jobs ? *listed->Body->Jobs : kNone;
  for (const sdk::JobItem& job : jobs) {
    // A job without a status counts as unfinished, and its line shows the absent-value text. In
    // the sweep test, Succeeded, FAILED and stopped count as finished, while Running and Stopping
    // do not.
    if (!job.Status || !isJobTerminated(*job.Status)) {
      util::Info("The job " + ValueText(job.JobId) +
                 " need to be stopped first and its current status is " +
                 ValueText(job.Status));
      continue;
    }
    // A listed job without an ID cannot be deleted on its own; sending the
    // call anyway would address the whole collection.
    if (!job.JobId || job.JobId->empty()) {
      // This ends the sweep without printing anything; jobs deleted earlier in the loop stay
      // deleted.
      return Fail("the job list holds a finished job without a job id; nothing more is deleted");
    }
    auto resp = (*client)->DeleteJobWithOptions(*job.JobId, CallHeaders(mgr, root),
                                                CallRuntime(mgr));
    // The first failed deletion returns at once, so later jobs in the page are never tried.
    if (!resp) return Fail(std::move(resp.error()));
    const std::optional<std::string> deleted = resp->Body ? resp->Body->JobId : std::nullopt;
    // The success line is printed even when the answer has no body; it then names the absent-value
    // text instead of an ID.
    util::Info("Delete job " + ValueText(deleted) + " success");
  }
  return {};
}

}  // namespace oxt::wrapper
