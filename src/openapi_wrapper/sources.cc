/*
 * Wraps the code-source and data-source operations of the service for the command line. Each
 * operation gets a client from a factory, sends one request with the edition's headers and runtime
 * options, and prints its own result. In any output form other than a table, list and show print
 * the data as it came; in table form a list becomes rows with a Total footer, and one object
 * becomes a FIELD/VALUE table built by FieldRows. Show and delete check the ID before the factory
 * is called, and delete asks for confirmation unless forced. Each operation also has an overload
 * that builds its client with NewClient from the root configuration.
 */
#include "openapi_wrapper/sources.h"

#include <optional>

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/source_models.h"
#include "util/console/data_output.h"

namespace oxt::wrapper {
namespace {

// An absent optional becomes an empty cell, unlike FieldRows, which prints the absent-value text
// for a missing field.
std::string Cell(const std::optional<std::string>& value) { return value.value_or(""); }

// Column order of the code-source listing, matching the order of cells pushed in ListCodeSources.
// There is no MountPath column, although the field table has one. With 11 names, the footer puts
// "Total" at index 9 and the count at index 10.
const util::Row& CodeSourceHeader() {
  static const util::Row header = {"CodeSourceId",     "DisplayName",        "Description",
                                   "CodeRepo",         "CodeBranch",         "CodeCommit",
                                   "CodeRepoUserName", "CodeRepoAccessToken", "UserId",
                                   "GmtCreateTime",    "GmtModifyTime"};
  return header;
}

// Column order of the data-source listing: eight names, matching the cells pushed in
// ListDataSources.
const util::Row& DataSourceHeader() {
  static const util::Row header = {"DataSourceType", "DataSourceId",  "DisplayName",
                                   "Description",    "FileSystemId",  "UserId",
                                   "GmtCreateTime",  "GmtModifyTime"};
  return header;
}

// Field order of the single code-source table; body members not named here, such as RequestId, are
// not shown.
const std::vector<std::string_view>& CodeSourceFields() {
  static const std::vector<std::string_view> fields = {
      "CodeSourceId", "DisplayName",      "Description",         "CodeRepo",
      "CodeBranch",   "CodeCommit",       "CodeRepoUserName",    "CodeRepoAccessToken",
      "MountPath",    "UserId",           "GmtCreateTime",       "GmtModifyTime"};
  return fields;
}

// Field order of the single data-source table, including Path, Endpoint and Options, which the
// listing leaves out.
const std::vector<std::string_view>& DataSourceFields() {
  static const std::vector<std::string_view> fields = {
      "DataSourceType", "DataSourceId", "DisplayName", "Description",
      "FileSystemId",   "MountPath",    "Path",        "Endpoint",
      "Options",        "UserId",       "GmtCreateTime", "GmtModifyTime"};
  return fields;
}

// The one-object field table: the record's JSON form as a map, or (should
// it not be an object) the record's indented JSON.
template <class Body>
void PrintFieldTable(const Body& body, const std::vector<std::string_view>& fields,
                     std::string_view masked_field = {}) {
  // Turning the whole body into a JSON value lets the field list pick members by name instead of
  // by typed member.
  const apicore::json::Value value = apicore::model::ToValue(body);
  const apicore::json::Object* map = value.IfObject();
  if (map == nullptr) {
    util::Out() << body.String() << "\n";
    return;
  }
  std::vector<util::Row> rows = FieldRows(*map, fields);
  for (util::Row& row : rows) {
    // The Find check masks only a field present in the record, so a missing token keeps the
    // absent-value text instead of turning into asterisks. A present but empty token stays ""
    // through MaskToken.
    if (!masked_field.empty() && row[0] == masked_field && map->Find(masked_field)) {
      row[1] = MaskToken(row[1]);
    }
  }
  util::PrintPretty(rows, {"FIELD", "VALUE"});
}

// Like RequireId but with " id" in the message: "code source" gives "code source id can not be
// empty".
Result<void> NeedId(const std::string& id, std::string_view what) {
  if (id.empty()) return Fail(std::string(what) + " id can not be empty");
  return {};
}

}  // namespace

// Every non-empty token, whatever its length, maps to the same kTokenMask text, so the shown value
// reveals neither content nor length.
std::string MaskToken(std::string_view token) {
  return token.empty() ? std::string() : std::string(kTokenMask);
}

// With fewer than two columns no label fits and the row stays all empty; zero columns give an
// empty row. Example: columns 4, total 37 gives {"", "", "Total", "37"}.
util::Row TotalFooter(std::size_t columns, int64_t total) {
  util::Row footer(columns, "");
  if (columns >= 2) {
    footer[columns - 2] = "Total";
    footer[columns - 1] = std::to_string(total);
  }
  return footer;
}

std::vector<util::Row> FieldRows(const apicore::json::Object& record,
                                 const std::vector<std::string_view>& fields) {
  std::vector<util::Row> rows;
  rows.reserve(fields.size());
  // Rows follow the order of `fields`, not the record's member order, and a field missing from the
  // record still gets a row.
  for (std::string_view field : fields) {
    const apicore::json::Value* v = record.Find(field);
    std::string text;
    // A missing member and a JSON null both print the absent-value text, while an empty string
    // prints as "", so the two stay distinct.
    if (v == nullptr || v->IsNull()) {
      text = util::kAbsentValue;
    } else if (const std::string* s = v->IfString()) {
      text = *s;
    } else {
      // Numbers, booleans, arrays and objects are written as JSON text; the number 7 becomes "7".
      text = apicore::json::Write(*v);
    }
    rows.push_back({std::string(field), std::move(text)});
  }
  return rows;
}

// ---- code sources ----

Result<void> CreateCodeSource(const manager::CommandManager& mgr,
                              const util::RootConfiguration& root,
                              const CreateCodeSourceConfiguration& config) {
  // The lambda captures `root` by reference and is only called inside this call, so NewClient
  // builds one client for this command.
  return CreateCodeSource(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<void> CreateCodeSource(const manager::CommandManager& mgr, const ClientFactory& factory,
                              const util::RootConfiguration& root,
                              const CreateCodeSourceConfiguration& config) {
  // A factory failure is passed on before any request is sent or anything is printed.
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  // Every field is sent, also when empty.
  const auto req = sdk::CreateCodeSourceRequest()
                       .SetDisplayName(config.DisplayName)
                       .SetDescription(config.Description)
                       .SetCodeRepo(config.CodeRepo)
                       .SetCodeBranch(config.CodeBranch)
                       .SetMountPath(config.MountPath)
                       .SetCodeRepoUserName(config.CodeRepoUserName)
                       .SetCodeRepoAccessToken(config.CodeRepoAccessToken);
  // On a service error the function returns before printing, so a failed create produces no
  // output.
  auto resp = (*client)->CreateCodeSourceWithOptions(req, CallHeaders(mgr, root),
                                                     CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  // A reply without a body prints a row of empty cells instead of failing.
  const auto body = resp->Body.value_or(sdk::CreateCodeSourceResponseBody{});
  util::PrintPretty({{Cell(body.CodeSourceId), Cell(body.RequestId)}},
                    {"CodeSourceId", "RequestId"});
  return {};
}

Result<void> ListCodeSources(const manager::CommandManager& mgr,
                             const util::RootConfiguration& root,
                             const ListCodeSourceConfiguration& config) {
  return ListCodeSources(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<void> ListCodeSources(const manager::CommandManager& mgr, const ClientFactory& factory,
                             const util::RootConfiguration& root,
                             const ListCodeSourceConfiguration& config) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  const auto req = sdk::ListCodeSourcesRequest()
                       .SetSortBy(config.SortBy)
                       .SetOrder(config.Order)
                       .SetDisplayName(config.DisplayName)
                       .SetPageNumber(config.PageNumber)
                       .SetPageSize(config.PageSize);
  auto resp =
      (*client)->ListCodeSourcesWithOptions(req, CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  const auto body = resp->Body.value_or(sdk::ListCodeSourcesResponseBody{});
  // Any non-table form prints the item list as it came, or an empty list when the answer has none,
  // with no notice and no footer.
  if (root.Output != util::OutputForm::kTable) {
    util::PrintData(body.CodeSources.value_or(std::vector<sdk::CodeSourceItem>{}), root.Output);
    return {};
  }
  // A missing list and an empty list print the same notice and both count as success.
  if (!body.CodeSources || body.CodeSources->empty()) {
    util::Info("No code-sources found with your requested flags!");
    return {};
  }
  std::vector<util::Row> rows;
  for (const sdk::CodeSourceItem& cs : *body.CodeSources) {
    // The token cell goes through MaskToken, so the table never shows a stored token; an empty
    // token stays empty.
    rows.push_back({Cell(cs.CodeSourceId), Cell(cs.DisplayName), Cell(cs.Description),
                    Cell(cs.CodeRepo), Cell(cs.CodeBranch), Cell(cs.CodeCommit),
                    Cell(cs.CodeRepoUserName), MaskToken(Cell(cs.CodeRepoAccessToken)),
                    Cell(cs.UserId), Cell(cs.GmtCreateTime), Cell(cs.GmtModifyTime)});
  }
  // Total is the service's TotalCount, for example 23 across all pages, not the number of rows on
  // this page. It is 0 when the answer leaves it out.
  util::PrintPretty(rows, CodeSourceHeader(),
                    TotalFooter(CodeSourceHeader().size(), body.TotalCount.value_or(0)));
  return {};
}

Result<void> GetCodeSource(const manager::CommandManager& mgr,
                           const util::RootConfiguration& root, const std::string& id) {
  return GetCodeSource(mgr, [&root] { return NewClient(root); }, root, id);
}

Result<void> GetCodeSource(const manager::CommandManager& mgr, const ClientFactory& factory,
                           const util::RootConfiguration& root, const std::string& id) {
  // NeedId already returns Result<void>, so its failure is returned as is, before the factory is
  // called.
  if (auto ok = NeedId(id, "code source"); !ok) return ok;
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  auto resp = (*client)->GetCodeSourceWithOptions(id, CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  if (root.Output != util::OutputForm::kTable) {
    util::PrintData(resp->Body.value_or(sdk::GetCodeSourceResponseBody{}), root.Output);
    return {};
  }
  // Only the access-token field is masked in the field table.
  PrintFieldTable(resp->Body.value_or(sdk::GetCodeSourceResponseBody{}), CodeSourceFields(),
                  "CodeRepoAccessToken");
  return {};
}

Result<bool> DeleteCodeSource(const manager::CommandManager& mgr,
                              const util::RootConfiguration& root,
                              const DeleteCodeSourceConfiguration& config) {
  return DeleteCodeSource(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<bool> DeleteCodeSource(const manager::CommandManager& mgr, const ClientFactory& factory,
                              const util::RootConfiguration& root,
                              const DeleteCodeSourceConfiguration& config) {
  // The delete functions return Result<bool>, so the void error is rewrapped with Fail.
  if (auto ok = NeedId(config.CodeSourceId, "code source"); !ok) return Fail(ok.error());
  // The client is built before the prompt, so a factory failure ends the command without asking
  // anything.
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  // With Force set, no prompt is shown and no input is read. A declined prompt returns false with
  // no request sent.
  if (!config.CmdConfig.Force &&
      !util::AskForConfirmation("Are you sure to delete the code source [" +
                                config.CodeSourceId + "] ?")) {
    return false;
  }
  auto resp = (*client)->DeleteCodeSourceWithOptions(config.CodeSourceId,
                                                     CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  // true means the service accepted the delete; nothing is printed here on success.
  return true;
}

// ---- data sources ----

Result<void> CreateDataSource(const manager::CommandManager& mgr,
                              const util::RootConfiguration& root,
                              const CreateDataSourceConfiguration& config) {
  return CreateDataSource(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<void> CreateDataSource(const manager::CommandManager& mgr, const ClientFactory& factory,
                              const util::RootConfiguration& root,
                              const CreateDataSourceConfiguration& config) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  // As for code sources, every field is set, empty ones included.
  const auto req = sdk::CreateDataSourceRequest()
                       .SetDataSourceType(config.DataSourceType)
                       .SetDisplayName(config.DisplayName)
                       .SetDescription(config.Description)
                       .SetFileSystemId(config.FileSystemId)
                       .SetMountPath(config.MountPath)
                       .SetOptions(config.Options)
                       .SetPath(config.Path)
                       .SetEndpoint(config.Endpoint);
  auto resp = (*client)->CreateDataSourceWithOptions(req, CallHeaders(mgr, root),
                                                     CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  const auto body = resp->Body.value_or(sdk::CreateDataSourceResponseBody{});
  util::PrintPretty({{Cell(body.DataSourceId), Cell(body.RequestId)}},
                    {"DataSourceId", "RequestId"});
  // Unlike CreateCodeSource, a success line follows the ID table.
  util::Info("Data source is created");
  return {};
}

Result<void> ListDataSources(const manager::CommandManager& mgr,
                             const util::RootConfiguration& root,
                             const ListDataSourcesConfiguration& config) {
  return ListDataSources(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<void> ListDataSources(const manager::CommandManager& mgr, const ClientFactory& factory,
                             const util::RootConfiguration& root,
                             const ListDataSourcesConfiguration& config) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  const auto req = sdk::ListDataSourcesRequest()
                       .SetDataSourceType(config.DataSourceType)
                       .SetDisplayName(config.DisplayName)
                       .SetPageNumber(config.PageNumber)
                       .SetPageSize(config.PageSize)
                       .SetSortBy(config.SortBy)
                       .SetOrder(config.Order);
  auto resp =
      (*client)->ListDataSourcesWithOptions(req, CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  const auto body = resp->Body.value_or(sdk::ListDataSourcesResponseBody{});
  // Same split as for code sources: raw data for non-table forms, a notice for no items, otherwise
  // rows plus footer.
  if (root.Output != util::OutputForm::kTable) {
    util::PrintData(body.DataSources.value_or(std::vector<sdk::DataSourceItem>{}), root.Output);
    return {};
  }
  if (!body.DataSources || body.DataSources->empty()) {
    util::Info("No data-sources found with your requested flags!");
    return {};
  }
  std::vector<util::Row> rows;
  for (const sdk::DataSourceItem& ds : *body.DataSources) {
    rows.push_back({Cell(ds.DataSourceType), Cell(ds.DataSourceId), Cell(ds.DisplayName),
                    Cell(ds.Description), Cell(ds.FileSystemId), Cell(ds.UserId),
                    Cell(ds.GmtCreateTime), Cell(ds.GmtModifyTime)});
  }
  // Eight columns put "Total" at index 6 and the count at index 7.
  util::PrintPretty(rows, DataSourceHeader(),
                    TotalFooter(DataSourceHeader().size(), body.TotalCount.value_or(0)));
  return {};
}

Result<void> GetDataSource(const manager::CommandManager& mgr,
                           const util::RootConfiguration& root, const std::string& id) {
  return GetDataSource(mgr, [&root] { return NewClient(root); }, root, id);
}

Result<void> GetDataSource(const manager::CommandManager& mgr, const ClientFactory& factory,
                           const util::RootConfiguration& root, const std::string& id) {
  if (auto ok = NeedId(id, "data source"); !ok) return ok;
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  auto resp = (*client)->GetDataSourceWithOptions(id, CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  if (root.Output != util::OutputForm::kTable) {
    util::PrintData(resp->Body.value_or(sdk::GetDataSourceResponseBody{}), root.Output);
    return {};
  }
  // No masked field is passed, so every data-source field prints as stored.
  PrintFieldTable(resp->Body.value_or(sdk::GetDataSourceResponseBody{}), DataSourceFields());
  return {};
}

Result<bool> DeleteDataSource(const manager::CommandManager& mgr,
                              const util::RootConfiguration& root,
                              const DeleteDataSourceConfiguration& config) {
  return DeleteDataSource(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<bool> DeleteDataSource(const manager::CommandManager& mgr, const ClientFactory& factory,
                              const util::RootConfiguration& root,
                              const DeleteDataSourceConfiguration& config) {
  // The empty-ID check runs first, so neither the factory nor the prompt is reached.
  if (auto ok = NeedId(config.DataSourceId, "data source"); !ok) return Fail(ok.error());
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  if (!config.CmdConfig.Force &&
      !util::AskForConfirmation("Are you sure to delete the data source [" +
                                config.DataSourceId + "] ?")) {
    return false;
  }
  auto resp = (*client)->DeleteDataSourceWithOptions(config.DataSourceId,
                                                     CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  return true;
}

}  // namespace oxt::wrapper
