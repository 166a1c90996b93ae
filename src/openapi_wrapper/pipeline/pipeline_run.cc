/*
 * Submits a pipeline run in three stages. First it gets the pipeline, either as a manifest built
 * from a definition file or as the ID of a registered pipeline found by listing. Then it sends
 * CreateRun to the pipeline service. Last it asks the training-job service for the console domain
 * and prints a one-row table with the run's address. Both service clients come from factories in a
 * Clients value, and the job client is made only after the run exists. Pipeline-service calls
 * carry headers built for kProductName, while the domain lookup uses CallHeaders.
 */
#include "openapi_wrapper/pipeline/pipeline_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "apicore/openapi/models.h"
#include "base/file.h"
#include "base/text.h"
#include "manager/command_manager.h"
#include "openapi_wrapper/client_wrapper.h"
#include "openapi_wrapper/console_host.h"
#include "oxt_cli/biz/pipeline/pipeline_def.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "util/config/default_endpoint.h"
#include "util/console/console.h"

namespace oxt::wrapper::pipeline {
namespace {

namespace rylflow = sdk::rylflow;

// Builds edition headers for one pipeline-service call from the configured key pair and
// kProductName. When the generator yields nothing, the call goes out without extra headers instead
// of failing.
sdk::HeaderMap PipelineCallHeaders(const manager::CommandManager& mgr,
                                   const util::RootConfiguration& root) {
  auto headers = mgr.GenerateHttpHeader(root.AccessId, root.AccessKey, kProductName);
  return headers ? std::move(*headers) : sdk::HeaderMap{};
}

// The manifest of a definition file: read, converted, every definition
// checked, written back as YAML.
Result<std::string> ManifestFromFile(const std::string& path) {
  struct stat st {};
  // stat runs before the read so that a missing file gets its own message with the system's
  // reason, for example "No such file or directory".
  if (::stat(path.c_str(), &st) != 0) {
    return Fail("pipeline file [" + path + "] not exist, error message: stat " + path +
                    ": " + std::strerror(errno),
                ErrorKind::kIo);
  }
  auto content = base::ReadWholeFile(path);
  if (!content) return Fail(std::move(content.error()));
  // The conversion may yield several definitions. Each must pass CheckSubPipelineDef, and the
  // first one that fails ends the submission before anything is sent.
  auto defs = oxt::pipeline::LoadAndConvertPipelineSpec(*content);
  if (!defs) return Fail(std::move(defs.error()));
  for (const oxt::pipeline::SubPipelineDef& def : *defs) {
    if (auto checked = oxt::pipeline::CheckSubPipelineDef(def); !checked) {
      return Fail(std::move(checked.error()));
    }
  }
  // The manifest is the YAML of the converted definitions, not the file's own text.
  return oxt::pipeline::ToYaml(*defs);
}

}  // namespace

Result<std::unique_ptr<rylflow::Client>> NewClient(const util::RootConfiguration& root) {
  const std::string protocol = base::ToLower(root.Protocol);
  // The protocol is compared in lower case, but the configuration keeps the caller's spelling, so
  // "HTTPS" passes and is set as written.
  if (protocol != "http" && protocol != "https") {
    return Fail("protocol[" + root.Protocol + "] is not supported, it should be http or https",
                ErrorKind::kValidation);
  }
  apicore::openapi::Config cfg;
  cfg.SetAccessKeyId(root.AccessId)
      .SetAccessKeySecret(root.AccessKey)
      .SetSecurityToken(root.SecurityToken);
  cfg.SetRegionId(root.Region).SetProtocol(root.Protocol).SetSignatureAlgorithm("v2");
  // The training-job service's own default host is written into every
  // configuration file; it says nothing about where pipelines are served.
  if (root.Endpoint != util::kDefaultEndpoint) cfg.SetEndpoint(root.Endpoint);
  auto client = std::make_unique<rylflow::Client>();
  if (auto st = client->Init(cfg); !st) return Fail(std::move(st.error()));
  return client;
}

Result<std::string> GetProviderInfo(const manager::CommandManager& mgr,
                                    rylflow::Client& client,
                                    const util::RootConfiguration& root) {
  auto resp = client.GetCallerProviderWithOptions(PipelineCallHeaders(mgr, root),
                                                  CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  // A reply without a body or provider gives an empty name rather than an error, and callers pass
  // that empty name on as it is.
  if (!resp->Body || !resp->Body->Provider) return std::string();
  return *resp->Body->Provider;
}

Result<std::string> GetPipelineIdByIdentifierProviderVersion(
    const manager::CommandManager& mgr, const std::string& identifier,
    const std::string& provider, const std::string& version, rylflow::Client& client,
    const util::RootConfiguration& root) {
  std::string owner = provider;
  // Given an explicit provider, the lookup costs one request; otherwise GetCallerProvider is
  // called first.
  if (owner.empty()) {
    auto own = GetProviderInfo(mgr, client, root);
    if (!own) return Fail(std::move(own.error()));
    owner = std::move(*own);
  }
  auto resp = client.ListPipelinesWithOptions(rylflow::ListPipelinesRequest()
                                                  .SetPipelineIdentifier(identifier)
                                                  .SetPipelineProvider(owner)
                                                  .SetPipelineVersion(version),
                                              PipelineCallHeaders(mgr, root),
                                              CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  // When several pipelines match, the first in the reply is taken, so p-42 wins over p-43. A match
  // without an ID gives an empty string that still counts as success.
  if (resp->Body && resp->Body->Pipelines && !resp->Body->Pipelines->empty()) {
    return resp->Body->Pipelines->front().PipelineId.value_or("");
  }
  // An empty or missing list is an error that names the provider actually queried, including one
  // that was looked up.
  return Fail("Not found registered pipeline with given information: identifier=" +
              identifier + ", provider=" + owner + ", version=" + version);
}

std::string RunUrl(std::string_view primary_domain, std::string_view pipeline_id,
                   std::string_view run_id) {
  return "http://" + ConsoleHost(primary_domain) +
         "/index?projectId=&regionId=#/pipeline/detail/" +
         std::string(pipeline_id.empty() ? "0" : pipeline_id) +
         "?runId=" + std::string(run_id);
}

// Both lambdas hold root by reference, so root must outlive the returned Clients. Unqualified
// NewClient is this namespace's pipeline-service builder; wrapper::NewClient builds the
// training-job client.
Clients ClientsFor(const util::RootConfiguration& root) {
  return Clients{[&root] { return NewClient(root); },
                 [&root] { return wrapper::NewClient(root); }};
}

Result<void> printSubmitResult(const manager::CommandManager& mgr,
                               const std::string& pipeline_id, const std::string& run_id,
                               const std::string& name,
                               const util::RootConfiguration& root) {
  return printSubmitResult(mgr, ClientsFor(root).job, pipeline_id, run_id, name, root);
}

Result<void> printSubmitResult(const manager::CommandManager& mgr, const ClientFactory& job,
                               const std::string& pipeline_id, const std::string& run_id,
                               const std::string& name,
                               const util::RootConfiguration& root) {
  // The lambda is invoked at once. A missing body, Envs or PrimaryDomain gives an empty domain, so
  // only a failed client or call reaches the warning.
  auto primary_domain = [&]() -> Result<std::string> {
    auto client = job();
    if (!client) return Fail(std::move(client.error()));
    auto resp = (*client)->GetConfigsWithOptions(CallHeaders(mgr, root), CallRuntime(mgr));
    if (!resp) return Fail(std::move(resp.error()));
    if (resp->Body && resp->Body->Envs && resp->Body->Envs->PrimaryDomain) {
      return *resp->Body->Envs->PrimaryDomain;
    }
    return std::string();
  }();
  if (!primary_domain) {
    // The run exists: show what identifies it before failing, so that it
    // is not submitted a second time.
    util::WARN("Pipeline run [" + run_id + "] named [" + name +
               "] was created, but its address is unavailable");
    return Fail(std::move(primary_domain.error()));
  }
  util::PrintPretty({{run_id, name, RunUrl(*primary_domain, pipeline_id, run_id)}},
                    {"PipelineRunId", "Name", "RunUrl"});
  return {};
}

Result<void> CreatePipelineRun(const manager::CommandManager& mgr,
                               const util::RootConfiguration& root,
                               const CreatePipelineRunConfiguration& config) {
  return CreatePipelineRun(mgr, ClientsFor(root), root, config);
}

// The pipeline client is made first, and every local step (conversion, lookup, arguments) runs
// before CreateRun, so a failure there sends no run and builds no job client.
Result<void> CreatePipelineRun(const manager::CommandManager& mgr, const Clients& clients,
                               const util::RootConfiguration& root,
                               const CreatePipelineRunConfiguration& config) {
  auto client = clients.pipeline();
  if (!client) return Fail(std::move(client.error()));

  rylflow::CreateRunRequest request;
  // A non-empty PipelineFile wins: Identifier, Version and Provider are then ignored even when
  // set.
  if (!config.PipelineFile.empty()) {
    auto manifest = ManifestFromFile(config.PipelineFile);
    if (!manifest) return Fail(std::move(manifest.error()));
    request.SetPipelineManifest(std::move(*manifest));
  } else {
    // Identifier and version are both required; the provider is optional.
    if (config.Identifier.empty() || config.Version.empty()) {
      return Fail("please provider either pipeline_file or identifier && version",
                  ErrorKind::kValidation);
    }
    auto id = GetPipelineIdByIdentifierProviderVersion(
        mgr, config.Identifier, config.Provider, config.Version, **client, root);
    if (!id) return Fail(std::move(id.error()));
    request.SetPipelineId(std::move(*id));
  }
  // The arguments file is sent as raw text without parsing, and is left out when no path is given.
  if (!config.ArgumentsFile.empty()) {
    auto arguments = base::ReadWholeFile(config.ArgumentsFile);
    if (!arguments) return Fail(std::move(arguments.error()));
    request.SetArguments(std::move(*arguments));
  }
  request.SetName(config.Name).SetWorkspaceId(config.WorkspaceId);

  auto resp = (*client)->CreateRunWithOptions(request, PipelineCallHeaders(mgr, root),
                                              CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  // A reply without a RunId still counts as success and prints an empty run ID.
  const std::string run_id =
      resp->Body && resp->Body->RunId ? *resp->Body->RunId : std::string();
  // PipelineId is unset for a file-based run, so the address falls back to "0". An error from this
  // step comes back after the run already exists.
  return printSubmitResult(mgr, clients.job, request.PipelineId.value_or(""), run_id,
                           config.Name, root);
}

}  // namespace oxt::wrapper::pipeline
