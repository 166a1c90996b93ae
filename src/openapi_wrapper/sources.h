#pragma once

// Code sources and data sources: create, list one page, show one as a
// field table, delete after a confirmation.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apicore/json/value.h"
#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "openapi_wrapper/cmd_configuration.h"
#include "util/config/root_configuration.h"
#include "util/console/console.h"

namespace oxt::wrapper {

struct CreateCodeSourceConfiguration {
  std::string DisplayName;
  std::string Description;
  std::string CodeRepo;
  std::string CodeBranch;
  std::string MountPath;
  std::string CodeRepoUserName;
  std::string CodeRepoAccessToken;
};

struct ListCodeSourceConfiguration {
  std::string SortBy;
  std::string Order;
  std::string DisplayName;
  int32_t PageNumber = 1;
  int32_t PageSize = 10;
};

struct DeleteCodeSourceConfiguration {
  std::string CodeSourceId;
  CmdConfiguration CmdConfig;
};

struct CreateDataSourceConfiguration {
  std::string DataSourceType;
  std::string DisplayName;
  std::string Description;
  std::string FileSystemId;
  std::string MountPath;
  std::string Options;
  std::string Path;
  std::string Endpoint;
};

struct ListDataSourcesConfiguration {
  std::string DataSourceType;
  std::string DisplayName;
  int32_t PageNumber = 1;
  int32_t PageSize = 10;
  std::string SortBy;
  std::string Order;
};

struct DeleteDataSourceConfiguration {
  std::string DataSourceId;
  CmdConfiguration CmdConfig;
};

// How a code repository access token is shown: a fixed run of asterisks
// whatever its length; an empty token stays empty.
inline constexpr std::string_view kTokenMask = "******";
std::string MaskToken(std::string_view token);

// The footer of a listing with `columns` cells: empty but for "Total" and
// `total` in the last two.
util::Row TotalFooter(std::size_t columns, int64_t total);

// The rows of a FIELD/VALUE table: for each of `fields`, its value in
// `record` in text form, or the absent-value text when it is missing.
std::vector<util::Row> FieldRows(const apicore::json::Object& record,
                                 const std::vector<std::string_view>& fields);

// Each operation builds a client with NewClient (or from `factory`), calls
// the service with the per-call extras of the edition `mgr`, and prints its
// own output. Show and delete refuse an empty ID before anything is sent.
Result<void> CreateCodeSource(const manager::CommandManager& mgr,
                              const util::RootConfiguration& root,
                              const CreateCodeSourceConfiguration& config);
Result<void> CreateCodeSource(const manager::CommandManager& mgr, const ClientFactory& factory,
                              const util::RootConfiguration& root,
                              const CreateCodeSourceConfiguration& config);
Result<void> ListCodeSources(const manager::CommandManager& mgr,
                             const util::RootConfiguration& root,
                             const ListCodeSourceConfiguration& config);
Result<void> ListCodeSources(const manager::CommandManager& mgr, const ClientFactory& factory,
                             const util::RootConfiguration& root,
                             const ListCodeSourceConfiguration& config);
Result<void> GetCodeSource(const manager::CommandManager& mgr,
                           const util::RootConfiguration& root, const std::string& id);
Result<void> GetCodeSource(const manager::CommandManager& mgr, const ClientFactory& factory,
                           const util::RootConfiguration& root, const std::string& id);
// Returns false when the user declined (nothing deleted, nothing printed).
Result<bool> DeleteCodeSource(const manager::CommandManager& mgr,
                              const util::RootConfiguration& root,
                              const DeleteCodeSourceConfiguration& config);
Result<bool> DeleteCodeSource(const manager::CommandManager& mgr, const ClientFactory& factory,
                              const util::RootConfiguration& root,
                              const DeleteCodeSourceConfiguration& config);

Result<void> CreateDataSource(const manager::CommandManager& mgr,
                              const util::RootConfiguration& root,
                              const CreateDataSourceConfiguration& config);
Result<void> CreateDataSource(const manager::CommandManager& mgr, const ClientFactory& factory,
                              const util::RootConfiguration& root,
                              const CreateDataSourceConfiguration& config);
Result<void> ListDataSources(const manager::CommandManager& mgr,
                             const util::RootConfiguration& root,
                             const ListDataSourcesConfiguration& config);
Result<void> ListDataSources(const manager::CommandManager& mgr, const ClientFactory& factory,
                             const util::RootConfiguration& root,
                             const ListDataSourcesConfiguration& config);
Result<void> GetDataSource(const manager::CommandManager& mgr,
                           const util::RootConfiguration& root, const std::string& id);
Result<void> GetDataSource(const manager::CommandManager& mgr, const ClientFactory& factory,
                           const util::RootConfiguration& root, const std::string& id);
Result<bool> DeleteDataSource(const manager::CommandManager& mgr,
                              const util::RootConfiguration& root,
                              const DeleteDataSourceConfiguration& config);
Result<bool> DeleteDataSource(const manager::CommandManager& mgr, const ClientFactory& factory,
                              const util::RootConfiguration& root,
                              const DeleteDataSourceConfiguration& config);

}  // namespace oxt::wrapper
