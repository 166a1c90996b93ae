#pragma once

// Submitting a run of a pipeline to the pipeline service: the pipeline
// from a definition file (sent whole as the run's manifest) or a
// registered one named by identifier, provider and version.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "manager/command_manager.h"
#include "openapi_wrapper/client_wrapper.h"
#include "sdk/rylflow-20210202/client/client.h"
#include "util/config/root_configuration.h"

namespace oxt::wrapper::pipeline {

// The product name handed to the edition's header generator for calls to
// the pipeline service.
inline constexpr const char* kProductName = "rylflow";

// Options of `oxt create pipeline-run`.
struct CreatePipelineRunConfiguration {
  std::string Name;
  std::string PipelineFile;
  std::string Identifier;  // of a registered pipeline (no flag)
  std::string Version;     // of a registered pipeline (no flag)
  std::string Provider;    // empty: the caller's own provider (no flag)
  std::string WorkspaceId;
  std::string ArgumentsFile;  // whole text sent as the run's arguments (no flag)
};

// Builds a pipeline service client from the global options: checks the
// protocol (http or https, any case), takes the configured key pair only,
// the region and protocol, signature algorithm "v2", and the configured
// endpoint unless it is the training-job service's default host (which
// then leaves the choice to the region). Nothing is sent.
Result<std::unique_ptr<sdk::rylflow::Client>> NewClient(const util::RootConfiguration& root);

// Where the two services' clients come from: production code binds
// NewClient of each to the global options; tests hand in substitutes.
struct Clients {
  std::function<Result<std::unique_ptr<sdk::rylflow::Client>>()> pipeline;
  ClientFactory job;
};
Clients ClientsFor(const util::RootConfiguration& root);

// Reads, converts, checks and writes back the definition file, or looks the
// registered pipeline up; then creates the run and prints its address.
// Nothing is sent when any step before the creation fails. Every call
// carries the extras of the edition `mgr`, made for the product of the
// service called.
Result<void> CreatePipelineRun(const manager::CommandManager& mgr,
                               const util::RootConfiguration& root,
                               const CreatePipelineRunConfiguration& config);
Result<void> CreatePipelineRun(const manager::CommandManager& mgr, const Clients& clients,
                               const util::RootConfiguration& root,
                               const CreatePipelineRunConfiguration& config);

// The ID of the registered pipeline with this identifier, provider (the
// caller's own when empty) and version.
Result<std::string> GetPipelineIdByIdentifierProviderVersion(
    const manager::CommandManager& mgr, const std::string& identifier,
    const std::string& provider, const std::string& version,
    sdk::rylflow::Client& client, const util::RootConfiguration& root);

// The caller's provider name; empty when the service names none.
Result<std::string> GetProviderInfo(const manager::CommandManager& mgr,
                                    sdk::rylflow::Client& client,
                                    const util::RootConfiguration& root);

// The run's page in the web console.
std::string RunUrl(std::string_view primary_domain, std::string_view pipeline_id,
                   std::string_view run_id);

// Asks the training-job service for the console's domain and prints the
// table of run ID, name and address. When that fails the run exists
// anyway: its ID and name are printed in a warning before the error
// comes back.
Result<void> printSubmitResult(const manager::CommandManager& mgr,
                               const std::string& pipeline_id, const std::string& run_id,
                               const std::string& name,
                               const util::RootConfiguration& root);
Result<void> printSubmitResult(const manager::CommandManager& mgr, const ClientFactory& job,
                               const std::string& pipeline_id, const std::string& run_id,
                               const std::string& name,
                               const util::RootConfiguration& root);

}  // namespace oxt::wrapper::pipeline
