#include "openapi_wrapper/job_list.h"

#include <re2/re2.h>

#include <memory>
#include <optional>

#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "util/console/data_output.h"

namespace oxt::wrapper {
namespace {

template <class T>
std::string TextOf(const std::optional<T>& value) {
  if (!value) return "";
  if constexpr (std::is_same_v<T, std::string>) {
    return *value;
  } else {
    return std::to_string(*value);
  }
}

sdk::ListJobsRequest BuildRequest(const ListJobsConfiguration& config) {
  sdk::ListJobsRequest req;
  req.SetDisplayName(config.DisplayName)
      .SetJobType(config.JobType)
      .SetStatus(config.Status)
      .SetStartTime(config.StartTime)
      .SetEndTime(config.EndTime)
      .SetSortBy(config.SortBy)
      .SetOrder(config.Order)
      .SetPageNumber(config.PageNumber)
      .SetPageSize(config.PageSize);
  if (!config.JobIds.empty()) req.SetJobIds(config.JobIds);
  if (!config.WorkspaceId.empty()) {
    req.SetWorkspaceId(config.WorkspaceId);
    // Jobs of the whole workspace, not only the caller's own.
    req.SetShowOwn(false);
  }
  if (!config.ResourceId.empty()) req.SetResourceId(config.ResourceId);
  if (!config.ResourceQuotaName.empty()) {
    req.SetResourceQuotaName(config.ResourceQuotaName);
  }
  return req;
}

// The first piece of a name cell: at most kJobNameCellBytes bytes, ending on
// a character boundary.
std::string_view NamePiece(std::string_view text) {
  std::string_view head = Utf8Prefix(text, kJobNameCellBytes);
  // Bytes that are not UTF-8 text at all are cut where they fall.
  return head.empty() ? text.substr(0, kJobNameCellBytes) : head;
}

// The name cell: cut with "..." in the brief form; in the detailed form kept
// whole as lines of at most kJobNameCellBytes bytes.
std::string NameCell(const std::string& name, bool detail) {
  if (name.size() <= kJobNameCellBytes) return name;
  if (!detail) return std::string(NamePiece(name)) + "...";
  std::string_view rest = name;
  std::string cell;
  while (!rest.empty()) {
    const std::string_view head = NamePiece(rest);
    if (!cell.empty()) cell += '\n';
    cell += head;
    rest.remove_prefix(head.size());
  }
  return cell;
}

}  // namespace

const util::Row& BriefJobHeader() {
  static const util::Row header = {"Name",       "JobId",         "UserId",
                                   "JobStatus",  "CreateTime",    "SubmittedTime",
                                   "RunningTime", "FinishTime"};
  return header;
}

const util::Row& DetailedJobHeader() {
  static const util::Row header = {
      "Name",       "JobId",        "WorkspaceId",   "WorkspaceName",
      "ResourceId", "ResourceName", "JobType",       "Priority",
      "JobStatus",  "UserId",       "CreateTime",    "SubmittedTime",
      "RunningTime", "FinishTime",  "Duration(seconds)"};
  return header;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  // Step back over continuation bytes to the start of the cut character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

util::Row JobRow(const sdk::JobItem& job, bool detail) {
  const std::string name = NameCell(job.DisplayName.value_or(""), detail);
  if (!detail) {
    return {name,
            TextOf(job.JobId),
            TextOf(job.UserId),
            TextOf(job.Status),
            TextOf(job.GmtCreateTime),
            TextOf(job.GmtSubmittedTime),
            TextOf(job.GmtRunningTime),
            TextOf(job.GmtFinishTime)};
  }
  return {name,
          TextOf(job.JobId),
          TextOf(job.WorkspaceId),
          TextOf(job.WorkspaceName),
          TextOf(job.ResourceId),
          TextOf(job.ResourceName),
          TextOf(job.JobType),
          job.Priority ? std::to_string(*job.Priority) : "-",
          TextOf(job.Status),
          TextOf(job.UserId),
          TextOf(job.GmtCreateTime),
          TextOf(job.GmtSubmittedTime),
          TextOf(job.GmtRunningTime),
          TextOf(job.GmtFinishTime),
          TextOf(job.Duration)};
}

Result<void> ListJobs(const manager::CommandManager& mgr,
                      const util::RootConfiguration& root,
                      const ListJobsConfiguration& config) {
  return ListJobs(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<void> ListJobs(const manager::CommandManager& mgr, const ClientFactory& factory,
                      const util::RootConfiguration& root,
                      const ListJobsConfiguration& config) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));

  auto resp = (*client)->ListJobsWithOptions(BuildRequest(config), CallHeaders(mgr, root),
                                             CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));

  std::unique_ptr<RE2> re;
  if (!config.DisplayNameRegex.empty()) {
    re = std::make_unique<RE2>(config.DisplayNameRegex, RE2::Quiet);
    if (!re->ok()) {
      util::Info("Invalid regex pattern: " + config.DisplayNameRegex +
                 ", will ignore the regex match");
      re.reset();
    }
  }

  static const std::vector<sdk::JobItem> kNone;
  const std::vector<sdk::JobItem>& jobs =
      resp->Body && resp->Body->Jobs ? *resp->Body->Jobs : kNone;
  if (jobs.empty() && root.Output == util::OutputForm::kTable) {
    util::Info("Get no jobs with your requested flags!");
    return {};
  }

  std::vector<util::Row> rows;
  std::vector<sdk::JobItem> shown;
  for (const sdk::JobItem& job : jobs) {
    const std::string name = job.DisplayName.value_or("");
    if (re && !RE2::PartialMatch(name, *re)) continue;
    if (root.Output != util::OutputForm::kTable) {
      shown.push_back(job);
    } else {
      rows.push_back(JobRow(job, config.ShowDetail));
    }
  }
  if (root.Output != util::OutputForm::kTable) {
    util::PrintData(shown, root.Output);
    return {};
  }
  // The rows hold what is shown: the records' memory is given back before
  // the table is drawn (a large page would otherwise hold both).
  resp->Body.reset();
  util::Out() << util::GetPrettyString(
                     rows, config.ShowDetail ? DetailedJobHeader() : BriefJobHeader())
              << "\n";
  util::Out().flush();
  return {};
}

}  // namespace oxt::wrapper
