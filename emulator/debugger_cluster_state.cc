/*
 * Serves the debugger and cluster-information operations of the emulated service from seeded JSON
 * and the Collection store. Debugger configs and templates live in two Collections. Per-job
 * configs, results, cluster totals and requests, and nodes are plain copies replaced by LoadSeed.
 * Each handler returns a DebuggerClusterAnswer, either a 200 body or an HTTP status with an error
 * code and message. Optional Jobs callbacks let handlers see jobs created elsewhere: the request
 * body of a created job and whether a job exists.
 */
#include "debugger_cluster_state.h"

#include <utility>

namespace oxt::emulator {
namespace {

// Builds the answer in the order status, code, message, body; errors carry an empty body.
DebuggerClusterAnswer Error(int status, std::string code, std::string message) {
  return DebuggerClusterAnswer{status, std::move(code), std::move(message), {}};
}

DebuggerClusterAnswer Ok(json::Object body) {
  return DebuggerClusterAnswer{200, {}, {}, std::move(body)};
}

// Every validation failure maps to 400 InvalidParameter with the given text.
DebuggerClusterAnswer Invalid(std::string message) {
  return Error(400, "InvalidParameter", std::move(message));
}

DebuggerClusterAnswer JobNotFound(const std::string& job_id) {
  return Error(404, "JobNotFound", "job " + job_id + " not found");
}

DebuggerClusterAnswer ConfigNotFound(const std::string& id) {
  return Error(404, "DebuggerConfigNotFound", "debugger config " + id + " not found");
}

// The body of a call as an object, or nullopt.
std::optional<json::Object> BodyObject(const std::string& body) {
  auto parsed = json::Parse(body);
  if (!parsed || !parsed->IsObject()) return std::nullopt;
  return parsed->AsObject();
}

// Records keyed by their "JobId" from a seed list.
Result<std::map<std::string, json::Object>> ByJob(const json::Value* list,
                                                  std::string_view where) {
  std::map<std::string, json::Object> out;
  if (list == nullptr) return out;
  const json::Array* items = list->IfArray();
  if (items == nullptr) {
    return Fail(std::string(where) + " must be an array of objects", ErrorKind::kValidation);
  }
  for (std::size_t i = 0; i < items->size(); ++i) {
    const std::string at = std::string(where) + "[" + std::to_string(i) + "]";
    const json::Object* o = (*items)[i].IfObject();
    if (o == nullptr) return Fail(at + " must be an object", ErrorKind::kValidation);
    const std::string job_id = MemberText(*o, "JobId");
    if (job_id.empty()) return Fail(at + ": JobId is required", ErrorKind::kValidation);
    out[job_id] = *o;
  }
  return out;
}

// An absent member becomes an empty object rather than an error.
Result<json::Object> ObjectOr(const json::Value* v, std::string_view where) {
  if (v == nullptr) return json::Object{};
  if (!v->IsObject()) {
    return Fail(std::string(where) + " must be an object", ErrorKind::kValidation);
  }
  return v->AsObject();
}

// A listing's page under `items_key` with TotalCount; DisplayName filters
// by substring.
DebuggerClusterAnswer ListPage(const Collection& records,
                               const std::map<std::string, std::string>& query,
                               const std::string& items_key) {
  auto q = ListQueryFrom(query);
  if (!q) return Invalid(q.error().text);
  if (auto it = query.find("DisplayName"); it != query.end() && !it->second.empty()) {
    q->contains["DisplayName"] = it->second;
  }
  CollectionPage page = records.List(*q);
  json::Object body;
  body.Set(items_key, json::Value(std::move(page.items)));
  body.Set("TotalCount", page.total_count);
  return Ok(std::move(body));
}

// A number of a JSON body member, or `fallback` when absent.
Result<std::int64_t> BodyInt(const json::Object& body, std::string_view key,
                             std::int64_t fallback) {
  const json::Value* v = body.Find(key);
  if (v == nullptr) return fallback;
  const std::string* text = v->IfNumberText();
  if (text == nullptr) {
    return Fail(std::string(key) + " must be a number", ErrorKind::kValidation);
  }
  try {
    std::size_t used = 0;
    const long long n = std::stoll(*text, &used);
    if (used != text->size()) throw std::invalid_argument(*text);
    return n;
  } catch (const std::exception&) {
    return Fail(std::string(key) + " must be an integer", ErrorKind::kValidation);
  }
}

}  // namespace

// Both stores key records by DebuggerConfigId; only the generated prefixes differ ("dc-" and
// "dct-").
DebuggerClusterState::DebuggerClusterState(Jobs jobs)
    : jobs_(std::move(jobs)),
      configs_({.id_key = "DebuggerConfigId", .id_prefix = "dc-"}),
      templates_({.id_key = "DebuggerConfigId", .id_prefix = "dct-"}) {}

// A non-object seed acts as an empty one and clears everything. Configs and templates are replaced
// first, so a later failure leaves them already replaced. The remaining parts are validated into
// locals and assigned only after all of them pass.
Result<void> DebuggerClusterState::LoadSeed(const json::Value& seed) {
  const json::Object empty;
  const json::Object* root = seed.IfObject();
  if (root == nullptr) root = &empty;
  if (const json::Value* v = root->Find("DebuggerConfigs")) {
    if (auto r = configs_.Load(*v, "DebuggerConfigs"); !r) return r;
  } else {
    configs_.Clear();
  }
  if (const json::Value* v = root->Find("DebuggerConfigTemplates")) {
    if (auto r = templates_.Load(*v, "DebuggerConfigTemplates"); !r) return r;
  } else {
    templates_.Clear();
  }
  auto job_configs = ByJob(root->Find("JobDebuggerConfigs"), "JobDebuggerConfigs");
  if (!job_configs) return Fail(std::move(job_configs.error()));
  auto results = ByJob(root->Find("DebuggerResults"), "DebuggerResults");
  if (!results) return Fail(std::move(results.error()));
  auto total = ObjectOr(root->Find("ClusterTotal"), "ClusterTotal");
  if (!total) return Fail(std::move(total.error()));
  auto request = ObjectOr(root->Find("ClusterRequest"), "ClusterRequest");
  if (!request) return Fail(std::move(request.error()));
  std::vector<json::Object> nodes;
  if (const json::Value* v = root->Find("ClusterNodes")) {
    const json::Array* items = v->IfArray();
    if (items == nullptr) {
      return Fail("ClusterNodes must be an array of objects", ErrorKind::kValidation);
    }
    for (std::size_t i = 0; i < items->size(); ++i) {
      const json::Object* o = (*items)[i].IfObject();
      if (o == nullptr) {
        return Fail("ClusterNodes[" + std::to_string(i) + "] must be an object",
                    ErrorKind::kValidation);
      }
      nodes.push_back(*o);
    }
  }
  job_configs_ = std::move(*job_configs);
  results_ = std::move(*results);
  cluster_total_ = std::move(*total);
  cluster_request_ = std::move(*request);
  nodes_ = std::move(nodes);
  stopped_.clear();
  return {};
}

// A job counts as known when seeded with a result or a config, or when the optional exists
// callback reports it.
bool DebuggerClusterState::JobKnown(const std::string& job_id) const {
  return results_.contains(job_id) || job_configs_.contains(job_id) ||
         (jobs_.exists && jobs_.exists(job_id));
}

// Only DisplayName and the page parameters pass through, so SortBy and Order are dropped and the
// collection's default sort, newest GmtCreateTime first, applies.
DebuggerClusterAnswer DebuggerClusterState::ListDebuggerConfigTemplates(
    const std::map<std::string, std::string>& query) const {
  // Templates are listed in a fixed order: no sorting parameters.
  std::map<std::string, std::string> paging;
  for (const char* key : {"DisplayName", "PageNumber", "PageSize"}) {
    if (auto it = query.find(key); it != query.end()) paging.insert(*it);
  }
  return ListPage(templates_, paging, "DebuggerConfigTemplates");
}

DebuggerClusterAnswer DebuggerClusterState::ListDebuggerConfigs(
    const std::map<std::string, std::string>& query) const {
  return ListPage(configs_, query, "DebuggerConfigs");
}

// Only the listed members are copied, so any other seeded member is left out of the single-record
// answer.
DebuggerClusterAnswer DebuggerClusterState::GetDebuggerConfig(const std::string& id) const {
  const json::Object* record = configs_.Find(id);
  if (record == nullptr) return ConfigNotFound(id);
  json::Object body;
  for (const char* key :
       {"Content", "DebuggerConfigId", "Description", "DisplayName", "GmtCreateTime"}) {
    if (const json::Value* v = record->Find(key)) body.Set(key, *v);
  }
  // The single record names its modification time differently from the
  // listing's records.
  if (const json::Value* v = record->Find("GmtModifyTime")) body.Set("GmtModifiedTime", *v);
  return Ok(std::move(body));
}

// Only Content, Description and DisplayName are taken, and each must be a string if present.
// DisplayName and Content must also be non-empty. The record carries no ID, so Add generates one
// with the "dc-" prefix.
DebuggerClusterAnswer DebuggerClusterState::CreateDebuggerConfig(const std::string& body) {
  auto request = BodyObject(body);
  if (!request) return Invalid("The request body must be a JSON object.");
  json::Object record;
  for (const char* key : {"Content", "Description", "DisplayName"}) {
    if (const json::Value* v = request->Find(key)) {
      if (!v->IsString()) return Invalid(std::string(key) + " must be a string");
      record.Set(key, *v);
    }
  }
  for (const char* key : {"DisplayName", "Content"}) {
    if (MemberText(record, key).empty()) return Invalid(std::string(key) + " is required");
  }
  json::Object answer;
  answer.Set("DebuggerConfigId", configs_.Add(std::move(record)));
  return Ok(std::move(answer));
}

// Echoes the removed ID. An unknown ID gives 404 DebuggerConfigNotFound.
DebuggerClusterAnswer DebuggerClusterState::DeleteDebuggerConfig(const std::string& id) {
  if (!configs_.Remove(id)) return ConfigNotFound(id);
  json::Object answer;
  answer.Set("DebuggerConfigId", id);
  return Ok(std::move(answer));
}

// Looks in order at the seeded per-job configs, then the DebuggerConfigContent string of the job's
// create request. A known job with neither gets a config-not-found 404; an unknown job gets
// JobNotFound.
DebuggerClusterAnswer DebuggerClusterState::GetJobDebuggerConfig(
    const std::string& job_id) const {
  if (auto it = job_configs_.find(job_id); it != job_configs_.end()) return Ok(it->second);
  if (jobs_.request_body) {
    if (auto created = jobs_.request_body(job_id)) {
      auto request = BodyObject(*created);
      const json::Value* content =
          request ? request->Find("DebuggerConfigContent") : nullptr;
      if (content != nullptr && content->IsString()) {
        json::Object body;
        body.Set("DebuggerConfigContent", *content);
        body.Set("JobId", job_id);
        return Ok(std::move(body));
      }
    }
  }
  if (!JobKnown(job_id)) return JobNotFound(job_id);
  return Error(404, "DebuggerConfigNotFound", "job " + job_id + " has no debugger config");
}

// A known job without a seeded result answers 200 with only its JobId.
DebuggerClusterAnswer DebuggerClusterState::GetDebuggerResult(const std::string& job_id) const {
  if (auto it = results_.find(job_id); it != results_.end()) return Ok(it->second);
  if (!JobKnown(job_id)) return JobNotFound(job_id);
  json::Object body;
  body.Set("JobId", job_id);
  return Ok(std::move(body));
}

// JobId is read with MemberText, so a numeric JobId is accepted as its text. Only known jobs are
// recorded as stopped.
DebuggerClusterAnswer DebuggerClusterState::StopDebuggerJobs(const std::string& body) {
  auto request = BodyObject(body);
  if (!request) return Invalid("The request body must be a JSON object.");
  const std::string job_id = MemberText(*request, "JobId");
  if (job_id.empty()) return Invalid("JobId is required");
  if (!JobKnown(job_id)) return JobNotFound(job_id);
  stopped_.insert(job_id);
  return Ok({});
}

// Returns the seeded object unchanged, or an empty object when the seed had none.
DebuggerClusterAnswer DebuggerClusterState::GetClusterTotalInfo() const {
  json::Object body;
  body.Set("ClusterTotal", cluster_total_);
  return Ok(std::move(body));
}

// Returns the seeded ClusterRequest object as is; it is empty when not seeded.
DebuggerClusterAnswer DebuggerClusterState::GetClusterRequestInfo() const {
  json::Object body;
  body.Set("ClusterRequest", cluster_request_);
  return Ok(std::move(body));
}

// An empty body is allowed and means page 1 with page_size 0, which returns every node. The range
// limits keep (page-1)*size far below overflow. With 5 nodes, page 2 and size 3 give nodes 3 and
// 4, and a page past the end gives no items. No total is returned.
DebuggerClusterAnswer DebuggerClusterState::ListClusterNodeInfos(const std::string& body) const {
  json::Object request;
  if (!body.empty()) {
    auto parsed = BodyObject(body);
    if (!parsed) return Invalid("The request body must be a JSON object.");
    request = std::move(*parsed);
  }
  auto page = BodyInt(request, "current_page", 1);
  if (!page) return Invalid(page.error().text);
  auto size = BodyInt(request, "page_size", 0);
  if (!size) return Invalid(size.error().text);
  if (*page < 1 || *page > 1000000000 || *size < 0 || *size > 100000) {
    return Invalid("current_page must be from 1 to 1000000000 and page_size from 0 to 100000");
  }
  json::Array items;
  const std::size_t first =
      *size == 0 ? 0 : static_cast<std::size_t>((*page - 1) * *size);
  for (std::size_t i = first; i < nodes_.size(); ++i) {
    // With a positive size, the loop stops after `size` nodes from `first`.
    if (*size > 0 && i >= first + static_cast<std::size_t>(*size)) break;
    items.emplace_back(nodes_[i]);
  }
  json::Object infos;
  // Items are nested under ClusterNodeInfos.items, matching the lower-case request keys rather
  // than the other answers' style.
  infos.Set("items", json::Value(std::move(items)));
  json::Object answer;
  answer.Set("ClusterNodeInfos", json::Value(std::move(infos)));
  return Ok(std::move(answer));
}

}  // namespace oxt::emulator
