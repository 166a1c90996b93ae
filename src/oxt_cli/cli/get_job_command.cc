/*
 * Wires up the `get job` command, where one flag set fills both a job-list configuration and a
 * job-events configuration that the command owns. With no positional argument the run lists jobs
 * using the list filters. With a job ID it shows that job, unless --events_only is set, and then
 * fetches pod events when --events or --events_only asks for them. The start and end times are
 * declared once, on the list configuration, and copied into the events configuration before the
 * events call. AddOutputFlag comes after cmd.run is set because it wraps that run.
 */
#include "oxt_cli/cli/commands.h"
#include "openapi_wrapper/job_events.h"
#include "openapi_wrapper/job_get.h"
#include "openapi_wrapper/job_list.h"

namespace oxt::cli {

void SetupGetJob(Command& cmd, Context& ctx) {
  // The flags write into these command-owned configurations, and the run closure captures the same
  // references.
  auto& list = cmd.Own<wrapper::ListJobsConfiguration>();
  auto& events = cmd.Own<wrapper::GetJobEventsConfiguration>();
  util::FlagSet& f = cmd.flags;
  // Help lists these flags in declaration order instead of sorting them by name.
  f.SetSortFlags(false);
  f.String(&list.DisplayName, "display_name", "n", "",
           "Job name, support fuzzy search, case insensitive, wildcard not "
           "supported. Default to empty, meaning any name");
  f.String(&list.DisplayNameRegex, "display_name_regex", "", "",
           "Job name regex, will use the regex to match job name if not empty");
  f.String(&list.JobType, "job_type", "j", "",
           "Jobs with specific type to list, valid values are TFJob/PyTorchJob. "
           "Default to empty, all job types will be listed.");
  f.String(&list.JobIds, "job_ids", "", "",
           "The job ids you want to query. e.g. --job_ids \"id1,id2,id3\"");
  f.String(&list.Status, "status", "", "",
           "Job with specific status to list. Default to empty, all job types "
           "will be listed.");
  f.String(&list.StartTime, "start_time", "", "",
           "Query start time, job's created time is used if not set when list "
           "jobs; default to 7 days ago if not set when show events");
  f.String(&list.EndTime, "end_time", "", "",
           "Query end time, job's created time is used if not set when list "
           "jobs; default to now if not set when show events.");
  f.Int32(&list.PageNumber, "page_num", "", 1, "Data on which page to list");
  f.Int32(&list.PageSize, "page_size", "", 10, "Size of the data page to show");
  f.String(&list.SortBy, "sort_by", "s", "GmtCreateTime", "How to sort list results");
  f.String(&list.Order, "order", "o", "desc", "Sort order: desc/asc");
  f.SetChoices("order", {"asc", "desc"});
  f.String(&list.WorkspaceId, "workspace_id", "w", "", "the id of workspace");
  f.String(&list.ResourceId, "resource_id", "", "", "the id of resource group");
  f.String(&list.ResourceQuotaName, "resource_quota_name", "", "",
           "the name of resource group");
  f.Bool(&list.ShowDetail, "show_detail", "", false,
         "Whether to show detailed information of the job");
  f.Int32(&events.MaxEventsNum, "max_events_num", "", 2000,
          "Max number of events to get");
  f.Bool(&events.ShowEvents, "events", "", false, "Specify if show pod's events.");
  f.Bool(&events.ShowEventsOnly, "events_only", "", false,
         "Specify if show only pod's events.");

  cmd.run = [&ctx, &list, &events](const std::vector<std::string>& args) -> RunResult {
    // Global options are resolved first, and ctx.mgr and ctx.config are used only after that step.
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    if (args.empty()) {
      if (auto r = wrapper::ListJobs(*ctx.mgr, ctx.config, list); !r) {
        return Fail(std::move(r.error()));
      }
      return 0;
    }
    // Only the first positional argument is taken as the job ID.
    const std::string& job_id = args.front();
    // For example, `get job ID --events_only` skips the job details and makes only the events
    // request.
    if (!events.ShowEventsOnly) {
      if (auto r = wrapper::GetJob(*ctx.mgr, ctx.config, job_id); !r) {
        return Fail(std::move(r.error()));
      }
    }
    events.JobId = job_id;
    // The times are copied here rather than given their own flags, so --start_time and --end_time
    // serve both listing and events.
    events.StartTime = list.StartTime;
    events.EndTime = list.EndTime;
    if (events.ShowEvents || events.ShowEventsOnly) {
      if (auto r = wrapper::GetJobEvents(*ctx.mgr, ctx.config, events); !r) {
        return Fail(std::move(r.error()));
      }
    }
    return 0;
  };
  // This is registered after run is set so the output wrapper can take over this run.
  AddOutputFlag(cmd, ctx);
}

}  // namespace oxt::cli
