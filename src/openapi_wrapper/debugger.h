#pragma once

// The training debugger: profiling configurations and their templates, the
// configuration attached to a job, the debugger's findings for a job, and
// stopping a job's profiling.

#include <string>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "openapi_wrapper/cmd_configuration.h"
#include "util/config/root_configuration.h"

namespace oxt::wrapper {

struct ListDebuggerConfigConfiguration {
  std::string Name;
};

struct GetDebuggerConfigConfiguration {
  std::string DebuggerConfigId;
};

struct CreateDebuggerConfigConfiguration {
  std::string DebuggerConfigPath;
  std::string DisplayName;
  std::string Description;
};

struct DeleteDebuggerConfigConfiguration {
  std::string DebuggerConfigId;
  CmdConfiguration CmdConfig;
};

struct GetJobDebuggerConfigConfiguration {
  std::string JobId;
};

struct GetJobDebuggerResultConfiguration {
  std::string JobId;
};

// No flag sets CmdConfig.Force: stopping profiling always asks.
struct StopDebuggerJobsConfiguration {
  std::string JobId;
  CmdConfiguration CmdConfig;
};

// Each operation builds its client with NewClient over `root`, or takes it
// from `factory`; every call carries the extras of the edition `mgr`.
//
// The getters return a table (GetPrettyString) or an empty text when there
// is nothing to show; a service error is shown as "error: <text>" before it
// is returned. An empty ID fails before any request.

// Templates and configurations whose display name matches `Name`: one row
// each (DebuggerConfigId, DisplayName, Description); empty without any.
Result<std::string> ListDebuggerConfigTemplates(const manager::CommandManager& mgr,
                                                const util::RootConfiguration& root,
                                                const ListDebuggerConfigConfiguration& opts);
Result<std::string> ListDebuggerConfigTemplates(const manager::CommandManager& mgr,
                                                const ClientFactory& factory,
                                                const util::RootConfiguration& root,
                                                const ListDebuggerConfigConfiguration& opts);
Result<std::string> ListDebuggerConfigs(const manager::CommandManager& mgr,
                                        const util::RootConfiguration& root,
                                        const ListDebuggerConfigConfiguration& opts);
Result<std::string> ListDebuggerConfigs(const manager::CommandManager& mgr,
                                        const ClientFactory& factory,
                                        const util::RootConfiguration& root,
                                        const ListDebuggerConfigConfiguration& opts);
// One configuration with its content; empty when the answer has no body.
Result<std::string> GetDebuggerConfig(const manager::CommandManager& mgr,
                                      const util::RootConfiguration& root,
                                      const GetDebuggerConfigConfiguration& opts);
Result<std::string> GetDebuggerConfig(const manager::CommandManager& mgr,
                                      const ClientFactory& factory,
                                      const util::RootConfiguration& root,
                                      const GetDebuggerConfigConfiguration& opts);
// The configuration a job runs with; empty when the answer has no body.
Result<std::string> GetJobDebuggerConfig(const manager::CommandManager& mgr,
                                         const util::RootConfiguration& root,
                                         const GetJobDebuggerConfigConfiguration& opts);
Result<std::string> GetJobDebuggerConfig(const manager::CommandManager& mgr,
                                         const ClientFactory& factory,
                                         const util::RootConfiguration& root,
                                         const GetJobDebuggerConfigConfiguration& opts);
// The debugger's findings for a job: a row only when the answer holds both
// the job status and the issues (shown as compact JSON with sorted keys),
// else the heading alone; empty when the answer has no body.
Result<std::string> GetDebuggerResult(const manager::CommandManager& mgr,
                                      const util::RootConfiguration& root,
                                      const GetJobDebuggerResultConfiguration& opts);
Result<std::string> GetDebuggerResult(const manager::CommandManager& mgr,
                                      const ClientFactory& factory,
                                      const util::RootConfiguration& root,
                                      const GetJobDebuggerResultConfiguration& opts);

// Creates a configuration from the file's text and prints the table of its
// ID and the request ID (no row when the answer has no body).
Result<void> CreateDebuggerConfig(const manager::CommandManager& mgr,
                                  const util::RootConfiguration& root,
                                  const CreateDebuggerConfigConfiguration& opts);
Result<void> CreateDebuggerConfig(const manager::CommandManager& mgr,
                                  const ClientFactory& factory,
                                  const util::RootConfiguration& root,
                                  const CreateDebuggerConfigConfiguration& opts);

// Deletes a configuration, asking first unless forced; a "no" ends it
// without output. Prints "Debugger config <id> deleted." through Info.
Result<void> DeleteDebuggerConfig(const manager::CommandManager& mgr,
                                  const util::RootConfiguration& root,
                                  const DeleteDebuggerConfigConfiguration& opts);
Result<void> DeleteDebuggerConfig(const manager::CommandManager& mgr,
                                  const ClientFactory& factory,
                                  const util::RootConfiguration& root,
                                  const DeleteDebuggerConfigConfiguration& opts);

// Stops a job's profiling, asking first unless forced; a "no" ends it
// without output. Prints "Stopping debugger job for job <id>." through Info.
Result<void> StopDebuggerJobs(const manager::CommandManager& mgr,
                              const util::RootConfiguration& root,
                              const StopDebuggerJobsConfiguration& opts);
Result<void> StopDebuggerJobs(const manager::CommandManager& mgr,
                              const ClientFactory& factory,
                              const util::RootConfiguration& root,
                              const StopDebuggerJobsConfiguration& opts);

}  // namespace oxt::wrapper
