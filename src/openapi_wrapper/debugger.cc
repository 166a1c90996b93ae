/*
 * Carries each debugger command from its options to one service call and back to text. Every
 * public operation comes in a form over the root configuration, which builds its factory from
 * NewClient and calls the form taking a ClientFactory. That second form checks required options,
 * gets a fresh client through WithClient, sends the request with CallHeaders and CallRuntime, and
 * formats the answer. The five getters return DataText in the chosen output form or a table, and
 * print a service error before returning it. Create, delete and stop print their own results and
 * return service errors without printing them.
 */
#include "openapi_wrapper/debugger.h"

#include <optional>
#include <utility>
#include <vector>

#include "apicore/json/value.h"
#include "base/file.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "util/console/console.h"
#include "util/console/data_output.h"

namespace oxt::wrapper {
namespace {

std::string Cell(const std::optional<std::string>& v) {
  return v ? *v : std::string(util::kAbsentValue);
}

// A service error as the getters show it before returning it.
std::unexpected<Error> Shown(Error err) {
  // Prints first, then wraps the same error as the failure, so the caller still gets the service
  // details such as the SDK message.
  util::Messages() << "error: " << err.text << "\n";
  return Fail(std::move(err));
}

// `flag` names the option in the message, e.g. "job_id can not be empty", and the error is a
// validation error, raised before any client exists.
Result<void> RequireId(const std::string& id, std::string_view flag) {
  if (id.empty()) {
    return Fail(std::string(flag) + " can not be empty", ErrorKind::kValidation);
  }
  return {};
}

// Runs `call` on a fresh client from `factory`.
template <class Call>
auto WithClient(const ClientFactory& factory, Call&& call)
    -> decltype(call(std::declval<ClientWrapper&>())) {
  // The factory may fail, for example when a client cannot be built. That error is passed on and
  // `call` never runs.
  auto made = factory();
  if (!made) return Fail(std::move(made.error()));
  // The new client is held only for the length of `call`, so no client is reused across
  // operations.
  Client wrapped{std::move(*made)};
  return call(*wrapped.Wrapper);
}

// The lambda keeps a reference to `root`, so the factory is only usable while `root` lives. Here
// it is always consumed within the same call.
ClientFactory Production(const util::RootConfiguration& root) {
  return [&root] { return NewClient(root); };
}

std::string ConfigRows(const std::optional<std::vector<sdk::DebuggerConfig>>& configs) {
  // With no list, or an empty list, the result is an empty text with no heading at all, unlike
  // GetDebuggerResult, which keeps its heading.
  if (!configs || configs->empty()) return "";
  std::vector<util::Row> rows;
  for (const sdk::DebuggerConfig& c : *configs) {
    rows.push_back({Cell(c.DebuggerConfigId), Cell(c.DisplayName), Cell(c.Description)});
  }
  return util::GetPrettyString(rows, {"DebuggerConfigId", "DisplayName", "Description"});
}

std::string CompactJson(const apicore::model::types::DynamicMap& map) {
  apicore::json::Object o;
  for (const auto& [key, value] : map) o.Set(key, value);
  return apicore::json::Write(apicore::json::Value(std::move(o)), {.sort_keys = true});
}

}  // namespace

Result<std::string> ListDebuggerConfigTemplates(const manager::CommandManager& mgr,
                                                const util::RootConfiguration& root,
                                                const ListDebuggerConfigConfiguration& opts) {
  return ListDebuggerConfigTemplates(mgr, Production(root), root, opts);
}

Result<std::string> ListDebuggerConfigTemplates(const manager::CommandManager& mgr,
                                                const ClientFactory& factory,
                                                const util::RootConfiguration& root,
                                                const ListDebuggerConfigConfiguration& opts) {
  // The lambda captures by reference; it runs inside WithClient before this function returns, so
  // `opts`, `mgr` and `root` are still alive.
  return WithClient(factory, [&](ClientWrapper& client) -> Result<std::string> {
    auto resp = client.ListDebuggerConfigTemplatesWithOptions(
        sdk::ListDebuggerConfigTemplatesRequest().SetDisplayName(opts.Name),
        CallHeaders(mgr, root), CallRuntime(mgr));
    // Service errors are printed by Shown before being returned, which every getter here does.
    if (!resp) return Shown(std::move(resp.error()));
    // Any output form other than a table goes to DataText. A missing body is handed over as
    // nullopt instead of being dereferenced.
    if (root.Output != util::OutputForm::kTable) return util::DataText(resp->Body ? resp->Body->DebuggerConfigTemplates : std::nullopt, root.Output);
    // In table form a missing body gives an empty text, which is also what ConfigRows gives for a
    // missing or empty list.
    if (!resp->Body) return std::string();
    return ConfigRows(resp->Body->DebuggerConfigTemplates);
  });
}

Result<std::string> ListDebuggerConfigs(const manager::CommandManager& mgr,
                                        const util::RootConfiguration& root,
                                        const ListDebuggerConfigConfiguration& opts) {
  return ListDebuggerConfigs(mgr, Production(root), root, opts);
}

Result<std::string> ListDebuggerConfigs(const manager::CommandManager& mgr,
                                        const ClientFactory& factory,
                                        const util::RootConfiguration& root,
                                        const ListDebuggerConfigConfiguration& opts) {
  return WithClient(factory, [&](ClientWrapper& client) -> Result<std::string> {
    auto resp = client.ListDebuggerConfigsWithOptions(
        sdk::ListDebuggerConfigsRequest().SetDisplayName(opts.Name), CallHeaders(mgr, root),
        CallRuntime(mgr));
    if (!resp) return Shown(std::move(resp.error()));
    if (root.Output != util::OutputForm::kTable) return util::DataText(resp->Body ? resp->Body->DebuggerConfigs : std::nullopt, root.Output);
    if (!resp->Body) return std::string();
    return ConfigRows(resp->Body->DebuggerConfigs);
  });
}

Result<std::string> GetDebuggerConfig(const manager::CommandManager& mgr,
                                      const util::RootConfiguration& root,
                                      const GetDebuggerConfigConfiguration& opts) {
  return GetDebuggerConfig(mgr, Production(root), root, opts);
}

Result<std::string> GetDebuggerConfig(const manager::CommandManager& mgr,
                                      const ClientFactory& factory,
                                      const util::RootConfiguration& root,
                                      const GetDebuggerConfigConfiguration& opts) {
  // The ID check comes first, so an empty ID fails without building a client or sending anything.
  if (auto r = RequireId(opts.DebuggerConfigId, "debugger_config_id"); !r) {
    return Fail(std::move(r.error()));
  }
  return WithClient(factory, [&](ClientWrapper& client) -> Result<std::string> {
    auto resp = client.GetDebuggerConfigWithOptions(opts.DebuggerConfigId,
                                                    CallHeaders(mgr, root), CallRuntime(mgr));
    if (!resp) return Shown(std::move(resp.error()));
    // The whole optional body goes to DataText, so the structured output contains every field, not
    // just the four table columns.
    if (root.Output != util::OutputForm::kTable) return util::DataText(resp->Body, root.Output);
    if (!resp->Body) return std::string();
    // The table has exactly one row; absent fields show through Cell.
    const auto& b = *resp->Body;
    return util::GetPrettyString(
        {{Cell(b.DebuggerConfigId), Cell(b.DisplayName), Cell(b.Description),
          Cell(b.Content)}},
        {"DebuggerConfigId", "DisplayName", "Description", "Content"});
  });
}

Result<std::string> GetJobDebuggerConfig(const manager::CommandManager& mgr,
                                         const util::RootConfiguration& root,
                                         const GetJobDebuggerConfigConfiguration& opts) {
  return GetJobDebuggerConfig(mgr, Production(root), root, opts);
}

Result<std::string> GetJobDebuggerConfig(const manager::CommandManager& mgr,
                                         const ClientFactory& factory,
                                         const util::RootConfiguration& root,
                                         const GetJobDebuggerConfigConfiguration& opts) {
  if (auto r = RequireId(opts.JobId, "job_id"); !r) return Fail(std::move(r.error()));
  return WithClient(factory, [&](ClientWrapper& client) -> Result<std::string> {
    auto resp = client.GetJobDebuggerConfigWithOptions(opts.JobId, CallHeaders(mgr, root),
                                                       CallRuntime(mgr));
    if (!resp) return Shown(std::move(resp.error()));
    if (root.Output != util::OutputForm::kTable) return util::DataText(resp->Body, root.Output);
    if (!resp->Body) return std::string();
    const auto& b = *resp->Body;
    return util::GetPrettyString(
        {{Cell(b.DebuggerConfigId), Cell(b.JobId), Cell(b.GmtCreateTime),
          Cell(b.DebuggerConfigContent)}},
        {"DebuggerConfigId", "JobId", "GmtCreateTime", "DebuggerConfigContent"});
  });
}

Result<std::string> GetDebuggerResult(const manager::CommandManager& mgr,
                                      const util::RootConfiguration& root,
                                      const GetJobDebuggerResultConfiguration& opts) {
  return GetDebuggerResult(mgr, Production(root), root, opts);
}

Result<std::string> GetDebuggerResult(const manager::CommandManager& mgr,
                                      const ClientFactory& factory,
                                      const util::RootConfiguration& root,
                                      const GetJobDebuggerResultConfiguration& opts) {
  // Same ID check as the other job getters; the job ID is passed as the request's path part.
  if (auto r = RequireId(opts.JobId, "job_id"); !r) return Fail(std::move(r.error()));
  return WithClient(factory, [&](ClientWrapper& client) -> Result<std::string> {
    auto resp = client.GetDebuggerResultWithOptions(opts.JobId, CallHeaders(mgr, root),
                                                    CallRuntime(mgr));
    if (!resp) return Shown(std::move(resp.error()));
    if (root.Output != util::OutputForm::kTable) return util::DataText(resp->Body, root.Output);
    if (!resp->Body) return std::string();
    const auto& b = *resp->Body;
    std::vector<util::Row> rows;
    // The row needs both maps, since each is rendered by CompactJson. With either one absent, the
    // table keeps its heading and has no rows.
    if (b.DebuggerJobStatus && b.DebuggerJobIssues) {
      rows.push_back({Cell(b.JobId), Cell(b.JobDisplayName), CompactJson(*b.DebuggerJobStatus),
                      Cell(b.DebuggerReportURL), CompactJson(*b.DebuggerJobIssues)});
    }
    return util::GetPrettyString(rows, {"JobId", "JobDisplayName", "DebuggerJobStatus",
                                        "DebuggerReportURL", "DebuggerJobIssues"});
  });
}

Result<void> CreateDebuggerConfig(const manager::CommandManager& mgr,
                                  const util::RootConfiguration& root,
                                  const CreateDebuggerConfigConfiguration& opts) {
  return CreateDebuggerConfig(mgr, Production(root), root, opts);
}

Result<void> CreateDebuggerConfig(const manager::CommandManager& mgr,
                                  const ClientFactory& factory,
                                  const util::RootConfiguration& root,
                                  const CreateDebuggerConfigConfiguration& opts) {
  // The path is checked first, then the file is read, both before any client is made. A missing
  // file fails with the error from ReadWholeFile and sends nothing.
  if (opts.DebuggerConfigPath.empty()) {
    return Fail("debugger config path can not be empty", ErrorKind::kValidation);
  }
  // The file's text is sent unchanged as Content, trailing newline included.
  auto content = base::ReadWholeFile(opts.DebuggerConfigPath);
  if (!content) return Fail(std::move(content.error()));
  return WithClient(factory, [&](ClientWrapper& client) -> Result<void> {
    auto resp = client.CreateDebuggerConfigWithOptions(sdk::CreateDebuggerConfigRequest()
                                                           .SetDisplayName(opts.DisplayName)
                                                           .SetDescription(opts.Description)
                                                           .SetContent(*content),
                                                       CallHeaders(mgr, root),
                                                       CallRuntime(mgr));
    // Unlike the getters, a service error is returned without being printed here.
    if (!resp) return Fail(std::move(resp.error()));
    std::vector<util::Row> rows;
    if (resp->Body) {
      rows.push_back({Cell(resp->Body->DebuggerConfigId), Cell(resp->Body->RequestId)});
    }
    // The table is printed, not returned. Its heading is printed even when the answer has no body
    // and the table has no rows.
    util::PrintPretty(rows, {"DebuggerConfigId", "RequestId"});
    return {};
  });
}

Result<void> DeleteDebuggerConfig(const manager::CommandManager& mgr,
                                  const util::RootConfiguration& root,
                                  const DeleteDebuggerConfigConfiguration& opts) {
  return DeleteDebuggerConfig(mgr, Production(root), root, opts);
}

Result<void> DeleteDebuggerConfig(const manager::CommandManager& mgr,
                                  const ClientFactory& factory,
                                  const util::RootConfiguration& root,
                                  const DeleteDebuggerConfigConfiguration& opts) {
  // Result<void> from RequireId is returned as it is.
  if (auto r = RequireId(opts.DebuggerConfigId, "debugger_config_id"); !r) return r;
  // Force skips the prompt. Otherwise the answer decides, and the prompt comes before any client
  // is built, so a declined request never builds one.
  if (!opts.CmdConfig.Force &&
      !util::AskForConfirmation("Are you sure to delete the debugger config [" +
                                opts.DebuggerConfigId + "] ?")) {
    // A declined confirmation counts as success: nothing is sent and nothing more is printed.
    return {};
  }
  return WithClient(factory, [&](ClientWrapper& client) -> Result<void> {
    auto resp = client.DeleteDebuggerConfigWithOptions(
        opts.DebuggerConfigId, CallHeaders(mgr, root), CallRuntime(mgr));
    if (!resp) return Fail(std::move(resp.error()));
    // Reported through util::Info only after the service accepted the call.
    util::Info("Debugger config " + opts.DebuggerConfigId + " deleted.");
    return {};
  });
}

Result<void> StopDebuggerJobs(const manager::CommandManager& mgr,
                              const util::RootConfiguration& root,
                              const StopDebuggerJobsConfiguration& opts) {
  return StopDebuggerJobs(mgr, Production(root), root, opts);
}

Result<void> StopDebuggerJobs(const manager::CommandManager& mgr, const ClientFactory& factory,
                              const util::RootConfiguration& root,
                              const StopDebuggerJobsConfiguration& opts) {
  if (auto r = RequireId(opts.JobId, "job_id"); !r) return r;
  // The same confirmation rule as delete: without Force, only a yes leads to the request.
  if (!opts.CmdConfig.Force &&
      !util::AskForConfirmation("Are you sure to stop job [" + opts.JobId +
                                "] debugger profiling?")) {
    return {};
  }
  return WithClient(factory, [&](ClientWrapper& client) -> Result<void> {
    auto resp = client.StopDebuggerJobsWithOptions(
        sdk::StopDebuggerJobsRequest().SetJobId(opts.JobId), CallHeaders(mgr, root),
        CallRuntime(mgr));
    if (!resp) return Fail(std::move(resp.error()));
    // The job ID travels in the request body here, while delete puts its ID in the path.
    util::Info("Stopping debugger job for job " + opts.JobId + ".");
    return {};
  });
}

}  // namespace oxt::wrapper
