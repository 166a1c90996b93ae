/*
 * Fetches a job's events, a pod's events or a pod's log lines with one request each and prints
 * them. Each public function first checks the required IDs, then gets a client from the factory,
 * builds the request with the count limit and the optional time bounds, and sends it with headers
 * and runtime options from the manager and the root configuration. Event responses go through the
 * generic data printer unless the output form is a table. In table form, and always for logs,
 * PrintLines prints a heading and the lines, or a warning. ValueText turns an absent response
 * value into the absent-value text for these headings and for other files' messages.
 */
#include "openapi_wrapper/job_events.h"

#include <vector>

#include "openapi_wrapper/required_id.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "util/console/console.h"
#include "util/console/data_output.h"

namespace oxt::wrapper {
namespace {

// The time window and count limit every request of this file shares: the
// bounds only when given.
template <class Req>
void SetWindow(Req& req, const std::string& start, const std::string& end) {
  // An empty string means the bound was not given, so that field stays unset in the request.
  if (!start.empty()) req.SetStartTime(start);
  if (!end.empty()) req.SetEndTime(end);
}

// Prints `heading` through Info and the lines exactly as received, or
// `none` as a warning when there are none.
void PrintLines(const std::optional<std::vector<std::string>>& lines,
                const std::string& heading, const std::string& none) {
  // An absent list and an empty list both end in the warning, with no heading.
  if (!lines || lines->empty()) {
    util::WARN(none);
    return;
  }
  util::Info(heading);
  std::string text;
  // Lines are joined with newlines, so an empty line stays an empty line; for example, {"a", "",
  // "c"} prints a, then a blank line, then c.
  for (std::size_t i = 0; i < lines->size(); ++i) {
    if (i > 0) text += '\n';
    text += (*lines)[i];
  }
  // The joined lines go to the plain output without the Info prefix, followed by one newline and a
  // flush.
  util::Out() << text << "\n";
  util::Out().flush();
}

}  // namespace

std::string ValueText(const std::optional<std::string>& value) {
  return value ? *value : std::string(util::kAbsentValue);
}

Result<void> GetJobEvents(const manager::CommandManager& mgr,
                          const util::RootConfiguration& root,
                          const GetJobEventsConfiguration& config) {
  return GetJobEvents(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<void> GetJobEvents(const manager::CommandManager& mgr, const ClientFactory& factory,
                          const util::RootConfiguration& root,
                          const GetJobEventsConfiguration& config) {
  // With an empty job ID this returns the error "job id can not be empty" before any client is
  // made.
  if (auto r = RequireId("job id", config.JobId); !r) return r;
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  sdk::GetJobEventsRequest req;
  // The count limit is always sent; it is 2000 unless the configuration says otherwise.
  req.SetMaxEventsNum(config.MaxEventsNum);
  SetWindow(req, config.StartTime, config.EndTime);
  auto resp = (*client)->GetJobEventsWithOptions(config.JobId, req, CallHeaders(mgr, root),
                                                 CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  // A missing body becomes an empty one, so table output then shows the warning.
  const auto body = resp->Body.value_or(sdk::GetJobEventsResponseBody{});
  // Any form other than table prints the whole body and skips both the heading and the warning.
  if (root.Output != util::OutputForm::kTable) {
    util::PrintData(body, root.Output);
    return {};
  }
  // The heading names the job the answer names, while the warning names the job that was asked
  // for.
  PrintLines(body.Events, "Job Events for [" + ValueText(body.JobId) + "]",
             "No events found for the job [" + config.JobId + "]");
  return {};
}

Result<void> GetPodEvents(const manager::CommandManager& mgr,
                          const util::RootConfiguration& root,
                          const GetPodEventsConfiguration& config) {
  return GetPodEvents(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<void> GetPodEvents(const manager::CommandManager& mgr, const ClientFactory& factory,
                          const util::RootConfiguration& root,
                          const GetPodEventsConfiguration& config) {
  // The job ID is checked first, so when both IDs are empty the error names the job ID.
  if (auto r = RequireId("job id", config.JobId); !r) return r;
  if (auto r = RequireId("pod id", config.PodId); !r) return r;
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  sdk::GetPodEventsRequest req;
  req.SetMaxEventsNum(config.MaxEventsNum);
  SetWindow(req, config.StartTime, config.EndTime);
  auto resp = (*client)->GetPodEventsWithOptions(config.JobId, config.PodId, req,
                                                 CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  const auto body = resp->Body.value_or(sdk::GetPodEventsResponseBody{});
  if (root.Output != util::OutputForm::kTable) {
    util::PrintData(body, root.Output);
    return {};
  }
  PrintLines(body.Events, "Pod Events for [" + ValueText(body.PodId) + "]",
             "No events found for the pod [" + config.PodId + "]");
  return {};
}

Result<void> GetPodLogs(const manager::CommandManager& mgr,
                        const util::RootConfiguration& root,
                        const GetPodLogsConfiguration& config) {
  return GetPodLogs(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<void> GetPodLogs(const manager::CommandManager& mgr, const ClientFactory& factory,
                        const util::RootConfiguration& root,
                        const GetPodLogsConfiguration& config) {
  if (auto r = RequireId("job id", config.JobId); !r) return r;
  if (auto r = RequireId("pod id", config.PodId); !r) return r;
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  sdk::GetPodLogsRequest req;
  req.SetMaxLines(config.MaxLines);
  SetWindow(req, config.StartTime, config.EndTime);
  // Unlike the time bounds, the file flag is always set, false by default.
  req.SetDownloadToFile(config.DownloadToFile);
  auto resp = (*client)->GetPodLogsWithOptions(config.JobId, config.PodId, req,
                                               CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  const auto body = resp->Body.value_or(sdk::GetPodLogsResponseBody{});
  // Logs have no output-form branch: they are printed as lines in every output form.
  PrintLines(body.Logs,
             "Pod logs for [" + ValueText(body.JobId) + "]-[" + ValueText(body.PodId) + "]",
             "No logs found for the pod [" + config.JobId + "]-[" + config.PodId + "]");
  return {};
}

}  // namespace oxt::wrapper
