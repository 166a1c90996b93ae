/*
 * Builds the create, get and delete sub-commands for code sources and data sources. Each Setup
 * function has the command own a wrapper configuration object and binds flags straight to that
 * object's fields. It then installs a run step that captures the object and ctx by reference, so
 * the values parsed into those fields are what the wrapper call reads. Every run step resolves the
 * global options first and only then calls the wrapper with *ctx.mgr and ctx.config. A wrapper
 * error is turned into Fail, and success returns 0.
 */
#include "oxt_cli/cli/commands.h"
#include "openapi_wrapper/sources.h"
#include "util/console/console.h"

namespace oxt::cli {

void SetupCreateCodeSource(Command& cmd, Context& ctx) {
  // The run lambda below keeps this reference, so the fields the flags write into are the ones the
  // wrapper later receives.
  auto& opts = cmd.Own<wrapper::CreateCodeSourceConfiguration>();
  util::FlagSet& f = cmd.flags;
  // Turns off sorting, so these flags keep the order in which they are registered below.
  f.SetSortFlags(false);
  f.String(&opts.DisplayName, "display_name", "n", "", "The name of the created code source");
  f.String(&opts.Description, "description", "d", "", "Description of the created code source");
  f.String(&opts.CodeRepo, "code_repo_url", "u", "", "The code repo's url from github");
  // Used when --code_branch is not given. The repo URL and the display name have no usable default
  // and are marked required below.
  f.String(&opts.CodeBranch, "code_branch", "b", "master",
           "The code branch used to create the code source");
  f.String(&opts.MountPath, "mount_path", "p", "/root/code/",
           "The path where your code will be mounted on.");
  f.String(&opts.CodeRepoUserName, "code_repo_user_name", "U", "",
           "The user name of code repo.");
  f.String(&opts.CodeRepoAccessToken, "code_repo_access_token", "t", "",
           "The access token of code repo.");
  // Only these two flags are required; every other flag falls back to the default given above.
  f.MarkRequired("display_name");
  f.MarkRequired("code_repo_url");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    // Resolving first reads the config file and fills ctx.config, which the wrapper call depends
    // on. If resolving fails, nothing is sent.
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    // The wrapper's success value is discarded; only its error is looked at.
    if (auto r = wrapper::CreateCodeSource(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

void SetupGetCodeSource(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::ListCodeSourceConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.String(&opts.SortBy, "sort_by", "s", "GmtCreateTime", "How to sort list results");
  f.String(&opts.Order, "order", "o", "desc", "Sort order: desc/asc");
  // Restricts --order to asc or desc; the default, desc, is one of them.
  f.SetChoices("order", {"asc", "desc"});
  f.String(&opts.DisplayName, "display_name", "n", "", "The name of the listed code source");
  // Paging reaches only the list call. With the defaults, page 1 holds up to 10 items.
  f.Int32(&opts.PageNumber, "page_num", "", 1, "Data on which page to list");
  f.Int32(&opts.PageSize, "page_size", "", 10, "Size of the data page to show");
  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    // With no positional argument, the command lists code sources using the sort, name and paging
    // flags above. Otherwise the first argument is taken as the id and those flags are ignored,
    // e.g. `get code_source cs-1` fetches only cs-1. Any further arguments are not read.
    auto r = args.empty() ? wrapper::ListCodeSources(*ctx.mgr, ctx.config, opts)
                          : wrapper::GetCodeSource(*ctx.mgr, ctx.config, args.front());
    if (!r) return Fail(std::move(r.error()));
    return 0;
  };
  // Registered after the run step and the list flags, so it follows them in registration order.
  AddOutputFlag(cmd, ctx);
}

void SetupDeleteCodeSource(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::DeleteCodeSourceConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  // Force and Quiet sit in the nested CmdConfig and reach the wrapper inside opts, together with
  // the id.
  f.Bool(&opts.CmdConfig.Force, "force", "f", false, "delete a code source without confirm");
  f.Bool(&opts.CmdConfig.Quiet, "quiet", "q", false,
         "do not wait for the deletion to complete");
  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    // The id is the first positional argument, and any later ones are not read. The tree gives
    // this command the kIdOrHelp argument rule.
    opts.CodeSourceId = args.front();
    auto deleted = wrapper::DeleteCodeSource(*ctx.mgr, ctx.config, opts);
    if (!deleted) return Fail(std::move(deleted.error()));
    // The message is printed only when the wrapper's value is true. A false value still returns 0,
    // with no message.
    if (*deleted) util::Info("CodeSource " + opts.CodeSourceId + " deleted.");
    return 0;
  };
}

void SetupCreateDataSource(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::CreateDataSourceConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  // Defaults to nas. The path and obx_endpoint flags below describe an obx location, where a nas
  // source uses file_system_id instead.
  f.String(&opts.DataSourceType, "data_source_type", "t", "nas",
           "Data source storage type, currently only support nas");
  f.String(&opts.DisplayName, "display_name", "n", "", "The name of the created data source");
  f.String(&opts.Description, "description", "d", "", "Description of the created data source");
  f.String(&opts.FileSystemId, "file_system_id", "i", "",
           "Nas file system id used to create data source");
  f.String(&opts.MountPath, "mount_path", "p", "/root/data/",
           "The path where your data will be mounted on.");
  f.String(&opts.Options, "options", "", "", "The optional arguments to create data source");
  f.String(&opts.Path, "path", "", "",
           "The path of obx data source, such as: obx://bucket/pathToDir/");
  f.String(&opts.Endpoint, "obx_endpoint", "", "",
           "The endpoint of obx to create data source, suche as: "
           "obx-region-1-internal.quvane.example");
  // Only display_name is required. Nothing in this setup ties data_source_type to which of
  // file_system_id or path is given.
  f.MarkRequired("display_name");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    if (auto r = wrapper::CreateDataSource(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

void SetupGetDataSource(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::ListDataSourcesConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.String(&opts.SortBy, "sort_by", "s", "GmtCreateTime", "How to sort list results");
  f.String(&opts.Order, "order", "o", "desc", "Sort order: desc/asc");
  f.SetChoices("order", {"asc", "desc"});
  // Passed to the list call as nas unless -t gives another value.
  f.String(&opts.DataSourceType, "data_source_type", "t", "nas",
           "Data source storage type, currently only support nas");
  f.String(&opts.DisplayName, "display_name", "n", "",
           "Data source name, support fuzzy search. Default to empty, meaning any name");
  f.Int32(&opts.PageNumber, "page_num", "", 1, "Data on which page to list");
  f.Int32(&opts.PageSize, "page_size", "", 10, "Size of the data page to show");
  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    // Same choice as for code sources: with no argument the flags drive a paged list, and with an
    // argument only the first one is used, as the id.
    auto r = args.empty() ? wrapper::ListDataSources(*ctx.mgr, ctx.config, opts)
                          : wrapper::GetDataSource(*ctx.mgr, ctx.config, args.front());
    if (!r) return Fail(std::move(r.error()));
    return 0;
  };
  AddOutputFlag(cmd, ctx);
}

void SetupDeleteDataSource(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::DeleteDataSourceConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.Bool(&opts.CmdConfig.Force, "force", "f", false, "delete a data source without confirm");
  f.Bool(&opts.CmdConfig.Quiet, "quiet", "q", false,
         "do not wait for the deletion to complete");
  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    // The first positional argument becomes the id, under the tree's kIdOrHelp rule.
    opts.DataSourceId = args.front();
    auto deleted = wrapper::DeleteDataSource(*ctx.mgr, ctx.config, opts);
    if (!deleted) return Fail(std::move(deleted.error()));
    // Printed only on a true result; a false one still returns 0.
    if (*deleted) util::Info("DataSource " + opts.DataSourceId + " deleted.");
    return 0;
  };
}

}  // namespace oxt::cli
