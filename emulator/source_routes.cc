// Operations of code sources, data sources and tensorboards as the service
// answers them.

#include <utility>

#include "source_state.h"

namespace oxt::emulator {
namespace {

// A missing key reads as an empty string, exactly like a key present with an empty value; callers
// cannot tell the two apart.
std::string Param(const std::map<std::string, std::string>& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

// Error answers carry an empty body; the code and message hold the whole answer.
SourceAnswer Error(int status, std::string code, std::string message) {
  return SourceAnswer{status, std::move(code), std::move(message), {}};
}

// Success answers leave code and message empty.
SourceAnswer Ok(json::Object body) { return SourceAnswer{200, {}, {}, std::move(body)}; }

// For NotFound("CodeSourceNotFound", "code source", "cs-1") the message reads "code source cs-1
// not found".
SourceAnswer NotFound(std::string_view code, std::string_view what, const std::string& id) {
  return Error(404, std::string(code), std::string(what) + " " + id + " not found");
}

// The create body as an object with the string members of `keys`; `required`
// must be present and non-empty.
Result<json::Object> CreateBody(const SourceCall& call, std::initializer_list<const char*> keys,
                                std::initializer_list<const char*> required) {
  // A body that fails to parse and one that parses to a non-object get the same validation
  // message.
  auto parsed = json::Parse(call.body);
  if (!parsed || !parsed->IsObject()) {
    return Fail("The request body must be a JSON object.", ErrorKind::kValidation);
  }
  json::Object record;
  // Only members named in `keys` are copied and others are dropped silently, but a listed member
  // holding a non-string, such as a number or null, fails the whole create.
  for (const char* key : keys) {
    if (const json::Value* v = parsed->AsObject().Find(key)) {
      if (!v->IsString()) {
        return Fail(std::string(key) + " must be a string", ErrorKind::kValidation);
      }
      record.Set(key, *v);
    }
  }
  // Required keys are checked on the copied record, so a required key not also listed in `keys`
  // could never be satisfied.
  for (const char* key : required) {
    if (MemberText(record, key).empty()) {
      return Fail(std::string(key) + " is required", ErrorKind::kValidation);
    }
  }
  return record;
}

// A listing: the query's paging and order, plus filters; the page under
// `items_key` with TotalCount.
template <class ListFn>
SourceAnswer ListAnswer(const SourceCall& call, const std::string& items_key,
                        std::map<std::string, std::string> equals,
                        std::map<std::string, std::string> contains, ListFn list) {
  // Bad paging or ordering parameters are refused with 400 before any filter is set or any record
  // is read.
  auto query = ListQueryFrom(call.query);
  if (!query) return Error(400, "InvalidParameter", query.error().text);
  // The handler's filters replace whatever the query parser put there; absent parameters arrive as
  // empty strings from Param.
  query->equals = std::move(equals);
  query->contains = std::move(contains);
  // The listing goes through the callback so that TensorboardStore::List can bring statuses up to
  // date before paging.
  CollectionPage page = list(*query);
  json::Object body;
  body.Set(items_key, json::Value(std::move(page.items)));
  body.Set("TotalCount", page.total_count);
  return Ok(std::move(body));
}

// Used for create, delete, start, stop and end-status answers alike: a 200 body whose only member
// is the id.
SourceAnswer Created(const std::string& id_key, const std::string& id) {
  json::Object body;
  body.Set(id_key, id);
  return Ok(std::move(body));
}

SourceAnswer Get(const Collection& c, const std::string& id, std::string_view code,
                 std::string_view what) {
  const json::Object* record = c.Find(id);
  if (record == nullptr) return NotFound(code, what, id);
  // The answer holds a copy of the stored record, so later changes to the answer body do not reach
  // the collection.
  return Ok(*record);
}

SourceAnswer Delete(Collection& c, const std::string& id_key, const std::string& id,
                    std::string_view code, std::string_view what) {
  // Delete answers with the same one-member id body as a create.
  if (!c.Remove(id)) return NotFound(code, what, id);
  return Created(id_key, id);
}

}  // namespace

// ---- code sources ----

SourceAnswer SourceState::CreateCodeSource(const SourceCall& call) {
  auto record = CreateBody(call,
                           {"CodeBranch", "CodeRepo", "CodeRepoAccessToken", "CodeRepoUserName",
                            "Description", "DisplayName", "MountPath"},
                           {"DisplayName", "CodeRepo"});
  if (!record) return Error(400, "InvalidParameter", record.error().text);
  // UserId is set from the signed caller after validation and is not among the accepted keys, so a
  // body cannot choose it.
  record->Set("UserId", call.caller);
  // The collection assigns the id, with the "cs-" prefix given in SourceState's constructor.
  return Created("CodeSourceId", code_sources.Add(std::move(*record)));
}

SourceAnswer SourceState::ListCodeSources(const SourceCall& call) {
  // Code sources filter only by a DisplayName substring; no exact-match filters apply.
  return ListAnswer(call, "CodeSources", {}, {{"DisplayName", Param(call.query, "DisplayName")}},
                    [this](const CollectionQuery& q) { return code_sources.List(q); });
}

SourceAnswer SourceState::GetCodeSource(const SourceCall& call) {
  return Get(code_sources, Param(call.path, "CodeSourceId"), "CodeSourceNotFound",
             "code source");
}

SourceAnswer SourceState::DeleteCodeSource(const SourceCall& call) {
  return Delete(code_sources, "CodeSourceId", Param(call.path, "CodeSourceId"),
                "CodeSourceNotFound", "code source");
}

// ---- data sources ----

SourceAnswer SourceState::CreateDataSource(const SourceCall& call) {
  auto record = CreateBody(call,
                           {"DataSourceType", "Description", "DisplayName", "Endpoint",
                            "FileSystemId", "MountPath", "Options", "Path"},
                           {"DisplayName"});
  if (!record) return Error(400, "InvalidParameter", record.error().text);
  record->Set("UserId", call.caller);
  return Created("DataSourceId", data_sources.Add(std::move(*record)));
}

SourceAnswer SourceState::ListDataSources(const SourceCall& call) {
  // DataSourceType must match exactly, while DisplayName matches as a substring.
  return ListAnswer(call, "DataSources", {{"DataSourceType", Param(call.query, "DataSourceType")}},
                    {{"DisplayName", Param(call.query, "DisplayName")}},
                    [this](const CollectionQuery& q) { return data_sources.List(q); });
}

SourceAnswer SourceState::GetDataSource(const SourceCall& call) {
  return Get(data_sources, Param(call.path, "DataSourceId"), "DataSourceNotFound",
             "data source");
}

SourceAnswer SourceState::DeleteDataSource(const SourceCall& call) {
  return Delete(data_sources, "DataSourceId", Param(call.path, "DataSourceId"),
                "DataSourceNotFound", "data source");
}

// ---- tensorboards ----

SourceAnswer SourceState::CreateTensorboard(const SourceCall& call) {
  auto record = CreateBody(call, {"DataSourceId", "DisplayName", "JobId", "SummaryPath"},
                           {"DataSourceId", "DisplayName"});
  if (!record) return Error(400, "InvalidParameter", record.error().text);
  // TensorboardStore::Create copies the validated members itself, adds UserId and sets the
  // tensorboard moving from "Creating".
  const std::string id = tensorboards.Create(*record, call.caller);
  json::Object body;
  // The answer echoes the two linked ids with the new TensorboardId, not the full record.
  body.Set("DataSourceId", MemberText(*record, "DataSourceId"));
  body.Set("JobId", MemberText(*record, "JobId"));
  body.Set("TensorboardId", id);
  return Ok(std::move(body));
}

SourceAnswer SourceState::ListTensorboards(const SourceCall& call) {
  return ListAnswer(call, "Tensorboards",
                    {{"JobId", Param(call.query, "JobId")},
                     {"Status", Param(call.query, "Status")},
                     {"TensorboardId", Param(call.query, "TensorboardId")}},
                    {{"DisplayName", Param(call.query, "DisplayName")}},
                    [this](const CollectionQuery& q) { return tensorboards.List(q); });
}

SourceAnswer SourceState::GetTensorboard(const SourceCall& call) {
  const std::string id = Param(call.path, "TensorboardId");
  // poll=true lets advance-on-poll mode step the status after this answer, so the client sees each
  // status once before it changes.
  auto record = tensorboards.Get(id, /*poll=*/true);
  if (!record) return NotFound("TensorboardNotFound", "tensorboard", id);
  return Ok(std::move(*record));
}

SourceAnswer SourceState::DeleteTensorboard(const SourceCall& call) {
  const std::string id = Param(call.path, "TensorboardId");
  // Remove drops any pending status move along with the record.
  if (!tensorboards.Remove(id)) return NotFound("TensorboardNotFound", "tensorboard", id);
  return Created("TensorboardId", id);
}

SourceAnswer SourceState::StartTensorboard(const SourceCall& call) {
  const std::string id = Param(call.path, "TensorboardId");
  // Start and Stop report a missing tensorboard as 404; for an existing one they restart its
  // status sequence whatever its current status.
  if (!tensorboards.Start(id)) return NotFound("TensorboardNotFound", "tensorboard", id);
  return Created("TensorboardId", id);
}

SourceAnswer SourceState::StopTensorboard(const SourceCall& call) {
  const std::string id = Param(call.path, "TensorboardId");
  if (!tensorboards.Stop(id)) return NotFound("TensorboardNotFound", "tensorboard", id);
  return Created("TensorboardId", id);
}

SourceAnswer SourceState::SetTensorboardEndStatus(const SourceCall& call) {
  const std::string id = Param(call.path, "TensorboardId");
  // A body that fails to parse, lacks Status or holds a non-string Status is refused, all with the
  // same 400 message.
  auto parsed = json::Parse(call.body);
  const json::Value* status = parsed ? parsed->Find("Status") : nullptr;
  const std::string* text = status ? status->IfString() : nullptr;
  if (text == nullptr || text->empty()) {
    return Error(400, "InvalidParameter", "Status must be a non-empty string");
  }
  // A valid Status for a missing tensorboard still answers 404.
  if (!tensorboards.SetEndStatus(id, *text)) {
    return NotFound("TensorboardNotFound", "tensorboard", id);
  }
  return Created("TensorboardId", id);
}

}  // namespace oxt::emulator
