/*
 * Builds a job-creation request from a CreateJobConfiguration, prints a masked copy of it, sends
 * it and can then wait for the job to end. BuildCreateJobRequest first checks the stop exit code,
 * then copies the top-level fields. It parses the spot specifications, node lists and data sources
 * once and applies the shared role settings to each role through RequestRole. The job settings
 * from Settings come last. Any parse failure aborts the whole build. MaskedRequestText works on a
 * copy, so the request that is sent keeps its secrets. CreateJob prints the new job ID and, when
 * Interactive is set, polls until a final status and maps it to an exit code.
 */
#include "openapi_wrapper/job_create.h"

#include <chrono>
#include <utility>
#include <vector>

#include "apicore/model/codec.h"
#include "apicore/sign/base64.h"
#include "openapi_wrapper/data_source_items.h"
#include "openapi_wrapper/job_wait.h"
#include "util/console/console.h"
#include "util/job/spot_spec.h"
#include "util/job/text.h"

namespace oxt::wrapper {
namespace {

using util::detail::EqualFold;
using util::detail::TrimSpace;

// Called only when both VpcId and SecurityGroupId are non-empty. ExtendedCIDRs is left unset
// rather than sent as an empty list.
sdk::CreateJobRequestUserVpc UserVpc(const util::CreateJobConfiguration& c) {
  sdk::CreateJobRequestUserVpc vpc;
  vpc.SetVpcId(c.VpcId)
      .SetSwitchId(c.SwitchId)
      .SetSecurityGroupId(c.SecurityGroupId)
      .SetDefaultRoute(c.DefaultRoute);
  if (!c.ExtendedCIDRs.empty()) vpc.SetExtendedCIDRs(c.ExtendedCIDRs);
  return vpc;
}

// What every role shares: the parsed spot specifications and node lists.
struct SharedRoleSettings {
  // Empty means no elastic spot setting is added to any role.
  std::vector<sdk::ElasticSpotSpec> elastic_spot_specs;
  std::optional<sdk::SpotSpec> spot_spec;
  // Set only when node names or anti-affinity node names were given.
  std::optional<sdk::AssignNodeSpec> assign_node_spec;
};

// Type and Image are trimmed, and the shared settings are copied into each role, so every role
// carries the same spot and node settings.
sdk::JobSpec RequestRole(const util::JobSpec& role, const SharedRoleSettings& shared) {
  sdk::JobSpec spec;
  spec.SetType(std::string(TrimSpace(role.Type)))
      .SetImage(std::string(TrimSpace(role.Image)))
      .SetPodCount(role.PodCount)
      .SetKavoSpec(role.KavoSpec);
  if (role.ResourceConfig) spec.SetResourceConfig(*role.ResourceConfig);
  if (!shared.elastic_spot_specs.empty()) {
    spec.SetElasticSpotSpecs(shared.elastic_spot_specs);
  }
  if (shared.spot_spec) spec.SetSpotSpec(*shared.spot_spec);
  if (shared.assign_node_spec) spec.SetAssignNodeSpec(*shared.assign_node_spec);
  // Registry credentials are sent only when both user name and password are non-empty, as Base64
  // of "name:password". MaskedRequestText hides this Auth value when printing.
  if (!role.ImageRepoUserName.empty() && !role.ImageRepoPassword.empty()) {
    spec.SetImageConfig(sdk::ImageConfig().SetAuth(apicore::sign::Base64Encode(
        role.ImageRepoUserName + ":" + role.ImageRepoPassword)));
  }
  // The block is sent only when it would carry something: a MinAvailable of 0 or less plus an
  // empty QualityPolicy leaves it out. Inside it, each field is set only when it is meaningful.
  if (const auto& hn = role.HyperNodeSchedulingConfig;
      hn && (hn->MinAvailable > 0 || !hn->QualityPolicy.empty())) {
    sdk::HyperNodeSchedulingConfig out;
    if (hn->MinAvailable > 0) out.SetMinAvailable(hn->MinAvailable);
    if (!hn->QualityPolicy.empty()) out.SetQualityPolicy(hn->QualityPolicy);
    spec.SetHyperNodeSchedulingConfig(std::move(out));
  }
  return spec;
}

// There is always exactly one item, of type Role with key "0", the same key given as the env role
// key. With an empty role ARN the item has no roles, but injection is still enabled.
sdk::CredentialConfig CredentialBlock(const std::string& role_arn) {
  sdk::CredentialConfigItem item;
  item.SetType("Role").SetKey("0");
  if (!role_arn.empty()) {
    item.SetRoles({sdk::CredentialRole().SetRoleArn(role_arn).SetRoleType("service")});
  }
  sdk::CredentialConfig cc;
  cc.SetEnableCredentialInject(true).SetQuvaneEnvRoleKey("0").SetCredentialConfigItems(
      {std::move(item)});
  return cc;
}

Result<sdk::JobSettings> Settings(const util::CreateJobConfiguration& c) {
  sdk::JobSettings s;
  // Giving monitoring arguments is what switches error monitoring on; there is no separate flag.
  if (!c.SentrelArgs.empty()) {
    s.SetEnableErrorMonitoringInSentrel(true).SetErrorMonitoringArgs(c.SentrelArgs);
  }
  // Sanity-check arguments are sent only when the check is enabled; otherwise they are dropped.
  if (c.EnableSanityCheck) {
    s.SetEnableSanityCheck(true);
    if (!c.SanityCheckArgs.empty()) s.SetSanityCheckArgs(c.SanityCheckArgs);
  }
  s.SetCaller(c.Caller).SetPipelineId(c.PipelineId);
  if (!c.Driver.empty()) s.SetDriver(c.Driver);
  // A shell value that NormalizeShell refuses fails the whole build; an empty normalised shell
  // leaves the field unset.
  auto shell = util::NormalizeShell(c.Shell);
  if (!shell) return Fail(std::move(shell.error()));
  if (!shell->empty()) s.SetShell(*shell);
  if (!c.OversoldType.empty()) s.SetOversoldType(c.OversoldType);
  if (!c.Tags.empty()) s.SetTags({c.Tags.begin(), c.Tags.end()});
  // The reserved policy goes only with a positive number of reserved minutes.
  if (c.JobReservedMinutes > 0) {
    s.SetJobReservedMinutes(c.JobReservedMinutes);
    if (!c.JobReservedPolicy.empty()) s.SetJobReservedPolicy(c.JobReservedPolicy);
  }
  // Always sent, so false goes to the service explicitly.
  s.SetDisableKavoStockCheck(c.DisableKavoStockCheck);
  if (c.EnableCpuAffinity) s.SetEnableCPUAffinity(true);
  if (!c.AdvancedSettings.empty()) {
    apicore::model::types::DynamicMap advanced;
    // Each value is wrapped as a JSON value under its own key.
    for (const auto& [key, value] : c.AdvancedSettings) {
      advanced.emplace(key, apicore::json::Value(value));
    }
    s.SetAdvancedSettings(std::move(advanced));
  }
  if (!c.SkipCreateServiceRoles.empty()) {
    s.SetSkipCreateServiceRoles(c.SkipCreateServiceRoles);
  }
  // A Dravix configuration is dropped for any other job type, even when one is given.
  if (c.Type == "DravixJob" && c.DravixConfig) s.SetDravixConfig(*c.DravixConfig);
  return s;
}

std::string Text(const std::optional<std::string>& v) { return v.value_or(""); }

}  // namespace

// The exit code is checked first, so a bad value fails before anything is parsed or printed. Every
// later failure returns its own error, and no partial request is returned.
Result<sdk::CreateJobRequest> BuildCreateJobRequest(
    const util::CreateJobConfiguration& c) {
  // It becomes the process status: anything outside 0-255 would wrap
  // (256 would report a stopped job as a success).
  if (c.ExitCodeOnStopped < 0 || c.ExitCodeOnStopped > 255) {
    return Fail("invalid value " + std::to_string(c.ExitCodeOnStopped) +
                    " of exit_code_on_stopped: must be between 0 and 255",
                ErrorKind::kValidation);
  }
  sdk::CreateJobRequest req;
  req.SetDisplayName(c.DisplayName);
  if (!c.Description.empty()) req.SetDescription(c.Description);
  req.SetWorkspaceId(c.WorkspaceId)
      .SetResourceId(c.ResourceId)
      .SetPriority(c.Priority)
      .SetJobType(c.Type)
      .SetSuccessPolicy(c.SuccessPolicy)
      .SetJobMaxRunningTimeMinutes(c.JobMaxRunningTimeMinutes);
  if (!c.Accessibility.empty()) req.SetAccessibility(c.Accessibility);
  // The VPC block goes only with a security group. A VPC ID without one draws a warning, and
  // neither is sent.
  if (!c.VpcId.empty() && !c.SecurityGroupId.empty()) {
    req.SetUserVpc(UserVpc(c));
  } else if (!c.VpcId.empty()) {
    // Job files refuse this; from flags it would go unnoticed.
    util::WARN("--vpc_id " + c.VpcId +
               " is not sent: a virtual network needs --security_group_id too");
  }

  SharedRoleSettings shared;
  // Elastic specs are parsed before the spot spec, so when both are malformed the error is the
  // elastic one.
  auto elastic = util::ParseElasticSpotSpecs(c.ElasticSpotSpecs);
  if (!elastic) return Fail(std::move(elastic.error()));
  shared.elastic_spot_specs = std::move(*elastic);
  auto spot = util::ParseSpotSpec(c.SpotSpec);
  if (!spot) return Fail(std::move(spot.error()));
  shared.spot_spec = std::move(*spot);
  // Either list alone enables node assignment; both lists are then sent, one of them possibly
  // empty.
  if (!c.NodeNames.empty() || !c.AntiAffinityNodeNames.empty()) {
    shared.assign_node_spec = sdk::AssignNodeSpec()
                                  .SetEnableAssignNode(true)
                                  .SetNodeNames(c.NodeNames)
                                  .SetAntiAffinityNodeNames(c.AntiAffinityNodeNames);
  }
  std::vector<sdk::JobSpec> roles;
  roles.reserve(c.JobSpecs.size());
  // Roles keep the configuration's order.
  for (const util::JobSpec& role : c.JobSpecs) roles.push_back(RequestRole(role, shared));
  req.SetJobSpecs(std::move(roles));
  req.SetUserCommand(c.UserCommand);

  std::vector<sdk::CreateJobRequestDataSources> sources;
  // Plain data sources come before URI sources, each in configuration order; the first one that
  // fails to parse ends the build.
  sources.reserve(c.DataSources.size() + c.DataSourceUris.size());
  for (const std::string& item : c.DataSources) {
    auto ds = parseDataSource(item);
    if (!ds) return Fail(std::move(ds.error()));
    sources.push_back(std::move(*ds));
  }
  for (const std::string& item : c.DataSourceUris) {
    auto ds = parseDataSourceUri(item);
    if (!ds) return Fail(std::move(ds.error()));
    sources.push_back(std::move(*ds));
  }
  req.SetDataSources(std::move(sources));

  // A credential block is added for a role ARN alone, or for EnableCredential alone with no roles.
  if (!c.RoleArn.empty() || c.EnableCredential) {
    req.SetCredentialConfig(CredentialBlock(c.RoleArn));
  }
  req.SetCodeSource(sdk::CreateJobRequestCodeSource()
                        .SetCodeSourceId(c.CodeSource.CodeSourceId)
                        .SetBranch(c.CodeSource.Branch)
                        .SetCommit(c.CodeSource.Commit));
  req.SetThirdpartyLibs(c.ThirdpartyLibs)
      .SetThirdpartyLibDir(c.ThirdpartyLibDir)
      .SetEnvs({c.Envs.begin(), c.Envs.end()});

  // Settings come last, so a refused shell value still discards the request built so far.
  auto settings = Settings(c);
  if (!settings) return Fail(std::move(settings.error()));
  req.SetSettings(std::move(*settings));
  return req;
}

// Only secrets that are present are replaced with kAuthMask; absent ones stay absent rather than
// showing up masked.
std::string MaskedRequestText(const sdk::CreateJobRequest& request) {
  sdk::CreateJobRequest shown = request;
  auto mask = [](std::optional<std::string>& secret) {
    if (secret) secret = std::string(kAuthMask);
  };
  if (shown.JobSpecs) {
    for (sdk::JobSpec& role : *shown.JobSpecs) {
      if (role.ImageConfig) {
        mask(role.ImageConfig->Auth);
        mask(role.ImageConfig->Password);
      }
    }
  }
  if (shown.CredentialConfig && shown.CredentialConfig->CredentialConfigItems) {
    for (sdk::CredentialConfigItem& item : *shown.CredentialConfig->CredentialConfigItems) {
      if (!item.Roles) continue;
      for (sdk::CredentialRole& role : *item.Roles) {
        if (role.AssumeUserInfo) mask(role.AssumeUserInfo->SecurityToken);
      }
    }
  }
  return apicore::model::ToTextOmittingEmpty(shown);
}

// The masked request is printed and flushed before the call, so the user sees it even when the
// call fails or blocks.
Result<sdk::CreateJobResponse> CreateJobImpl(ClientWrapper& client,
                                             const manager::CommandManager& mgr,
                                             const util::CreateJobConfiguration& config,
                                             const util::RootConfiguration& root) {
  auto request = BuildCreateJobRequest(config);
  if (!request) return Fail(std::move(request.error()));
  util::Out() << MaskedRequestText(*request) << "\n";
  util::Out().flush();
  return client.CreateJobWithOptions(*request, CallHeaders(mgr, root), CallRuntime(mgr));
}

// The comparison ignores case, so "succeeded" and "STOPPED" count as final too.
bool isJobTerminated(std::string_view status) {
  return EqualFold(status, "Succeeded") || EqualFold(status, "Failed") ||
         EqualFold(status, "Stopped");
}

Result<int> waitForJobTerminated(const std::string& job_id, ClientWrapper& client,
                                 const manager::CommandManager& mgr,
                                 const util::RootConfiguration& root,
                                 int32_t exit_code_on_stopped) {
  // Polls every kJobPollSeconds and tolerates up to kJobPollRetries failed status queries.
  WaitPacing pacing;
  pacing.interval = std::chrono::seconds(kJobPollSeconds);
  pacing.failure_budget = kJobPollRetries;
  // Each status seen while waiting is logged through the callback.
  auto end = WaitForFinalStatus(job_id, JobStatusQuery(client, mgr, root, job_id), pacing,
                                [&job_id](const std::string& status) {
                                  util::Logging("Job [" + job_id + "] is [" + status + "]");
                                });
  if (!end) return Fail(std::move(end.error()));
  util::Logging("Job [" + job_id + "] is in [" + *end->final_status + "] status");
  // FinalStatusExitCode turns the final status into the result, given the configured code for a
  // stopped job.
  return FinalStatusExitCode(*end->final_status, exit_code_on_stopped);
}

// A dry run: the same request is built, checked and printed, but no client is made and nothing is
// sent.
Result<int> ShowCreateJobRequest(const util::CreateJobConfiguration& config) {
  auto request = BuildCreateJobRequest(config);
  if (!request) return Fail(std::move(request.error()));
  util::Out() << MaskedRequestText(*request) << "\n";
  util::Out().flush();
  return 0;
}

Result<int> CreateJob(const manager::CommandManager& mgr,
                      const util::RootConfiguration& root,
                      const util::CreateJobConfiguration& config) {
  // root is captured by reference, which is safe only because the factory runs inside this call.
  return CreateJob(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<int> CreateJob(const manager::CommandManager& mgr, const ClientFactory& factory,
                      const util::RootConfiguration& root,
                      const util::CreateJobConfiguration& config) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  Client wrapped{std::move(*client)};

  auto resp = CreateJobImpl(*wrapped.Wrapper, mgr, config, root);
  if (!resp) return Fail(std::move(resp.error()));
  // A missing body is treated as an empty one, so the table below still prints with blank cells.
  const sdk::CreateJobResponseBody body =
      std::move(resp->Body).value_or(sdk::CreateJobResponseBody{});
  const std::string job_id = Text(body.JobId);
  // The table prints before the job-ID check, so the request ID is shown even when the job ID is
  // missing.
  util::PrintPretty({{job_id, Text(body.RequestId)}}, {"JobId", "RequestId"});
  // With no job ID there is nothing to wait for; the error carries the request ID.
  if (job_id.empty()) {
    return Fail("the service answered without a job ID (request id: " +
                Text(body.RequestId) + "); check the job list before submitting again");
  }
  // Without Interactive the command ends with 0 right after submission.
  if (!config.Interactive) return 0;
  return waitForJobTerminated(job_id, *wrapped.Wrapper, mgr, root,
                              config.ExitCodeOnStopped);
}

}  // namespace oxt::wrapper
