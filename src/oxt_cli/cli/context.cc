#include "oxt_cli/cli/context.h"

#include "util/console/console.h"

namespace oxt::cli {

void ResolveGlobalOptions(Context& ctx) {
  if (auto r = ctx.config.ParseConfigFromReader(ctx.reader); !r) {
    util::Error(r.error().text);
  }
}

}  // namespace oxt::cli
