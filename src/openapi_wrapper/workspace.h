#pragma once

// Workspaces: groups of users with the quotas bound to them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "util/config/root_configuration.h"
#include "util/console/console.h"

namespace oxt::sdk {
struct DeleteWorkspaceResponseBody;
struct Member;
struct Workspace;
}  // namespace oxt::sdk

namespace oxt::wrapper {

// Options of `oxt create workspace`.
struct CreateWorkspaceConfiguration {
  std::vector<std::string> Members{};
  std::vector<std::string> Quotas{};
  std::string WorkspaceName{};
};

// Options of `oxt get workspace` without an ID.
struct ListWorkspacesConfiguration {
  int32_t PageNumber = 1;
  int32_t PageSize = 10;
  std::string SortBy{};
  std::string Order{};
};

// Options of `oxt delete workspace`.
struct DeleteWorkspaceConfiguration {
  std::string WorkspaceId{};
};

// The members of a `--members` list: "id" or "id=type", blanks trimmed; the
// type is "WorkspaceUser" unless the text after "=" is exactly
// "WorkspaceUser" or "WorkspaceAdmin".
std::vector<sdk::Member> WorkspaceMembers(const std::vector<std::string>& items);

// Headings and row of the workspace table.
const util::Row& WorkspaceHeader();
util::Row WorkspaceRow(const sdk::Workspace& workspace);

// Creates a workspace; returns its ID. An answer without one fails with
// "create workspace failed".
Result<std::string> CreateWorkspace(const manager::CommandManager& mgr,
                                    const util::RootConfiguration& root,
                                    const CreateWorkspaceConfiguration& config);
Result<std::string> CreateWorkspace(const manager::CommandManager& mgr,
                                    const ClientFactory& factory,
                                    const util::RootConfiguration& root,
                                    const CreateWorkspaceConfiguration& config);

// One workspace's answer as indented JSON. An empty or dot ID fails before
// anything is sent.
Result<std::string> GetWorkspace(const manager::CommandManager& mgr,
                                 const util::RootConfiguration& root,
                                 const std::string& workspace_id);
Result<std::string> GetWorkspace(const manager::CommandManager& mgr,
                                 const ClientFactory& factory,
                                 const util::RootConfiguration& root,
                                 const std::string& workspace_id);

// One page of workspaces as a table, or "" when there are none.
Result<std::string> ListWorkspaces(const manager::CommandManager& mgr,
                                   const util::RootConfiguration& root,
                                   const ListWorkspacesConfiguration& config);
Result<std::string> ListWorkspaces(const manager::CommandManager& mgr,
                                   const ClientFactory& factory,
                                   const util::RootConfiguration& root,
                                   const ListWorkspacesConfiguration& config);

// Deletes a workspace; returns the answer's body, if any. The ID goes into the path as it is, so an empty or path-changing
// one fails before anything is sent.
Result<std::optional<sdk::DeleteWorkspaceResponseBody>> DeleteWorkspace(
    const manager::CommandManager& mgr, const util::RootConfiguration& root,
    const DeleteWorkspaceConfiguration& config);
Result<std::optional<sdk::DeleteWorkspaceResponseBody>> DeleteWorkspace(
    const manager::CommandManager& mgr, const ClientFactory& factory,
    const util::RootConfiguration& root, const DeleteWorkspaceConfiguration& config);

}  // namespace oxt::wrapper
