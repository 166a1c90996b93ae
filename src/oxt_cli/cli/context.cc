#include "oxt_cli/cli/context.h"

namespace oxt::cli {

Result<void> ResolveGlobalOptions(Context& ctx) {
  return ctx.config.ParseConfigFromReader(ctx.reader);
}

}  // namespace oxt::cli
