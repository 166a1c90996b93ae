/*
 * Builds the create, get, delete, start and stop sub-commands for tensorboards. As with the other
 * resource commands, flags bind into a configuration the command owns, and each run step resolves
 * the global options before calling the wrapper. Unlike those commands, these wrappers are passed
 * only ctx.config and not the command manager. Start and stop register no flags; their run steps
 * fill in only the tensorboard id, taken from the first argument.
 */
#include "oxt_cli/cli/commands.h"
#include "openapi_wrapper/tensorboards.h"
#include "util/console/console.h"

namespace oxt::cli {

void SetupCreateTensorboard(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::CreateTensorboardConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  // job_id has no default and is not required, unlike datasource_id and display_name below.
  f.String(&opts.JobId, "job_id", "j", "", "Job id");
  f.String(&opts.DataSourceId, "datasource_id", "d", "", "Datasource id");
  f.String(&opts.DisplayName, "display_name", "n", "", "The name of the created tensorboard");
  // Defaults to /root/data/, the same default as a data source's mount path.
  f.String(&opts.SummaryPath, "summary_path", "s", "/root/data/",
           "The path where your summary located.");
  // Only these two flags are required; job_id and summary_path may be left out.
  f.MarkRequired("datasource_id");
  f.MarkRequired("display_name");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    if (auto r = wrapper::CreateTensorboard(ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

void SetupGetTensorboard(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::ListTensorboardsConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.String(&opts.SortBy, "sort_by", "s", "GmtCreateTime", "How to sort list results");
  f.String(&opts.Order, "order", "o", "desc", "Sort order: desc/asc");
  f.SetChoices("order", {"asc", "desc"});
  f.String(&opts.DisplayName, "display_name", "n", "",
           "Data source name, support fuzzy search. Default to empty, meaning any name");
  f.Int32(&opts.PageNumber, "page_num", "", 1, "Data on which page to list");
  f.Int32(&opts.PageSize, "page_size", "", 10, "Size of the data page to show");
  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    // With no argument, tensorboards are listed using the sort, name and paging flags. With an
    // argument, the first one is fetched by id and those flags are ignored.
    auto r = args.empty() ? wrapper::ListTensorboards(ctx.config, opts)
                          : wrapper::GetTensorboard(ctx.config, args.front());
    if (!r) return Fail(std::move(r.error()));
    return 0;
  };
  AddOutputFlag(cmd, ctx);
}

void SetupDeleteTensorboard(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::DeleteTensorboardConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.Bool(&opts.CmdConfig.Force, "force", "f", false, "delete a tensorboard without confirm");
  f.Bool(&opts.CmdConfig.Quiet, "quiet", "q", false,
         "do not wait for the deletion to complete");
  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    // The first positional argument becomes the id; the tree gives this command the kIdOrHelp
    // rule.
    opts.TensorboardId = args.front();
    auto deleted = wrapper::DeleteTensorboard(ctx.config, opts);
    if (!deleted) return Fail(std::move(deleted.error()));
    // Printed only when the wrapper's value is true; a false value still returns 0.
    if (*deleted) util::Info("Tensorboard " + opts.TensorboardId + " deleted.");
    return 0;
  };
}

void SetupStartTensorboard(Command& cmd, Context& ctx) {
  // No flags are registered, so the configuration carries only the id set in the run step.
  auto& opts = cmd.Own<wrapper::StartTensorboardConfiguration>();
  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    opts.TensorboardId = args.front();
    // The wrapper's success value is discarded; only a failure changes the result.
    if (auto r = wrapper::StartTensorboard(ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

void SetupStopTensorboard(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::StopTensorboardConfiguration>();
  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    // Same as start: the id comes from the first argument, and only a wrapper error changes the
    // result.
    opts.TensorboardId = args.front();
    if (auto r = wrapper::StopTensorboard(ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

}  // namespace oxt::cli
