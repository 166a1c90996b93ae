#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "cmd/edition.h"
#include "cmd/version.h"
#include "oxt_cli/cli/context.h"
#include "oxt_cli/cli/execute.h"
#include "oxt_cli/cli/tree.h"
#include "util/console/console.h"

int main(int argc, char** argv) {
  // A reader that goes away early (`oxt ... | head`) must not kill the
  // process: a followed job still ends with its own status, and failed
  // writes to standard output are ignored by the console.
  std::signal(SIGPIPE, SIG_IGN);

  // The edition is chosen before any command is built.
  oxt::manager::SetCmdMgr(oxt::cmd::NewEdition());

  // The command tree lives as long as the process: taking it apart node by
  // node on the way out would be work for nothing.
  static oxt::cli::Context ctx;
  ctx.version = oxt::cmd::Version();
  static oxt::cli::Command* const root = oxt::cli::NewRootCommand(ctx).release();

  // The one place where a command's outcome becomes the process status.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto status = oxt::cli::Execute(*root, args);
  if (status) return *status;
  const oxt::Error& err = status.error();
  switch (err.kind) {
    case oxt::ErrorKind::kUsage:
      oxt::util::Exit(err.text + "\n");
    case oxt::ErrorKind::kFatal:
      oxt::util::Fatal(err.text);
    default:
      oxt::util::Error(oxt::util::SDKErrorMsg(err));
  }
}
