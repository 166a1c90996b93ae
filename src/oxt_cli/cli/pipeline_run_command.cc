/*
 * Sets up pipeline-run creation: --name is required, --pipeline_file gives the spec path, and
 * --workspace_id defaults to the text "0". The run resolves global options and submits through the
 * pipeline wrapper, returning 0 or its error.
 */
#include "oxt_cli/cli/commands.h"
#include "openapi_wrapper/pipeline/pipeline_run.h"

namespace oxt::cli {

void SetupCreatePipelineRun(Command& cmd, Context& ctx) {
  auto& config = cmd.Own<wrapper::pipeline::CreatePipelineRunConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.String(&config.Name, "name", "", "", "Name for the submitted pipeline run.");
  f.MarkRequired("name");
  f.String(&config.PipelineFile, "pipeline_file", "", "", "Path to the Pipeline spec file.");
  f.String(&config.WorkspaceId, "workspace_id", "", "0",
           "Workspace id for pipeline to commit.");

  cmd.run = [&ctx, &config](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    if (auto r = wrapper::pipeline::CreatePipelineRun(*ctx.mgr, ctx.config, config); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

}  // namespace oxt::cli
