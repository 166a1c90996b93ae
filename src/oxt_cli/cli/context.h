#pragma once

#include <string>

#include "util/config/config_reader.h"
#include "util/config/flags.h"
#include "util/config/root_configuration.h"

namespace oxt::cli {

// What every command's run step shares for the whole process: the global
// options, the configuration reader prepared at start-up, the global flags
// the reader is bound to, and the build version.
struct Context {
  util::RootConfiguration config;
  util::ConfigReader reader;
  const util::FlagSet* global_flags = nullptr;  // set by NewRootCommand
  std::string version;
};

// Resolves the global options into ctx.config (flag, environment, file,
// default). A configuration file named with --config that cannot be read
// ends the process with the failure line.
void ResolveGlobalOptions(Context& ctx);

// Ends a run step that got an error from a service operation: prints the
// failure line with the error's message (util::SDKErrorMsg), status 255.
[[noreturn]] void ReportError(const oxt::Error& err);

}  // namespace oxt::cli
