/*
 * Adds an --output flag and wraps the command's existing run, so the chosen form is parsed and
 * stored in ctx.config.Output before that run starts. It must be called after cmd.run is set,
 * because that run is moved into the wrapper. A bad value fails before the wrapped run.
 */
#include <iostream>
#include <string>
#include <utility>

#include "oxt_cli/cli/commands.h"
#include "util/console/console.h"
#include "util/console/data_output.h"

namespace oxt::cli {

void AddOutputFlag(Command& cmd, Context& ctx) {
  auto& text = cmd.Own<std::string>();
  cmd.flags.String(&text, "output", "", "table",
                   "Output format: table, or json or yaml to print the service's "
                   "records as data for scripts");
  cmd.run = [&ctx, &text, run = std::move(cmd.run)](
                const std::vector<std::string>& args) -> RunResult {
    auto form = util::ParseOutputForm(text);
    if (!form) return Fail(std::move(form.error()));
    ctx.config.Output = *form;
    // Standard output carries the data alone; notices go to the error stream.
    if (*form != util::OutputForm::kTable) util::SetMessageOutput(&std::cerr);
    return run(args);
  };
}

}  // namespace oxt::cli
