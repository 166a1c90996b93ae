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
  // The edition is chosen before any command is built.
  oxt::manager::SetCmdMgr(oxt::cmd::NewEdition());

  oxt::cli::Context ctx;
  ctx.version = oxt::cmd::Version();
  const auto root = oxt::cli::NewRootCommand(ctx);

  const std::vector<std::string> args(argv + 1, argv + argc);
  if (auto done = oxt::cli::Execute(*root, args); !done) {
    oxt::util::Exit(done.error().text + "\n");
  }
  return 0;
}
