#include "openapi_wrapper/job_list.h"

#include <re2/re2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "apicore/model/elements.h"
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

namespace {

// The listed jobs as they arrive: rows of the table, or the records
// themselves for the other output forms. Jobs whose name the pattern does
// not match are dropped at once; a page's records are never held whole.
class JobSink final : public apicore::model::Elements<sdk::JobItem> {
 public:
  JobSink(const RE2* re, bool table, bool detail) : re_(re), table_(table), detail_(detail) {}

  void Clear() override {
    received = 0;
    rows.clear();
    shown.clear();
  }

  void Add(sdk::JobItem&& job) override {
    ++received;
    if (re_ != nullptr && !RE2::PartialMatch(job.DisplayName.value_or(""), *re_)) return;
    if (table_) {
      rows.push_back(JobRow(job, detail_));
    } else {
      shown.push_back(std::move(job));
    }
  }

  std::size_t received = 0;
  std::vector<util::Row> rows;
  std::vector<sdk::JobItem> shown;

 private:
  const RE2* re_;
  bool table_;
  bool detail_;
};

}  // namespace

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

  // A pattern that does not compile is reported (after the call) and
  // ignored.
  std::unique_ptr<RE2> re;
  if (!config.DisplayNameRegex.empty()) {
    re = std::make_unique<RE2>(config.DisplayNameRegex, RE2::Quiet);
    if (!re->ok()) re.reset();
  }
  JobSink jobs(re.get(), root.Output == util::OutputForm::kTable, config.ShowDetail);
  auto resp = (*client)->ListJobsEachWithOptions(BuildRequest(config), CallHeaders(mgr, root),
                                                 CallRuntime(mgr), jobs);
  if (!resp) return Fail(std::move(resp.error()));
  if (!config.DisplayNameRegex.empty() && re == nullptr) {
    util::Info("Invalid regex pattern: " + config.DisplayNameRegex +
               ", will ignore the regex match");
  }

  if (jobs.received == 0 && root.Output == util::OutputForm::kTable) {
    util::Info("Get no jobs with your requested flags!");
    return {};
  }
  if (root.Output != util::OutputForm::kTable) {
    util::PrintData(jobs.shown, root.Output);
    return {};
  }
  util::Out() << util::GetPrettyString(
                     jobs.rows, config.ShowDetail ? DetailedJobHeader() : BriefJobHeader())
              << "\n";
  util::Out().flush();
  return {};
}

}  // namespace oxt::wrapper
