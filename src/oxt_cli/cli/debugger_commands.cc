// The training debugger's commands: configuration templates and
// configurations, a job's configuration and findings, and stopping a job's
// profiling.

#include "oxt_cli/cli/commands.h"
#include "openapi_wrapper/debugger.h"
#include "util/console/console.h"

namespace oxt::cli {
namespace {

// The run step of a getter: its table followed by a newline, or `empty`
// through WARN when there is nothing to show.
template <class Opts, Result<std::string> (*Get)(const manager::CommandManager&,
                                                 const util::RootConfiguration&,
                                                 const Opts&)>
void SetGetterRun(Command& cmd, Context& ctx, const Opts& opts, std::string_view empty) {
  // opts is owned by cmd and empty points at a string literal in every caller here, so both
  // outlive the run step that captures them.
  cmd.run = [&ctx, &opts, empty](const std::vector<std::string>&) -> RunResult {
    // Global options and the default configuration file are resolved only when the step runs, not
    // at setup.
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    auto text = Get(*ctx.mgr, ctx.config, opts);
    if (!text) return Fail(std::move(text.error()));
    // An empty result is not an error: the message goes through WARN and the step still returns 0.
    if (text->empty()) {
      util::WARN(empty);
    } else {
      util::Out() << *text << "\n";
    }
    return 0;
  };
  // Each getter gets the shared output flag in addition to its own flags.
  AddOutputFlag(cmd, ctx);
}

// Template and configuration listings share the single --name flag; only the wrapper function and
// the empty-result message differ.
void SetupListing(Command& cmd, Context& ctx, bool templates) {
  auto& opts = cmd.Own<wrapper::ListDebuggerConfigConfiguration>();
  // Help lists the flags in registration order instead of sorting them.
  cmd.flags.SetSortFlags(false);
  cmd.flags.String(&opts.Name, "name", "", "", "The Debugger config template name");
  if (templates) {
    // The template arguments fix both the options type and the getter at compile time, so Get is
    // called directly inside the lambda.
    SetGetterRun<wrapper::ListDebuggerConfigConfiguration,
                 &wrapper::ListDebuggerConfigTemplates>(
        cmd, ctx, opts, "Can not get debugger config templates list by your specific flags");
  } else {
    SetGetterRun<wrapper::ListDebuggerConfigConfiguration, &wrapper::ListDebuggerConfigs>(
        cmd, ctx, opts, "Can not get debugger configs list by your specific flags");
  }
}

}  // namespace

void SetupGetDebuggerConfigTemplates(Command& cmd, Context& ctx) {
  SetupListing(cmd, ctx, /*templates=*/true);
}

void SetupGetDebuggerConfigs(Command& cmd, Context& ctx) {
  SetupListing(cmd, ctx, /*templates=*/false);
}

void SetupGetDebuggerConfig(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::GetDebuggerConfigConfiguration>();
  cmd.flags.SetSortFlags(false);
  // The value goes into opts.DebuggerConfigId, which GetDebuggerConfig receives through the shared
  // getter run step.
  cmd.flags.String(&opts.DebuggerConfigId, "debugger_config_id", "", "",
                   "The Debugger config template name");
  SetGetterRun<wrapper::GetDebuggerConfigConfiguration, &wrapper::GetDebuggerConfig>(
      cmd, ctx, opts, "Can not get debugger config by your specific flags");
}

void SetupGetJobDebuggerConfig(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::GetJobDebuggerConfigConfiguration>();
  cmd.flags.SetSortFlags(false);
  cmd.flags.String(&opts.JobId, "job_id", "", "", "the unique id of job");
  // Execute rejects the command line before the run step when --job_id is absent, so the getter
  // never sees an empty id from a missing flag.
  cmd.flags.MarkRequired("job_id");
  SetGetterRun<wrapper::GetJobDebuggerConfigConfiguration, &wrapper::GetJobDebuggerConfig>(
      cmd, ctx, opts, "Can not get job debugger config by your specific flags");
}

void SetupGetDebuggerResult(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::GetJobDebuggerResultConfiguration>();
  cmd.flags.SetSortFlags(false);
  cmd.flags.String(&opts.JobId, "job_id", "", "", "the unique id of job");
  cmd.flags.MarkRequired("job_id");
  SetGetterRun<wrapper::GetJobDebuggerResultConfiguration, &wrapper::GetDebuggerResult>(
      cmd, ctx, opts, "Can not get job debugger result by your specific flags");
}

void SetupCreateDebuggerConfig(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::CreateDebuggerConfigConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.String(&opts.DisplayName, "debugger_config_name", "", "",
           "The debugger configuration name");
  f.String(&opts.Description, "debugger_config_descripton", "", "",
           "The debugger configuration description");
  f.String(&opts.DebuggerConfigPath, "debugger_config_path", "", "",
           "The debugger configuration path");
  // Name and path are both required; the description may stay empty.
  f.MarkRequired("debugger_config_name");
  f.MarkRequired("debugger_config_path");
  // Unlike the getters, creation prints only a confirmation, and a wrapper error is passed on
  // unchanged.
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    if (auto r = wrapper::CreateDebuggerConfig(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    util::Info("Debugger config created.");
    return 0;
  };
}

void SetupDeleteDebuggerConfig(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::DeleteDebuggerConfigConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.String(&opts.DebuggerConfigId, "debugger_config_id", "", "",
           "the unique id of debugger config");
  // Force and Quiet go to the wrapper inside CmdConfig; this step itself asks nothing and waits
  // for nothing.
  f.Bool(&opts.CmdConfig.Force, "force", "f", false, "delete a code source without confirm");
  f.Bool(&opts.CmdConfig.Quiet, "quiet", "q", false,
         "do not wait for the deletion to complete");
  f.MarkRequired("debugger_config_id");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    // On success nothing is printed here; any message comes from the wrapper.
    if (auto r = wrapper::DeleteDebuggerConfig(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

void SetupStopDebuggerJobs(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::StopDebuggerJobsConfiguration>();
  cmd.flags.SetSortFlags(false);
  cmd.flags.String(&opts.JobId, "job_id", "", "", "the unique id of job");
  cmd.flags.MarkRequired("job_id");
  // Stopping profiling follows the same pattern: resolve options, call the wrapper, return 0 on
  // success.
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    if (auto r = wrapper::StopDebuggerJobs(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

}  // namespace oxt::cli
