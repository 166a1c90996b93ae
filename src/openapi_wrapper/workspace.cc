/*
 * Runs the workspace commands, which send the edition's per-call headers and runtime options
 * through CallHeaders and CallRuntime. They return text or records to the caller instead of
 * printing. Each command has a root form, which builds a production factory, and a factory form,
 * which does the work. WorkspaceMembers turns member strings into typed members, and Get and
 * Delete check the id with CheckPathValue before any client is made.
 */
#include "openapi_wrapper/workspace.h"

#include <string_view>

#include "base/text.h"
#include "openapi_wrapper/path_values.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"
#include "util/console/data_output.h"

namespace oxt::wrapper {
namespace {

// These are the only two member types accepted; any other asked type falls back to kMemberUser.
constexpr std::string_view kMemberUser = "WorkspaceUser";
constexpr std::string_view kMemberAdmin = "WorkspaceAdmin";

ClientFactory Production(const util::RootConfiguration& root) {
  return [&root] { return NewClient(root); };
}

}  // namespace

// Items read "id" or "id=type", with spaces trimmed. "u1 = WorkspaceAdmin" gives an admin, "u2"
// and "u3=Owner" give users, and "u4=WorkspaceAdmin=x" gives an admin. The type match is
// case-sensitive. Empty or duplicate items are passed through unchanged.
std::vector<sdk::Member> WorkspaceMembers(const std::vector<std::string>& items) {
  std::vector<sdk::Member> members;
  for (const std::string& item : items) {
    const std::string_view text = item;
    const auto eq = text.find('=');
    std::string type(kMemberUser);
    if (eq != std::string_view::npos) {
      // Only the text up to a second "=" names the type.
      const std::string asked =
          std::string(base::TrimSpace(text.substr(eq + 1, text.find('=', eq + 1) - (eq + 1))));
      if (asked == kMemberUser || asked == kMemberAdmin) type = asked;
    }
    members.push_back(
        sdk::Member()
            .SetMemberId(std::string(base::TrimSpace(text.substr(0, eq))))
            .SetMemberType(type));
  }
  return members;
}

const util::Row& WorkspaceHeader() {
  static const util::Row header = {"Name", "WorkspaceId", "Creator", "CreateTime"};
  return header;
}

// Cells follow WorkspaceHeader's order, and absent fields become empty strings.
util::Row WorkspaceRow(const sdk::Workspace& w) {
  return {w.WorkspaceName.value_or(""), w.WorkspaceId.value_or(""), w.Creator.value_or(""),
          w.GmtCreateTime.value_or("")};
}

Result<std::string> CreateWorkspace(const manager::CommandManager& mgr,
                                    const util::RootConfiguration& root,
                                    const CreateWorkspaceConfiguration& config) {
  return CreateWorkspace(mgr, Production(root), root, config);
}

Result<std::string> CreateWorkspace(const manager::CommandManager& mgr,
                                    const ClientFactory& factory,
                                    const util::RootConfiguration& root,
                                    const CreateWorkspaceConfiguration& config) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  std::vector<sdk::Quota> quotas;
  // Each quota id becomes a quota that carries only its id.
  for (const std::string& id : config.Quotas) quotas.push_back(sdk::Quota().SetQuotaId(id));
  sdk::CreateWorkspaceRequest req;
  req.SetWorkspaceName(config.WorkspaceName)
      .SetMembers(WorkspaceMembers(config.Members))
      .SetQuotas(std::move(quotas));
  auto resp =
      (*client)->CreateWorkspaceWithOptions(req, CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  // An answer naming no workspace is not a success.
  if (!resp->Body || resp->Body->WorkspaceId.value_or("").empty()) {
    return Fail("create workspace failed");
  }
  return *resp->Body->WorkspaceId;
}

Result<std::string> GetWorkspace(const manager::CommandManager& mgr,
                                 const util::RootConfiguration& root,
                                 const std::string& workspace_id) {
  return GetWorkspace(mgr, Production(root), root, workspace_id);
}

Result<std::string> GetWorkspace(const manager::CommandManager& mgr,
                                 const ClientFactory& factory,
                                 const util::RootConfiguration& root,
                                 const std::string& workspace_id) {
  // Get checks the id with kEncoded and Delete with kRaw; a failed check returns before any client
  // is built.
  if (auto ok = CheckPathValue("workspace id", workspace_id, PathEncoding::kEncoded); !ok) {
    return Fail(std::move(ok.error()));
  }
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  auto resp = (*client)->GetWorkspaceWithOptions(workspace_id, CallHeaders(mgr, root),
                                                 CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  const auto body = resp->Body.value_or(sdk::GetWorkspaceResponseBody());
  // An absent body becomes a default body. Non-table forms return DataText of it, and table form
  // returns the body's String().
  if (root.Output != util::OutputForm::kTable) return util::DataText(body, root.Output);
  return body.String();
}

Result<std::string> ListWorkspaces(const manager::CommandManager& mgr,
                                   const util::RootConfiguration& root,
                                   const ListWorkspacesConfiguration& config) {
  return ListWorkspaces(mgr, Production(root), root, config);
}

Result<std::string> ListWorkspaces(const manager::CommandManager& mgr,
                                   const ClientFactory& factory,
                                   const util::RootConfiguration& root,
                                   const ListWorkspacesConfiguration& config) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  sdk::ListWorkspacesRequest req;
  req.SetPageNumber(config.PageNumber)
      .SetPageSize(config.PageSize)
      .SetSortBy(config.SortBy)
      .SetOrder(config.Order);
  auto resp =
      (*client)->ListWorkspacesWithOptions(req, CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  if (root.Output != util::OutputForm::kTable) {
    return util::DataText(
        resp->Body ? resp->Body->Workspaces.value_or(std::vector<sdk::Workspace>{})
                   : std::vector<sdk::Workspace>{},
        root.Output);
  }
  // In table form an empty result is an empty string, with no "not found" text and no total
  // footer.
  if (!resp->Body || !resp->Body->Workspaces || resp->Body->Workspaces->empty()) {
    return std::string();
  }
  std::vector<util::Row> rows;
  for (const sdk::Workspace& w : *resp->Body->Workspaces) rows.push_back(WorkspaceRow(w));
  return util::GetPrettyString(rows, WorkspaceHeader());
}

Result<std::optional<sdk::DeleteWorkspaceResponseBody>> DeleteWorkspace(
    const manager::CommandManager& mgr, const util::RootConfiguration& root,
    const DeleteWorkspaceConfiguration& config) {
  return DeleteWorkspace(mgr, Production(root), root, config);
}

Result<std::optional<sdk::DeleteWorkspaceResponseBody>> DeleteWorkspace(
    const manager::CommandManager& mgr, const ClientFactory& factory,
    const util::RootConfiguration& root, const DeleteWorkspaceConfiguration& config) {
  if (auto ok = CheckPathValue("workspace id", config.WorkspaceId, PathEncoding::kRaw); !ok) {
    return Fail(std::move(ok.error()));
  }
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  auto resp = (*client)->DeleteWorkspaceWithOptions(config.WorkspaceId, CallHeaders(mgr, root),
                                                    CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  // The optional body is returned as received, so a reply without a body is a success holding
  // nullopt.
  return resp->Body;
}

}  // namespace oxt::wrapper
