/*
 * Turns quota command options into requests on the service's quota operations, and turns the
 * answers into text. Each operation has a form that builds the production client and a form taking
 * a ClientFactory, which tests can replace; operations that address one quota check its ID before
 * the client is made. Resources come from flag strings through QuotaResourceDetail. Tables use
 * QuotaRow with QuotaHeader, in the same column order, unless the root's output form asks for
 * structured data, which DataText writes instead.
 */
#include "openapi_wrapper/quota.h"

#include <string_view>
#include <vector>

#include "apicore/model/record.h"
#include "openapi_wrapper/path_values.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"
#include "util/console/data_output.h"

namespace oxt::wrapper {
namespace {

// Always yields at least one piece: "" gives {""} and "a,b," gives {"a","b",""}. The views point
// into the caller's text and live only as long as it does.
std::vector<std::string_view> SplitAt(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

util::Row QuotaRow(const std::optional<std::string>& name, const std::optional<std::string>& id,
                   const std::optional<sdk::QuotaDetail>& used,
                   const std::optional<sdk::QuotaDetail>& total) {
  // A missing name or ID becomes an empty cell, and missing details become "null" through
  // QuotaDetailText.
  return {name.value_or(""), id.value_or(""), QuotaDetailText(used), QuotaDetailText(total)};
}

ClientFactory Production(const util::RootConfiguration& root) {
  // The factory holds root by reference, so it must be called while root lives, as each wrapper
  // below does at once.
  return [&root] { return NewClient(root); };
}

// The ID of a quota addressed by the path: percent-encoded by the client,
// so only an empty or dot value would address something else.
Result<void> CheckQuotaId(const std::string& id) {
  return CheckPathValue("quota id", id, PathEncoding::kEncoded);
}

}  // namespace

sdk::QuotaDetail QuotaResourceDetail(const std::string& cpu, const std::string& memory,
                                     const std::string& gpu_details) {
  sdk::QuotaDetail detail;
  // Memory is taken as a count of Gi, so "8" becomes "8Gi".
  detail.SetCPU(cpu).SetMemory(memory + "Gi");
  std::vector<sdk::GPUDetail> gpus;
  // For "T4:1,bad,A100:2" the pieces give T4 with 1 and A100 with 2; "bad" splits into one part
  // and is skipped, as would "a:b:c" with three.
  for (std::string_view piece : SplitAt(gpu_details, ',')) {
    const auto parts = SplitAt(piece, ':');
    if (parts.size() != 2) continue;
    gpus.push_back(sdk::GPUDetail().SetGPUType(std::string(parts[0])).SetGPU(std::string(parts[1])));
  }
  // An empty gpu_details splits into one empty piece that is skipped, so GPUDetails stays unset
  // rather than holding an empty list.
  if (!gpus.empty()) detail.SetGPUDetails(std::move(gpus));
  return detail;
}

std::string QuotaDetailText(const std::optional<sdk::QuotaDetail>& detail) {
  return detail ? apicore::model::ToJson(*detail) : std::string("null");
}

const util::Row& QuotaHeader() {
  // Built once on first use; the column order matches QuotaRow's cells.
  static const util::Row header = {"QuotaName", "QuotaId", "UsedQuota", "TotalQuota"};
  return header;
}

Result<std::string> CreateQuota(const manager::CommandManager& mgr,
                                const util::RootConfiguration& root,
                                const CreateQuotaConfiguration& config) {
  return CreateQuota(mgr, Production(root), root, config);
}

Result<std::string> CreateQuota(const manager::CommandManager& mgr,
                                const ClientFactory& factory,
                                const util::RootConfiguration& root,
                                const CreateQuotaConfiguration& config) {
  // Create names no quota in the path, so there is no ID check and the client is made first.
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  sdk::CreateQuotaRequest req;
  req.SetQuotaName(config.QuotaName)
      .SetQuotaType(kQuotaType)
      .SetQuotaDetail(QuotaResourceDetail(config.CPU, config.Memory, config.GPUDetails));
  auto resp = (*client)->CreateQuotaWithOptions(req, CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  // A missing body or ID gives an empty string, not an error.
  return resp->Body ? resp->Body->QuotaId.value_or("") : std::string();
}

Result<void> UpdateQuota(const manager::CommandManager& mgr,
                         const util::RootConfiguration& root,
                         const UpdateQuotaConfiguration& config) {
  return UpdateQuota(mgr, Production(root), root, config);
}

Result<void> UpdateQuota(const manager::CommandManager& mgr, const ClientFactory& factory,
                         const util::RootConfiguration& root,
                         const UpdateQuotaConfiguration& config) {
  // The check's result is returned as it is, since both are Result<void>.
  if (auto ok = CheckQuotaId(config.QuotaID); !ok) return ok;
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  sdk::UpdateQuotaRequest req;
  req.SetQuotaName(config.QuotaName)
      .SetQuotaType(kQuotaType)
      .SetQuotaDetail(QuotaResourceDetail(config.CPU, config.Memory, config.GPUDetails));
  auto resp = (*client)->UpdateQuotaWithOptions(config.QuotaID, req, CallHeaders(mgr, root),
                                                CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  return {};
}

Result<std::string> GetQuota(const manager::CommandManager& mgr,
                             const util::RootConfiguration& root,
                             const GetQuotaConfiguration& config) {
  return GetQuota(mgr, Production(root), root, config);
}

Result<std::string> GetQuota(const manager::CommandManager& mgr, const ClientFactory& factory,
                             const util::RootConfiguration& root,
                             const GetQuotaConfiguration& config) {
  if (auto ok = CheckQuotaId(config.QuotaID); !ok) return Fail(std::move(ok.error()));
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  auto resp = (*client)->GetQuotaWithOptions(
      sdk::GetQuotaRequest().SetQuotaId(config.QuotaID).SetWorkspaceId(config.WorkspaceId),
      CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  const auto& body = resp->Body;
  // Non-table output writes the whole body, or an empty body when the answer has none.
  if (root.Output != util::OutputForm::kTable) {
    return util::DataText(body.value_or(sdk::GetQuotaResponseBody{}), root.Output);
  }
  // Table output is empty when the body has no quota ID.
  if (!body || body->QuotaId.value_or("").empty()) return std::string();
  return util::GetPrettyString(
      {QuotaRow(body->QuotaName, body->QuotaId, body->UsedQuota, body->TotalQuota)},
      QuotaHeader());
}

Result<std::optional<sdk::DeleteQuotaResponseBody>> DeleteQuota(
    const manager::CommandManager& mgr, const util::RootConfiguration& root,
    const DeleteQuotaConfiguration& config) {
  return DeleteQuota(mgr, Production(root), root, config);
}

Result<std::optional<sdk::DeleteQuotaResponseBody>> DeleteQuota(
    const manager::CommandManager& mgr, const ClientFactory& factory,
    const util::RootConfiguration& root, const DeleteQuotaConfiguration& config) {
  if (auto ok = CheckQuotaId(config.QuotaID); !ok) return Fail(std::move(ok.error()));
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  auto resp = (*client)->DeleteQuotaWithOptions(config.QuotaID, CallHeaders(mgr, root),
                                                CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  // The body is passed on as it came; an answer without one gives nullopt, not an error.
  return resp->Body;
}

Result<std::string> ListQuotas(const manager::CommandManager& mgr,
                               const util::RootConfiguration& root,
                               const ListQuotasConfiguration& config) {
  return ListQuotas(mgr, Production(root), root, config);
}

Result<std::string> ListQuotas(const manager::CommandManager& mgr,
                               const ClientFactory& factory,
                               const util::RootConfiguration& root,
                               const ListQuotasConfiguration& config) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  sdk::ListQuotasRequest req;
  req.SetOrder(config.Order)
      .SetPageNumber(config.PageNumber)
      .SetPageSize(config.PageSize)
      .SetSortBy(config.SortBy);
  auto resp = (*client)->ListQuotasWithOptions(req, CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  if (root.Output != util::OutputForm::kTable) {
    // Structured output holds only the quota list, without the body's other fields, and is empty
    // when the body or list is missing.
    return util::DataText(
        resp->Body ? resp->Body->Quotas.value_or(std::vector<sdk::Quota>{})
                   : std::vector<sdk::Quota>{},
        root.Output);
  }
  // An empty page prints nothing rather than a bare header.
  if (!resp->Body || !resp->Body->Quotas || resp->Body->Quotas->empty()) return std::string();
  std::vector<util::Row> rows;
  // One row per quota, in the order the service returned them.
  for (const sdk::Quota& q : *resp->Body->Quotas) {
    rows.push_back(QuotaRow(q.QuotaName, q.QuotaId, q.UsedQuota, q.TotalQuota));
  }
  return util::GetPrettyString(rows, QuotaHeader());
}

}  // namespace oxt::wrapper
