/*
 * Sets up commands that act on existing jobs: stop, wait, delete one job, and delete a workspace's
 * jobs. Each setup binds flags into a command-owned configuration, and each run resolves global
 * options before calling the wrapper. Stop and wait take the job ID from the first positional
 * argument, while delete reads it from --job_id.
 */
#include "oxt_cli/cli/commands.h"
#include "openapi_wrapper/job_delete.h"
#include "openapi_wrapper/job_stop.h"
#include "openapi_wrapper/job_wait.h"

namespace oxt::cli {

void SetupStopJob(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::StopJobConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  // Both switches are stored in the nested CmdConfig; how force and quiet behave is decided by
  // StopJob.
  f.Bool(&opts.CmdConfig.Force, "force", "f", false, "stop a running job without confirm");
  f.Bool(&opts.CmdConfig.Quiet, "quiet", "q", false,
         "do not wait for the job stop to complete");

  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    opts.JobId = args.front();
    if (auto r = wrapper::StopJob(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

void SetupWaitJob(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::WaitJobConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.String(&opts.Timeout, "timeout", "", "",
           "give up after this long (e.g. 90s, 30m, 2h) with exit code 124, leaving the "
           "job as it is; default is to wait until the job ends");
  // Timeout and interval stay as text here, and the wait call interprets them.
  f.String(&opts.Interval, "interval", "", "10s",
           "time between two status queries (at least 1s)");
  f.Int32(&opts.ExitCodeOnStopped, "exit_code_on_stopped", "", 0,
          "specifies the exit code to use if the job is stopped, default is zero");

  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    opts.JobId = args.front();
    // WaitJob's RunResult is returned unchanged as this command's result.
    return wrapper::WaitJob(*ctx.mgr, ctx.config, opts);
  };
}

void SetupDeleteJob(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::DeleteJobConfiguration>();
  cmd.flags.String(&opts.JobId, "job_id", "", "", "The job id you want delete");

  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    if (auto r = wrapper::DeleteJob(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

// This deletes every job selected by --workspace_id through a single wrapper call.
void SetupDeleteJobs(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::DeleteJobsConfiguration>();
  cmd.flags.String(&opts.WorkspaceId, "workspace_id", "", "",
                   "The jobs' workspace id you want to delete");

  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    if (auto r = wrapper::DeleteJobs(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

}  // namespace oxt::cli
