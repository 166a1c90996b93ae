#include "oxt_cli/cli/commands.h"
#include "openapi_wrapper/job_events.h"

namespace oxt::cli {

void SetupGetPod(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::GetPodEventsConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.Int32(&opts.MaxEventsNum, "max_events_num", "n", 2000, "Max number of events to get");
  f.String(&opts.StartTime, "start_time", "", "", "Query start time, default to 7 days ago.");
  f.String(&opts.EndTime, "end_time", "", "", "Query end time, default to now.");

  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    opts.JobId = args[0];
    opts.PodId = args[1];
    if (auto r = wrapper::GetPodEvents(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
  AddOutputFlag(cmd, ctx);
}

void SetupLogs(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::GetPodLogsConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  // The line limit keeps the flag name of the event commands.
  f.Int32(&opts.MaxLines, "max_events_num", "n", 2000, "Max lines of logs to get");
  f.String(&opts.StartTime, "start_time", "", "", "Query start time, default to 7 days ago.");
  f.String(&opts.EndTime, "end_time", "", "", "Query end time, default to now.");
  f.Bool(&opts.DownloadToFile, "download_to_file", "", false,
         "Whether to download the logs into a file.");
  f.MarkHidden("download_to_file");

  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    opts.JobId = args[0];
    opts.PodId = args[1];
    if (auto r = wrapper::GetPodLogs(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

}  // namespace oxt::cli
