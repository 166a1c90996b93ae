#include "oxt_cli/cli/context.h"

namespace oxt::cli {

Result<void> ResolveGlobalOptions(Context& ctx) {
  // Skipped when the file would go unused: local configuration ignored,
  // or another file named.
  if (!ctx.default_file_read && !ctx.config.IgnoreLocalConfig &&
      ctx.config.ConfigFile.empty()) {
    ctx.default_file_read = true;
    (void)ctx.reader.ReadInConfig();
  }
  return ctx.config.ParseConfigFromReader(ctx.reader);
}

}  // namespace oxt::cli
