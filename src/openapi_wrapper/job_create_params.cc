/*
 * Turns the `oxt create job` options into a create-job request and runs the command. CreateJobV2
 * gets a client from the factory and applies the parameters file over the options. When node names
 * are given, it lists the cluster's nodes once and resolves the option through MatchNodeNames,
 * whose NodePattern wraps a PCRE2 expression with a per-name backtracking limit.
 * BuildCreateJobV2Request assembles the top-level fields, one JobSpec per role with a positive
 * count, the data sources and the settings block; the request is then printed for a dry run or
 * sent. After creation the row of job and request IDs is printed, with the console address when
 * the edition asks for it, and an interactive job is followed to its end.
 */
#include "openapi_wrapper/job_create_params.h"

// PCRE2 requires the code unit width before its header is included; 8 selects the byte-oriented
// API used below, with PCRE2_SPTR over char data.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <utility>

#include "base/file.h"
#include "openapi_wrapper/console_host.h"
#include "openapi_wrapper/data_source_items.h"
#include "openapi_wrapper/job_create.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "util/console/console.h"
#include "util/job/spot_spec.h"
#include "util/job/text.h"

namespace oxt::wrapper {
namespace {

using util::detail::Join;
using util::detail::Split;
using util::detail::TrimSpace;

// Deleters so that each unique_ptr frees its PCRE2 object with the matching free function, both
// when a NodePattern is destroyed and when Compile returns early.
struct CodeFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* m) const { pcre2_match_context_free(m); }
};

// Backtracking steps one node name may cost. Names are short, so a sane
// expression needs far fewer; a runaway one fails fast instead of holding
// the command for seconds on each of thousands of nodes.
constexpr uint32_t kNodeMatchLimit = 1000000;

// The option as one expression over whole node names. The value is wrapped
// in a group so that an alternation such as "node-1|node-2" is anchored as
// a whole, not only in its first and last alternatives.
class NodePattern {
 public:
  // Builds "^(?:value)$", so "node-1|node-2" becomes "^(?:node-1|node-2)$" and node-10 or xnode-2
  // cannot match. PCRE2_DOLLAR_ENDONLY keeps $ from matching before a trailing newline, so a name
  // must end exactly where the expression does. PCRE2_NEVER_BACKSLASH_C rejects \C in the value.
  static Result<NodePattern> Compile(std::string_view value) {
    const std::string pattern = "^(?:" + std::string(value) + ")$";
    int code = 0;
    PCRE2_SIZE offset = 0;
    NodePattern p;
    p.code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                pattern.size(),
                                PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C, &code,
                                &offset, nullptr));
    // On a compile failure `code` holds the PCRE2 error number, which Message turns into text; the
    // error offset is not reported.
    if (!p.code_) {
      return Fail("invalid node names expression \"" + std::string(value) +
                      "\": " + Message(code),
                  ErrorKind::kValidation);
    }
    // Match data is sized from the pattern's capture count, and the match context carries the
    // backtracking limit. Both are allocated once and reused by every Matches call.
    p.match_data_.reset(pcre2_match_data_create_from_pattern(p.code_.get(), nullptr));
    p.context_.reset(pcre2_match_context_create(nullptr));
    if (!p.match_data_ || !p.context_) return Fail("out of memory matching node names");
    // The limit reaches the engine only through the context passed to pcre2_match; without it the
    // library's default limit would apply.
    pcre2_set_match_limit(p.context_.get(), kNodeMatchLimit);
    return p;
  }

  // Whether `name` matches as a whole. An engine failure (such as its
  // backtracking limit) is an error rather than "no match".
  Result<bool> Matches(std::string_view name) const {
    // Start offset 0 and no options: the anchors come from the compiled pattern. A non-negative rc
    // is a match, since 0 only means the ovector was too small.
    const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(name.data()),
                               name.size(), 0, 0, match_data_.get(), context_.get());
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    return Fail("matching node name \"" + std::string(name) +
                    "\" against the node names expression failed: " + Message(rc),
                ErrorKind::kValidation);
  }

 private:
  // pcre2_get_error_message writes the text for a compile or match code into buf and returns its
  // length. It returns a negative value for an unknown code or a buffer that is too small, and
  // then the bare number is shown instead.
  static std::string Message(int code) {
    PCRE2_UCHAR buf[256];
    const int n = pcre2_get_error_message(code, buf, sizeof buf);
    if (n < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  }

  // Owned PCRE2 objects. These unique_ptr members make NodePattern move-only, which is how Compile
  // hands `p` back inside its Result.
  std::unique_ptr<pcre2_code, CodeFree> code_;
  std::unique_ptr<pcre2_match_data, MatchDataFree> match_data_;
  std::unique_ptr<pcre2_match_context, MatchContextFree> context_;
};

// One JobSpec for `role`, reading that role's fields from `o` through the member pointers in
// util::ParamsRole. Memory and shared memory go through util::normalizeMemory: the tests show "16"
// becoming "16Gi" and " 500Mi " becoming "500Mi". Image, CPU, GPU and GPU type are sent as given.
// Every role gets the same node assignment, enabled when the option was set and carrying the
// resolved names.
sdk::JobSpec RequestRole(const util::CreateJobParamsConfiguration& o,
                         const util::ParamsRole& role, bool assign_nodes,
                         const std::string& node_names) {
  sdk::JobSpec spec;
  spec.SetType(std::string(role.type))
      .SetImage(o.*role.image)
      .SetPodCount(o.*role.count)
      .SetResourceConfig(sdk::ResourceConfig()
                             .SetCPU(o.*role.cpu)
                             .SetGPU(o.*role.gpu)
                             .SetMemory(util::normalizeMemory(o.*role.memory))
                             .SetSharedMemory(util::normalizeMemory(o.*role.shared_memory))
                             .SetGPUType(o.*role.gpu_type))
      .SetAssignNodeSpec(
          sdk::AssignNodeSpec().SetEnableAssignNode(assign_nodes).SetNodeNames(node_names));
  return spec;
}

// Compared case-sensitively: for any other kind, such as MPIJob or "tfjob", SkipCreateServiceRoles
// is not sent.
bool KindTakesSkippedServiceRoles(const std::string& kind) {
  return kind == "TFJob" || kind == "PyTorchJob" || kind == "XGBoostJob";
}

// Optional fields are set only when enabled or non-empty. The distributed-assignment, caller,
// pipeline, preemption and scheduling fields are always set, even when empty or false. Fails only
// when the shell cannot be normalised.
Result<sdk::JobSettings> Settings(const util::CreateJobParamsConfiguration& o) {
  sdk::JobSettings s;
  // Monitoring arguments are sent with the switch even when they are empty.
  if (o.SentrelEnable) {
    s.SetEnableErrorMonitoringInSentrel(true).SetErrorMonitoringArgs(o.SentrelArgs);
  }
  // Sanity-check arguments are sent only when non-empty; the switch alone is enough.
  if (o.EnableSanityCheck) {
    s.SetEnableSanityCheck(true);
    if (!o.SanityCheckArgs.empty()) s.SetSanityCheckArgs(o.SanityCheckArgs);
  }
  s.SetEnableDistributedTaskAssigment(o.IsSpreadMode)
      .SetCaller(o.Caller)
      .SetPipelineId(o.PipelineId);
  if (!o.Driver.empty()) s.SetDriver(o.Driver);
  if (!o.Shell.empty()) {
    // The tests show "BASH" becoming "/bin/bash", "default" becoming an empty shell, and "zsh"
    // failing.
    auto shell = util::NormalizeShell(o.Shell);
    if (!shell) return Fail(std::move(shell.error()));
    s.SetShell(*shell);
  }
  // ProjectCode becomes the only tag.
  if (!o.ProjectCode.empty()) s.SetTags({{"ProjectCode", o.ProjectCode}});
  if (!o.QueueId.empty()) s.SetQueueId(o.QueueId);
  s.SetEnablePreemptibleJob(o.EnablePreemptibleJob)
      .SetSchedulingStrategy(o.SchedulingStrategy)
      .SetEnablePriorityPreemption(o.EnablePriorityPreemption);
  if (!o.AdvancedSettings.empty()) {
    // Each advanced setting is sent as a JSON string value; the text is not parsed.
    apicore::model::types::DynamicMap advanced;
    for (const auto& [key, value] : o.AdvancedSettings) {
      advanced.emplace(key, apicore::json::Value(value));
    }
    s.SetAdvancedSettings(std::move(advanced));
  }
  if (KindTakesSkippedServiceRoles(o.Kind) && !o.SkipCreateServiceRoles.empty()) {
    s.SetSkipCreateServiceRoles(o.SkipCreateServiceRoles);
  }
  return s;
}

// An absent optional string becomes empty; CreateJobV2 relies on this when it checks for a missing
// job ID.
std::string Text(const std::optional<std::string>& v) { return v.value_or(""); }

// The node names the roles are assigned to: the option matched against the
// cluster's nodes.
Result<std::string> ResolveNodeNames(ClientWrapper& client,
                                     const manager::CommandManager& mgr,
                                     const util::RootConfiguration& root,
                                     const std::string& node_names) {
  // Only the first page, of kNodeListPageSize nodes, is fetched, and the match runs over that page
  // alone.
  auto listing = client.ListClusterNodeInfosWithOptions(
      sdk::ListClusterNodesRequest().SetPageSize(kNodeListPageSize).SetCurrentPage(1),
      CallHeaders(mgr, root), CallRuntime(mgr));
  if (!listing) return Fail(std::move(listing.error()));
  std::vector<std::string> listed;
  // Each level of the answer is optional. A missing body or item list leaves `listed` empty, which
  // makes MatchNodeNames pass the value through unchanged; a node without a name contributes an
  // empty string.
  if (listing->Body && listing->Body->ClusterNodeInfos &&
      listing->Body->ClusterNodeInfos->Items) {
    for (const sdk::ClusterNodeInfo& node : *listing->Body->ClusterNodeInfos->Items) {
      listed.push_back(Text(node.NodeName));
    }
  }
  return MatchNodeNames(listed, node_names);
}

}  // namespace

Result<std::string> MatchNodeNames(const std::vector<std::string>& listed,
                                   std::string_view node_names) {
  const std::string trimmed(TrimSpace(node_names));
  // The expression is compiled before the empty-listing check, so a bad expression fails even when
  // no nodes are listed.
  auto pattern = NodePattern::Compile(trimmed);
  if (!pattern) return Fail(std::move(pattern.error()));
  // With nothing to check against, the trimmed value is sent unchanged: " a, b " gives "a, b".
  if (listed.empty()) return trimmed;

  std::vector<std::string> matched;
  // Listing order decides the output order here. One engine failure aborts the whole match instead
  // of counting as a miss.
  for (const std::string& name : listed) {
    auto m = pattern->Matches(name);
    if (!m) return Fail(std::move(m.error()));
    if (*m) matched.push_back(name);
  }
  if (!matched.empty()) return Join(matched, ",");

  // Fallback to a comma list. "node-b, node-a" matches no whole name as an expression, so each
  // piece is trimmed and kept if it is listed, in the order written, giving "node-b,node-a". Empty
  // pieces and unlisted names are dropped.
  std::vector<std::string> kept;
  for (const std::string& piece : Split(trimmed, ',')) {
    const std::string name(TrimSpace(piece));
    for (const std::string& node : listed) {
      if (node == name) {
        kept.push_back(name);
        break;
      }
    }
  }
  if (kept.empty()) {
    return Fail("none of the nodes you specify belong to the current workspace, "
                "node names: [" + trimmed + "]",
                ErrorKind::kValidation);
  }
  return Join(kept, ",");
}

// Makes no service calls; only the debugger file is read. The caller must resolve node names
// first.
Result<sdk::CreateJobRequest> BuildCreateJobV2Request(
    const util::CreateJobParamsConfiguration& o, const std::string& node_names) {
  sdk::CreateJobRequest req;
  req.SetDisplayName(o.Name)
      .SetJobType(o.Kind)
      .SetWorkspaceId(o.WorkspaceId)
      .SetPriority(o.Priority)
      .SetUserCommand(o.UserCommand)
      .SetThirdpartyLibDir(o.ThirdpartyLibDir)
      .SetSuccessPolicy(o.SuccessPolicy)
      .SetJobMaxRunningTimeMinutes(o.JobMaxRunningTimeMinutes);
  if (!o.Description.empty()) req.SetDescription(o.Description);
  // ClusterId fills both the ClusterId and the ClusterIDOfJob field.
  if (!o.ClusterId.empty()) req.SetClusterId(o.ClusterId).SetClusterIDOfJob(o.ClusterId);
  if (!o.ResourceId.empty()) req.SetResourceId(o.ResourceId);

  // Assignment follows whether the option was given, not whether `node_names` is non-empty.
  const bool assign_nodes = !o.NodeNames.empty();
  std::vector<sdk::JobSpec> roles;
  // Role order follows util::ParamsRoles(); a count of zero or below sends no role.
  for (const util::ParamsRole& role : util::ParamsRoles()) {
    if (o.*role.count > 0) roles.push_back(RequestRole(o, role, assign_nodes, node_names));
  }
  req.SetJobSpecs(std::move(roles));

  // DataSources items come first, then DataSourceUris; the first item that fails to parse fails
  // the whole build.
  std::vector<sdk::CreateJobRequestDataSources> sources;
  for (const std::string& item : o.DataSources) {
    auto ds = parseDataSource(item);
    if (!ds) return Fail(std::move(ds.error()));
    sources.push_back(std::move(*ds));
  }
  for (const std::string& item : o.DataSourceUris) {
    auto ds = parseDataSourceUri(item);
    if (!ds) return Fail(std::move(ds.error()));
    sources.push_back(std::move(*ds));
  }
  req.SetDataSources(std::move(sources));
  req.SetThirdpartyLibs(o.ThirdpartyLibs);

  // The configuration is sent as the file's text; a read failure returns the error from
  // ReadWholeFile unchanged.
  if (!o.DebuggerConfigPath.empty()) {
    auto content = base::ReadWholeFile(o.DebuggerConfigPath);
    if (!content) return Fail(std::move(content.error()));
    req.SetDebuggerConfigContent(std::move(*content));
  }

  auto settings = Settings(o);
  if (!settings) return Fail(std::move(settings.error()));
  req.SetSettings(std::move(*settings));
  return req;
}

std::string JobConsoleUrl(std::string_view primary_domain, std::string_view job_id) {
  return "http://" + ConsoleHost(primary_domain) + "/index#/job/detail?jobId=" +
         std::string(job_id);
}

Result<int> CreateJobV2(const manager::CommandManager& mgr,
                        const util::RootConfiguration& root,
                        util::CreateJobParamsConfiguration& options, bool dry_run) {
  // The factory is NewClient(root); the lambda captures `root` by reference, which holds only for
  // the length of this call.
  return CreateJobV2(mgr, [&root] { return NewClient(root); }, root, options, dry_run);
}

Result<int> CreateJobV2(const manager::CommandManager& mgr, const ClientFactory& factory,
                        const util::RootConfiguration& root,
                        util::CreateJobParamsConfiguration& options, bool dry_run) {
  // The client is made before the parameters file is read, so a factory failure is reported first.
  auto made = factory();
  if (!made) return Fail(std::move(made.error()));
  // `wrapped` owns what the factory returned; `client` borrows from it and stays valid until the
  // function returns.
  Client wrapped{std::move(*made)};
  ClientWrapper& client = *wrapped.Wrapper;
  // The parameters file overwrites fields in `options`, hence the non-const reference. It must run
  // before NodeNames is checked and the request is built, since both read the updated options.
  if (auto r = util::ParseFromParamsFile(options); !r) return Fail(std::move(r.error()));

  std::string node_names;
  // The listing call happens only when node names are given, and it happens in a dry run too.
  if (!options.NodeNames.empty()) {
    auto resolved = ResolveNodeNames(client, mgr, root, options.NodeNames);
    if (!resolved) return Fail(std::move(resolved.error()));
    node_names = std::move(*resolved);
  }
  auto request = BuildCreateJobV2Request(options, node_names);
  if (!request) return Fail(std::move(request.error()));
  // Dry run: the masked request is printed and the function stops before the create call.
  if (dry_run) {
    util::Out() << MaskedRequestText(*request) << "\n";
    util::Out().flush();
    return 0;
  }

  auto created =
      client.CreateJobWithOptions(*request, CallHeaders(mgr, root), CallRuntime(mgr));
  if (!created) return Fail(std::move(created.error()));
  // A response without a body counts as an empty one, so the job ID check below handles it.
  const sdk::CreateJobResponseBody body =
      created->Body.value_or(sdk::CreateJobResponseBody{});
  const std::string job_id = Text(body.JobId);
  util::Row row = {job_id, Text(body.RequestId)};

  // The address lookup is skipped when no job ID came back.
  if (mgr.GetConfig().EnablePrintJobUrl && !job_id.empty()) {
    auto configs = client.GetConfigsWithOptions(CallHeaders(mgr, root), CallRuntime(mgr));
    if (!configs) {
      // The job exists: show what identifies it before failing, so that it
      // is not submitted a second time.
      util::PrintPretty({row}, {"JobId", "RequestId"});
      util::WARN("Job [" + job_id + "] was created, but its address is unavailable");
      return Fail(std::move(configs.error()));
    }
    const auto& envs = configs->Body ? configs->Body->Envs : std::nullopt;
    // Without a primary domain the JobUrl header is still printed, but the row keeps two cells and
    // that column stays empty.
    if (envs && envs->PrimaryDomain && !envs->PrimaryDomain->empty()) {
      row.push_back(JobConsoleUrl(*envs->PrimaryDomain, job_id));
    }
    util::PrintPretty({row}, {"JobId", "RequestId", "JobUrl"});
  } else {
    util::PrintPretty({row}, {"JobId", "RequestId"});
  }
  // The table is printed before this check, so the request ID is shown even when the job ID is
  // missing.
  if (job_id.empty()) {
    return Fail("the service answered without a job ID (request id: " +
                Text(body.RequestId) + "); check the job list before submitting again");
  }
  if (!options.Interactive) return 0;
  // The exit status follows the final status: 1 for Failed, and 0 for Stopped and for Succeeded.
  return waitForJobTerminated(job_id, client, mgr, root, /*exit_code_on_stopped=*/0);
}

}  // namespace oxt::wrapper
