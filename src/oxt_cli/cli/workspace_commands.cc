// The workspace commands: `create workspace`, `get workspace [ID]` and
// `delete workspace`.

#include "oxt_cli/cli/commands.h"
#include "openapi_wrapper/workspace.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"
#include "util/console/console.h"

namespace oxt::cli {

void SetupCreateWorkspace(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::CreateWorkspaceConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.StringSlice(&opts.Members, "members", "", {},
                "the members you want to add into this workspace, you can use comma to join "
                "multiple users like: user1=WorkspaceUser,user2,user3=WorkspaceAdmin");
  f.StringSlice(&opts.Quotas, "quotas", "", {},
                "the quotas you want to bind, it currently supports only one");
  f.String(&opts.WorkspaceName, "name", "", "", "the name of workspace");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    auto id = wrapper::CreateWorkspace(*ctx.mgr, ctx.config, opts);
    if (!id) return Fail(std::move(id.error()));
    util::Info("Create workspace success, workspace id: " + *id);
    return 0;
  };
}

void SetupGetWorkspace(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::ListWorkspacesConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.Int32(&opts.PageNumber, "page_num", "", 1, "Data on which page to list");
  f.Int32(&opts.PageSize, "page_size", "", 10, "Size of the data page to show");
  f.String(&opts.SortBy, "sort_by", "s", "WorkspaceName", "How to sort list results");
  f.String(&opts.Order, "order", "o", "desc", "Sort order: desc/asc");
  f.SetChoices("order", {"asc", "desc"});
  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    if (!args.empty()) {
      auto json = wrapper::GetWorkspace(*ctx.mgr, ctx.config, args.front());
      if (!json) return Fail(std::move(json.error()));
      util::Out() << *json << "\n";
      return 0;
    }
    auto table = wrapper::ListWorkspaces(*ctx.mgr, ctx.config, opts);
    if (!table) return Fail(std::move(table.error()));
    if (table->empty()) {
      util::Info("Get no workspace with your requested flags!");
    } else {
      util::Out() << *table << "\n";
    }
    return 0;
  };
  AddOutputFlag(cmd, ctx);
}

void SetupDeleteWorkspace(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::DeleteWorkspaceConfiguration>();
  cmd.flags.String(&opts.WorkspaceId, "workspace_id", "", "",
                   "The workspace id you want to delete");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    auto body = wrapper::DeleteWorkspace(*ctx.mgr, ctx.config, opts);
    if (!body) return Fail(std::move(body.error()));
    if (*body) {
      const auto& id = (*body)->WorkspaceId;
      util::Info("Delete workspace " +
                 (id ? *id : std::string(util::kAbsentValue)) + " success");
    }
    return 0;
  };
}

}  // namespace oxt::cli
