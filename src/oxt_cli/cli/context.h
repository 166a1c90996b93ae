#pragma once

#include <string>

#include "base/error.h"
#include "manager/command_manager.h"
#include "util/config/config_reader.h"
#include "util/config/flags.h"
#include "util/config/root_configuration.h"

namespace oxt::cli {

// What every command's run step shares for the whole process: the global
// options, the configuration reader prepared at start-up, the global flags
// the reader is bound to, the edition the tree was built for (handed on to
// every service call for its headers and runtime options), and the build
// version.
struct Context {
  util::RootConfiguration config;
  util::ConfigReader reader;
  const util::FlagSet* global_flags = nullptr;     // set by NewRootCommand
  const manager::CommandManager* mgr = nullptr;    // set by NewRootCommand
  std::string version;
  // Whether the default configuration file was read; it is read by the
  // first ResolveGlobalOptions, so commands that never call the service
  // (help, version, completion) open no file.
  bool default_file_read = false;
};

// Resolves the global options into ctx.config (flag, environment, file,
// default), reading $HOME/.oxt/config on the first call if there is one (a
// missing or broken default file is ignored). A configuration file named
// with --config that cannot be read is an error.
Result<void> ResolveGlobalOptions(Context& ctx);

}  // namespace oxt::cli
