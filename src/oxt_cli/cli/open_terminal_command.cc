/*
 * Sets up the terminal command: --pod_id and --shell (default /bin/bash) fill a command-owned
 * configuration. The run resolves global options, then opens the terminal through the terminal
 * module and turns any error into a failure.
 */
#include "oxt_cli/cli/commands.h"
#include "oxt_cli/terminal/open_terminal.h"

namespace oxt::cli {

void SetupOpenTerminal(Command& cmd, Context& ctx) {
  auto& options = cmd.Own<terminal::OpenTerminalConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.String(&options.PodId, "pod_id", "", "", "the pod id in a job");
  f.String(&options.Shell, "shell", "", "/bin/bash", "the shell type when opening terminal");

  cmd.run = [&ctx, &options](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    if (auto r = terminal::OpenTerminal(ctx.config, options, *ctx.mgr); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

}  // namespace oxt::cli
