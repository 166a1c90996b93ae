#include "oxt_cli/cli/context.h"

#include "util/console/console.h"

namespace oxt::cli {

void ResolveGlobalOptions(Context& ctx) {
  if (auto r = ctx.config.ParseConfigFromReader(ctx.reader); !r) {
    util::Error(r.error().text);
  }
}

void ReportError(const oxt::Error& err) { util::Error(util::SDKErrorMsg(err)); }

}  // namespace oxt::cli
