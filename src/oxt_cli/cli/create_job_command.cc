// `oxt create job`: a job of any kind from flags and an optional parameters
// file, with the scheduling settings that `submit` does not offer.

#include "oxt_cli/cli/commands.h"
#include "openapi_wrapper/job_create_params.h"
#include "util/job/create_job_params.h"

namespace oxt::cli {

void SetupCreateJob(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<util::CreateJobParamsConfiguration>();
  opts.AddFlags(cmd.flags);
  bool& dry_run = cmd.Own<bool>();
  cmd.flags.Bool(&dry_run, "dry_run", "", false,
                 "print the request that would be sent (credentials masked) and send nothing");
  cmd.run = [&ctx, &opts, &dry_run](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    return wrapper::CreateJobV2(*ctx.mgr, ctx.config, opts, dry_run);
  };
}

}  // namespace oxt::cli
