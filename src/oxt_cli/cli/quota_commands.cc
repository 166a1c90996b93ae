// The quota commands: `create quota`, `get quota`, `delete quota`,
// `list-quotas` and `update-quota`.

#include "oxt_cli/cli/commands.h"
#include "openapi_wrapper/quota.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"
#include "util/console/console.h"

namespace oxt::cli {
namespace {

// The flags that describe a quota's name and resources.
template <class Opts>
void AddQuotaResourceFlags(util::FlagSet& f, Opts& opts) {
  // Both create and update use this, so Opts must have string members QuotaName, CPU, Memory and
  // GPUDetails.
  f.String(&opts.QuotaName, "name", "", "", "the name of quota");
  f.String(&opts.CPU, "cpu", "", "", "the cpu resource, like 10 which means 10 core");
  f.String(&opts.Memory, "memory", "", "",
           "the memory(Gi) resource, like 10 which means 10Gi");
  f.String(&opts.GPUDetails, "gpu_details", "", "",
           "the gpu type and its gpu count such as V100:5,A100:6,A100-64g:2");
}

void AddQuotaIdFlag(util::FlagSet& f, std::string& id) {
  f.String(&id, "id", "", "", "the unique id of quota");
}

// An unset optional prints as util::kAbsentValue.
std::string TextOr(const std::optional<std::string>& value) {
  return value ? *value : std::string(util::kAbsentValue);
}

}  // namespace

// Create quota uses only the resource flags and on success prints the new quota id returned by the
// call.
void SetupCreateQuota(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::CreateQuotaConfiguration>();
  AddQuotaResourceFlags(cmd.flags, opts);
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    auto id = wrapper::CreateQuota(*ctx.mgr, ctx.config, opts);
    if (!id) return Fail(std::move(id.error()));
    util::Info("Create quota success, quota id: " + *id);
    return 0;
  };
}

// Update adds --id to the resource flags, and its success message names the id given in that flag.
void SetupUpdateQuota(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::UpdateQuotaConfiguration>();
  AddQuotaResourceFlags(cmd.flags, opts);
  AddQuotaIdFlag(cmd.flags, opts.QuotaID);
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    if (auto r = wrapper::UpdateQuota(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    util::Info("Update quota " + opts.QuotaID + " success");
    return 0;
  };
}

// Get quota reads --id and --workspace_id. An empty table is reported through Info and still exits
// with 0.
void SetupGetQuota(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::GetQuotaConfiguration>();
  AddQuotaIdFlag(cmd.flags, opts.QuotaID);
  cmd.flags.String(&opts.WorkspaceId, "workspace_id", "", "", "the workspace id");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    auto table = wrapper::GetQuota(*ctx.mgr, ctx.config, opts);
    if (!table) return Fail(std::move(table.error()));
    if (table->empty()) {
      util::Info("Get no quota info with your request quota id!");
    } else {
      util::Out() << *table << "\n";
    }
    return 0;
  };
  AddOutputFlag(cmd, ctx);
}

void SetupDeleteQuota(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::DeleteQuotaConfiguration>();
  AddQuotaIdFlag(cmd.flags, opts.QuotaID);
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    auto body = wrapper::DeleteQuota(*ctx.mgr, ctx.config, opts);
    if (!body) return Fail(std::move(body.error()));
    // When the call returns a body, its QuotaId and RequestId are printed, each falling back to
    // kAbsentValue. Without a body, the requested id is reported as not deleted, and the command
    // still exits with 0.
    if (*body) {
      util::Info("Quota " + TextOr((*body)->QuotaId) + " deleted, RequestId: " +
                 TextOr((*body)->RequestId) + ".");
    } else {
      util::Info("Delete no quota with your request quota id[" + opts.QuotaID + "]!");
    }
    return 0;
  };
}

// List quotas is paged and sorted by QuotaName descending by default, with flags listed in
// declaration order.
void SetupListQuotas(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::ListQuotasConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.Int32(&opts.PageNumber, "page_num", "", 1, "Data on which page to list");
  f.Int32(&opts.PageSize, "page_size", "", 10, "Size of the data page to show");
  f.String(&opts.SortBy, "sort_by", "s", "QuotaName", "How to sort list results");
  f.String(&opts.Order, "order", "o", "desc", "Sort order: desc/asc");
  f.SetChoices("order", {"asc", "desc"});
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    auto table = wrapper::ListQuotas(*ctx.mgr, ctx.config, opts);
    if (!table) return Fail(std::move(table.error()));
    if (table->empty()) {
      util::Info("List no quotas.");
    } else {
      util::Out() << *table << "\n";
    }
    return 0;
  };
  // --output wraps this run, so the table form is set before ListQuotas builds it.
  AddOutputFlag(cmd, ctx);
}

}  // namespace oxt::cli
