// `oxt get cluster-info`: the cluster's capacity against what is requested.

#include "oxt_cli/cli/commands.h"
#include "openapi_wrapper/cluster_info.h"

namespace oxt::cli {

void SetupGetClusterInfo(Command& cmd, Context& ctx) {
  cmd.run = [&ctx](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    if (auto r = wrapper::GetClusterInfo(*ctx.mgr, ctx.config); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

}  // namespace oxt::cli
