/*
 * Serves the emulated HTTP API. Handle takes one IncomingRequest under a single mutex, numbers it,
 * and turns it into a Reply. Paths under /_emulator/ go to the control API, which answers loopback
 * clients only. Any other path is matched against a table of methods and path patterns, remembered
 * for inspection, given any pending fault for its operation, checked for a signature and API
 * version, and passed to a handler. Handlers translate between HTTP and the job, pipeline, image
 * and quota, debugger and cluster, login and source stores, adding the call's RequestId to most
 * answers. Reset reloads the stores from the same seed and clears faults, remembered requests,
 * terminal frames and the request counter, so request and run ids repeat after a reset.
 */
#include "service.h"
#include "pod_log_control.h"
#include "base/text.h"

#include <array>
#include <charconv>
#include <utility>
#include <vector>

namespace oxt::emulator {

// Holds everything a handler needs from one call. request refers to the caller's IncomingRequest
// and is only valid while the call is handled. caller stays empty for unsigned routes and control
// calls.
struct Service::Call {
  const IncomingRequest& request;
  ParsedTarget target;
  std::map<std::string, std::string> path;  // decoded path placeholders
  std::string request_id;
  std::uint64_t request_number = 0;
  std::string caller;  // access key id of a signed call

  // Absent and empty parameters both give empty text; HasQuery tells them apart.
  std::string Query(const std::string& key) const {
    auto it = target.query.find(key);
    return it == target.query.end() ? std::string() : it->second;
  }
  bool HasQuery(const std::string& key) const { return target.query.contains(key); }
};

namespace {

// Routes: method, operation or control name, path pattern with {Name}
// placeholders, handler, and whether the call is served unsigned (a login,
// made before the caller has keys).
struct Route {
  std::string_view method;
  std::string_view name;
  std::string_view pattern;
  Service::Handler handler;
  bool unsigned_call = false;
};

// Keeps empty segments, so "/api/v1/jobs" gives "", "api", "v1", "jobs", and a trailing slash adds
// one more. That is why the GetClusterTotalInfo pattern matches only with its trailing slash.
std::vector<std::string_view> Split(std::string_view path) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

// Segments must match one to one, so their counts must agree. Literal segments are compared still
// encoded. A placeholder needs a non-empty segment, which is decoded without turning '+' into a
// space. Because the path is split first, "/api/v1/jobs/a%2Fb" matches {JobId} with JobId "a/b".
std::optional<std::map<std::string, std::string>> Match(std::string_view pattern,
                                                        std::string_view raw_path) {
  const auto want = Split(pattern);
  const auto have = Split(raw_path);
  if (want.size() != have.size()) return std::nullopt;
  std::map<std::string, std::string> params;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i].starts_with('{') && want[i].ends_with('}')) {
      if (have[i].empty()) return std::nullopt;
      params[std::string(want[i].substr(1, want[i].size() - 2))] =
          PercentDecode(have[i], false);
    } else if (want[i] != have[i]) {
      return std::nullopt;
    }
  }
  return params;
}

Reply JobNotFound(const Service::Call& call, const std::string& job_id) {
  return ErrorReply(404, call.request_id, "JobNotFound", "job " + job_id + " not found");
}

// The answer for a pod that cannot be found: the job's own 404 when the job
// itself is unknown.
Reply PodNotFound(const Service::Call& call, JobStore& store, const std::string& job_id,
                  const std::string& pod_id) {
  // Pods is used only to tell whether the job itself is known, which chooses JobNotFound over
  // PodNotFound.
  if (!store.Pods(job_id)) return JobNotFound(call, job_id);
  return ErrorReply(404, call.request_id, "PodNotFound", "pod " + pod_id + " not found");
}

// An optional integer query parameter within [lo, hi].
Result<std::int64_t> IntParam(const Service::Call& call, const std::string& key,
                              std::int64_t fallback, std::int64_t lo, std::int64_t hi) {
  // Absent or empty text gives fallback; otherwise the whole text must be a decimal in [lo, hi].
  // For PageSize with range 1 to 1000, "1001" or "10a" fail with "PageSize must be an integer from
  // 1 to 1000".
  if (!call.HasQuery(key) || call.Query(key).empty()) return fallback;
  const std::string text = call.Query(key);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < lo || n > hi) {
    return Fail(key + " must be an integer from " + std::to_string(lo) + " to " +
                    std::to_string(hi),
                ErrorKind::kValidation);
  }
  return n;
}

// Keeps the first MaxEventsNum events (2000 when not given, 0 keeps all).
// Returns the error answer for a malformed value.
std::optional<Reply> KeepFirstEvents(const Service::Call& call,
                                     std::vector<std::string>& events) {
  // With MaxEventsNum 2 and five events, the first two are kept. A value of 0, or one not below
  // the count, leaves the list alone.
  auto max = IntParam(call, "MaxEventsNum", 2000, 0, 1000000);
  if (!max) return ErrorReply(400, call.request_id, "InvalidParameter", max.error().text);
  if (*max > 0 && events.size() > static_cast<size_t>(*max)) {
    events.resize(static_cast<size_t>(*max));
  }
  return std::nullopt;
}

json::Array StringArray(const std::vector<std::string>& items) {
  json::Array out;
  out.reserve(items.size());
  for (const std::string& s : items) out.emplace_back(s);
  return out;
}

// A request id shaped like the service's: upper-case UUID text, derived
// from the call's number so that runs repeat.
std::string RequestIdText(std::uint64_t n) {
  // Two rounds each add a fixed step to state, mix it, and append its 16 nibbles, lowest first.
  // The 32 hex digits are then cut 8-4-4-4-12. The same n always gives the same id.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::uint64_t state = n;
  std::string hex;
  for (int round = 0; round < 2; ++round) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    for (int i = 0; i < 16; ++i) hex.push_back(kHex[(z >> (i * 4)) & 0xf]);
  }
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

bool IsLoopback(std::string_view addr) {
  return addr.starts_with("127.") || addr == "::1" || addr.starts_with("::ffff:127.");
}

// The final status a create-job body asks for through the environment
// variable or the job tag EMULATOR_FINAL_STATUS; "Succeeded" by default.
Result<std::string> RequestedFinalStatus(const json::Object& body) {
  constexpr std::string_view kKey = "EMULATOR_FINAL_STATUS";
  const json::Value* asked = nullptr;
  if (const json::Value* envs = body.Find("Envs")) asked = envs->Find(kKey);
  if (asked == nullptr) {
    if (const json::Value* settings = body.Find("Settings")) {
      if (const json::Value* tags = settings->Find("Tags")) asked = tags->Find(kKey);
    }
  }
  // Settings.Tags is consulted only when Envs has no such key, and when neither has it the job
  // succeeds. A value that is not text, or not a final status, is refused rather than ignored.
  if (asked == nullptr) return std::string("Succeeded");
  const std::string* text = asked->IfString();
  auto status = text ? CanonicalFinalStatus(*text) : std::nullopt;
  if (!status) {
    return Fail("EMULATOR_FINAL_STATUS must be Succeeded, Failed or Stopped",
                ErrorKind::kValidation);
  }
  return *status;
}

}  // namespace

// store_ is built from settings_.store, so settings_ must be declared, and thus initialized,
// before store_. The debugger cluster reads job request bodies and job existence through these
// lambdas, which call into store_ as it is at each call.
Service::Service(ServiceSettings settings)
    : settings_(std::move(settings)),
      store_(settings_.store),
      debugger_cluster_({.request_body = [this](const std::string& id) {
                           return store_.RequestBody(id);
                         },
                         .exists = [this](const std::string& id) {
                           return store_.Get(id, /*poll=*/false).has_value();
                         }}) {}

// Runs Reset before returning, so a seed that a store refuses yields an error and no Service.
Result<std::unique_ptr<Service>> Service::Create(ServiceSettings settings) {
  std::unique_ptr<Service> s(new Service(std::move(settings)));
  if (auto st = s->Reset(); !st) return Fail(std::move(st.error()));
  return s;
}

Result<void> Service::Reset() {
  // Stores are loaded one after another, and the first refusal is returned, leaving the stores
  // loaded before it already replaced. Without a seed, each store gets an empty object, which
  // .value() expects to load.
  if (settings_.seed) {
    if (auto st = store_.LoadSeed(*settings_.seed); !st) return st;
    if (auto st = pipelines_.LoadSeed(*settings_.seed); !st) return st;
    if (auto st = images_quotas_.LoadSeed(*settings_.seed); !st) return st;
  } else {
    store_.LoadSeed(json::Value(json::Object{})).value();
    pipelines_.LoadSeed(json::Value(json::Object{})).value();
    images_quotas_.LoadSeed(json::Value(json::Object{})).value();
  }
  if (auto st = debugger_cluster_.LoadSeed(settings_.seed.value_or(json::Value(json::Object{})));
      !st) {
    return st;
  }
  if (auto st = sources_.Reset(settings_.seed); !st) return st;
  // Faults, remembered requests, terminal frames and the counter are cleared only after the stores
  // accepted the seed. settings_, including keys added by logins, is not touched.
  faults_.Clear();
  last_.clear();
  terminal_frames_.clear();
  request_counter_ = 0;
  return {};
}

Reply Service::Handle(const IncomingRequest& request) {
  // One mutex serializes every call, so handlers run one at a time. RecordTerminalFrame takes the
  // same lock.
  std::lock_guard lock(mu_);
  Reply reply = HandleLocked(request);
  // The header is built from request_counter_ after handling. That value equals the call's number
  // except after a control reset, which sets the counter to 0.
  reply.headers.emplace("x-qrv-request-id", RequestIdText(request_counter_));
  return reply;
}

// Keeps a copy of one call for the control API, keyed by operation name, so only the latest call
// of each operation is kept. Header names are stored lower-cased, and Authorization and the
// security token are left out, so those two headers never appear in control answers.
void Service::Remember(std::string_view action, const IncomingRequest& request) {
  LastRequest seen;
  seen.method = request.method;
  ParsedTarget target = ParseTarget(request.target);
  seen.path = std::move(target.raw_path);
  seen.query = std::move(target.query);
  for (const auto& [name, value] : request.headers) {
    const std::string lower = base::ToLower(name);
    if (lower == "authorization" || lower == "x-qrv-security-token") continue;
    seen.headers.emplace(lower, value);
  }
  seen.body = request.body;
  last_.insert_or_assign(std::string(action), std::move(seen));
}

Reply Service::HandleLocked(const IncomingRequest& request) {
  // Numbers each call before any check, so unmatched paths and control calls also use up a request
  // number.
  const std::uint64_t number = ++request_counter_;
  const std::string request_id = RequestIdText(number);
  ParsedTarget target = ParseTarget(request.target);
  // Control paths are recognized before the route table and never reach faults, remembering or
  // signature checks.
  if (target.raw_path.starts_with("/_emulator/")) return HandleControl(request, request_id);

  // Routes are tried in order, and the first whose method and pattern both match wins. Several
  // operations share a path and differ only in method, such as the three on /api/v1/images.
  static const std::array kRoutes = {
      Route{"GET", "ListJobs", "/api/v1/jobs", &Service::ListJobs},
      Route{"POST", "CreateJob", "/api/v1/jobs", &Service::CreateJob},
      Route{"GET", "GetJob", "/api/v1/jobs/{JobId}", &Service::GetJob},
      Route{"DELETE", "DeleteJob", "/api/v1/jobs/{JobId}", &Service::DeleteJob},
      Route{"POST", "StopJob", "/api/v1/jobs/{JobId}/stop", &Service::StopJob},
      Route{"GET", "ListJobPods", "/api/v1/jobs/{JobId}/pods", &Service::ListJobPods},
      Route{"GET", "GetJobEvents", "/api/v1/jobs/{JobId}/events", &Service::GetJobEvents},
      Route{"GET", "GetPodEvents", "/api/v1/jobs/{JobId}/pods/{PodId}/events",
            &Service::GetPodEvents},
      Route{"GET", "GetPodLogs", "/api/v1/jobs/{JobId}/pods/{PodId}/logs",
            &Service::GetPodLogs},
      Route{"GET", "GetConfigs", "/api/v1/configs", &Service::GetConfigs},
      Route{"POST", "CreateRun", "/api/v1/runs", &Service::CreateRun},
      Route{"GET", "GetCallerProvider", "/api/v1/provider", &Service::GetCallerProvider},
      Route{"GET", "ListPipelines", "/api/v1/pipelines", &Service::ListPipelines},
      Route{"GET", "OpenTerminal", "/api/v1/jobs/{JobId}/pods/{PodId}/terminal",
            &Service::OpenTerminal},
      Route{"GET", "ListImages", "/api/v1/images",
            &Service::ServeImageQuota<&ImageQuotaStore::ListImages>},
      Route{"POST", "CreateImageSyncJob", "/api/v1/images",
            &Service::ServeImageQuota<&ImageQuotaStore::CreateImageSyncJob>},
      Route{"DELETE", "DeleteImage", "/api/v1/images",
            &Service::ServeImageQuota<&ImageQuotaStore::DeleteImage>},
      Route{"PUT", "SyncImage", "/api/v1/images/sync",
            &Service::ServeImageQuota<&ImageQuotaStore::SyncImage>},
      Route{"POST", "CreateImageWarmUpJob", "/api/v1/images/{ImageId}/warmup",
            &Service::ServeImageQuota<&ImageQuotaStore::CreateImageWarmUpJob>},
      Route{"POST", "CreateImage", "/api/v1/jobs/{JobId}/pods/{PodId}/SaveContainerImage",
            &Service::ServeImageQuota<&ImageQuotaStore::CreateImage>},
      Route{"GET", "ListKavoSpecs", "/api/v1/kavospecs",
            &Service::ServeImageQuota<&ImageQuotaStore::ListKavoSpecs>},
      Route{"GET", "ListQuotas", "/api/v1/quotas",
            &Service::ServeImageQuota<&ImageQuotaStore::ListQuotas>},
      Route{"POST", "CreateQuota", "/api/v1/quotas",
            &Service::ServeImageQuota<&ImageQuotaStore::CreateQuota>},
      Route{"GET", "GetQuota", "/api/v1/quotas/{QuotaId}",
            &Service::ServeImageQuota<&ImageQuotaStore::GetQuota>},
      Route{"PUT", "UpdateQuota", "/api/v1/quotas/{QuotaId}",
            &Service::ServeImageQuota<&ImageQuotaStore::UpdateQuota>},
      Route{"DELETE", "DeleteQuota", "/api/v1/quotas/{QuotaId}",
            &Service::ServeImageQuota<&ImageQuotaStore::DeleteQuota>},
      Route{"GET", "ListWorkspaces", "/api/v1/workspaces",
            &Service::ServeImageQuota<&ImageQuotaStore::ListWorkspaces>},
      Route{"POST", "CreateWorkspace", "/api/v1/workspaces",
            &Service::ServeImageQuota<&ImageQuotaStore::CreateWorkspace>},
      Route{"GET", "GetWorkspace", "/api/v1/workspaces/{WorkspaceId}",
            &Service::ServeImageQuota<&ImageQuotaStore::GetWorkspace>},
      Route{"DELETE", "DeleteWorkspace", "/api/v1/workspaces/{WorkspaceId}",
            &Service::ServeImageQuota<&ImageQuotaStore::DeleteWorkspace>},
      Route{"GET", "ListDebuggerConfigTemplates", "/api/v1/debuggerconfigtemplates",
            &Service::ListDebuggerConfigTemplates},
      Route{"GET", "ListDebuggerConfigs", "/api/v1/debuggerconfigs",
            &Service::ListDebuggerConfigs},
      Route{"POST", "CreateDebuggerConfig", "/api/v1/debuggerconfigs",
            &Service::CreateDebuggerConfig},
      Route{"GET", "GetDebuggerConfig", "/api/v1/debuggerconfigs/{DebuggerConfigId}",
            &Service::GetDebuggerConfig},
      Route{"DELETE", "DeleteDebuggerConfig", "/api/v1/debuggerconfigs/{DebuggerConfigId}",
            &Service::DeleteDebuggerConfig},
      Route{"GET", "GetJobDebuggerConfig", "/api/v1/jobs/{JobId}/debuggerconfig",
            &Service::GetJobDebuggerConfig},
      Route{"GET", "GetDebuggerResult", "/api/v1/jobs/{JobId}/debuggerresult",
            &Service::GetDebuggerResult},
      Route{"PUT", "StopDebuggerJobs", "/api/v1/batch/jobs/debuggerjobs/stop",
            &Service::StopDebuggerJobs},
      Route{"GET", "GetClusterTotalInfo", "/api/v1/data/total/",
            &Service::GetClusterTotalInfo},
      Route{"GET", "GetClusterRequestInfo", "/api/v1/data/request/running",
            &Service::GetClusterRequestInfo},
      Route{"GET", "ListClusterNodesInfo", "/api/v1/data/nodeInfos",
            &Service::ListClusterNodeInfos},
      Route{"POST", "Login", "/api/v1/user/login",
            &Service::ServeLogin<&LoginDesk::ServiceLogin>, true},
      Route{"POST", "LoginProxy", "/api/v1/users/login",
            &Service::ServeLogin<&LoginDesk::ProxyLogin>, true},
      Route{"POST", "CreateCodeSource", "/api/v1/codesources",
            &Service::ServeSources<&SourceState::CreateCodeSource>},
      Route{"GET", "ListCodeSources", "/api/v1/codesources",
            &Service::ServeSources<&SourceState::ListCodeSources>},
      Route{"GET", "GetCodeSource", "/api/v1/codesources/{CodeSourceId}",
            &Service::ServeSources<&SourceState::GetCodeSource>},
      Route{"DELETE", "DeleteCodeSource", "/api/v1/codesources/{CodeSourceId}",
            &Service::ServeSources<&SourceState::DeleteCodeSource>},
      Route{"POST", "CreateDataSource", "/api/v1/datasources",
            &Service::ServeSources<&SourceState::CreateDataSource>},
      Route{"GET", "ListDataSources", "/api/v1/datasources",
            &Service::ServeSources<&SourceState::ListDataSources>},
      Route{"GET", "GetDataSource", "/api/v1/datasources/{DataSourceId}",
            &Service::ServeSources<&SourceState::GetDataSource>},
      Route{"DELETE", "DeleteDataSource", "/api/v1/datasources/{DataSourceId}",
            &Service::ServeSources<&SourceState::DeleteDataSource>},
      Route{"POST", "CreateTensorboard", "/api/v1/tensorboards",
            &Service::ServeSources<&SourceState::CreateTensorboard>},
      Route{"GET", "ListTensorboards", "/api/v1/tensorboards",
            &Service::ServeSources<&SourceState::ListTensorboards>},
      Route{"GET", "GetTensorboard", "/api/v1/tensorboards/{TensorboardId}",
            &Service::ServeSources<&SourceState::GetTensorboard>},
      Route{"DELETE", "DeleteTensorboard", "/api/v1/tensorboards/{TensorboardId}",
            &Service::ServeSources<&SourceState::DeleteTensorboard>},
      Route{"PUT", "StartTensorboard", "/api/v1/tensorboards/{TensorboardId}/start",
            &Service::ServeSources<&SourceState::StartTensorboard>},
      Route{"PUT", "StopTensorboard", "/api/v1/tensorboards/{TensorboardId}/stop",
            &Service::ServeSources<&SourceState::StopTensorboard>},
  };
  const Route* route = nullptr;
  std::map<std::string, std::string> params;
  for (const Route& r : kRoutes) {
    if (r.method != request.method) continue;
    if (auto p = Match(r.pattern, target.raw_path)) {
      route = &r;
      params = std::move(*p);
      break;
    }
  }
  // An unmatched call is answered without being remembered or taking a fault.
  if (route == nullptr) {
    return ErrorReply(404, request_id, "InvalidAction.NotFound",
                      "No operation is served at " + request.method + " " + target.raw_path +
                          ".");
  }
  // Remembers the call before faults and signature checks, so a call that is refused or faulted
  // can still be inspected.
  Remember(route->name, request);

  Reply delayed;
  // Take hands back a pending fault for this operation, if any. With both status and body, the
  // body is sent raw. With a status alone, the service's error shape is built from the fault's
  // code and message. With generated body bytes and no status, the answer is 200. A status, drop,
  // reset or generated body ends the call here, before the signature check and without running the
  // handler.
  if (auto fault = faults_.Take(route->name)) {
    Reply r;
    if (fault->status && fault->body) {
      r.status = *fault->status;
      r.body = *fault->body;
    } else if (fault->status) {
      r = ErrorReply(*fault->status, request_id, fault->code, fault->message);
    }
    if (fault->body_bytes > 0 && !fault->status) r.status = 200;
    r.delay = fault->delay;
    r.drop = fault->drop;
    r.truncate_at = fault->truncate_at;
    r.reset = fault->reset;
    r.body_bytes = fault->body_bytes;
    if (fault->status || fault->drop || fault->reset || fault->body_bytes > 0) return r;
    delayed = std::move(r);  // a delay or a cut alone: serve the call, answer late or cut
  }

  // Login routes skip verification and get an empty Caller. A refused signature is answered with
  // the status, code and message the verifier chose.
  auto caller = route->unsigned_call ? Caller{}
                                      : VerifyRoaSignature(request, settings_.auth);
  if (!caller) {
    return ErrorReply(caller.error().status, request_id, caller.error().code,
                      caller.error().message);
  }
  // A missing version header is accepted. A present one must equal the version of the operation's
  // service, which is 2021-02-02 for the three pipeline operations.
  const std::string_view served =
      IsPipelineOperation(route->name) ? kPipelineApiVersion : kApiVersion;
  if (auto version = request.Header("x-qrv-version"); version && *version != served) {
    return ErrorReply(400, request_id, "InvalidVersion",
                      "The API version \"" + *version + "\" is not served; use " +
                          std::string(served) + ".");
  }
  // target and params are moved here, after their last use above.
  Call call{request, std::move(target), std::move(params), request_id, number,
            caller->access_key_id};
  Reply reply = (this->*route->handler)(call);
  // Only delay and truncate_at carry over from a fault. Without a fault, both are reset to their
  // defaults, overriding any value the handler set.
  reply.delay = delayed.delay;
  reply.truncate_at = delayed.truncate_at;
  return reply;
}

Reply Service::ListJobs(Call& call) {
  ListFilter f;
  f.display_name = call.Query("DisplayName");
  f.job_type = call.Query("JobType");
  f.status = call.Query("Status");
  f.workspace_id = call.Query("WorkspaceId");
  f.job_id = call.Query("JobId");
  f.start_time = call.Query("StartTime");
  f.end_time = call.Query("EndTime");
  const std::string job_ids = call.Query("JobIds");
  // JobIds is split on commas, each id is trimmed of spaces, and empty entries are dropped: " a,
  // ,b" gives a and b.
  for (std::string_view ids = job_ids; !ids.empty();) {
    const size_t comma = ids.find(',');
    std::string_view id = ids.substr(0, comma);
    while (!id.empty() && id.front() == ' ') id.remove_prefix(1);
    while (!id.empty() && id.back() == ' ') id.remove_suffix(1);
    if (!id.empty()) f.job_ids.emplace_back(id);
    if (comma == std::string_view::npos) break;
    ids.remove_prefix(comma + 1);
  }
  // Tags must parse as a JSON object whose every value is text. Any other shape gives 400 rather
  // than being ignored.
  if (const std::string tags = call.Query("Tags"); !tags.empty()) {
    auto parsed = json::Parse(tags);
    const json::Object* o = parsed ? parsed->IfObject() : nullptr;
    bool ok = o != nullptr;
    if (ok) {
      for (const json::Member& m : *o) {
        if (!m.value.IsString()) {
          ok = false;
          break;
        }
        f.tags[m.key] = m.value.AsString();
      }
    }
    if (!ok) {
      return ErrorReply(400, call.request_id, "InvalidParameter",
                        "Tags must be a JSON object of strings");
    }
  }
  const std::string show_own = base::ToLower(call.Query("ShowOwn"));
  // ShowOwn "true", in any case, limits the list to jobs of the caller's access key id.
  if (show_own == "true") f.own_user_id = call.caller;
  if (const std::string sort = call.Query("SortBy"); !sort.empty()) f.sort_by = sort;
  const std::string order = base::ToLower(call.Query("Order"));
  if (!order.empty() && order != "asc" && order != "desc") {
    return ErrorReply(400, call.request_id, "InvalidParameter", "Order must be asc or desc");
  }
  // Only asc sorts ascending; an absent Order sorts descending.
  f.ascending = order == "asc";
  // Both page parameters are checked before either is used, and the first bad one decides the
  // message.
  auto number = IntParam(call, "PageNumber", 1, 1, 1000000000);
  auto size = IntParam(call, "PageSize", 10, 1, 1000);
  for (const auto* p : {&number, &size}) {
    if (!*p) return ErrorReply(400, call.request_id, "InvalidParameter", p->error().text);
  }
  f.page_number = *number;
  f.page_size = *size;
  JobPage page = store_.List(f);
  json::Object body;
  body.Set("Jobs", json::Value(std::move(page.jobs)));
  body.Set("RequestId", call.request_id);
  body.Set("TotalCount", page.total_count);
  return JsonReply(200, body);
}

Reply Service::GetJob(Call& call) {
  const std::string& id = call.path["JobId"];
  auto job = store_.Get(id, /*poll=*/true);
  if (!job) return JobNotFound(call, id);
  // NeedDetail "false", in any case, removes Pods from the answer; any other value keeps them.
  if (base::ToLower(call.Query("NeedDetail")) == "false") job->Erase("Pods");
  job->Set("RequestId", call.request_id);
  return JsonReply(200, *job);
}

Reply Service::CreateJob(Call& call) {
  auto parsed = json::Parse(call.request.body);
  if (!parsed || !parsed->IsObject()) {
    return ErrorReply(400, call.request_id, "InvalidParameter",
                      "The request body must be a JSON object.");
  }
  // The final status is checked before the job is created, so a bad EMULATOR_FINAL_STATUS leaves
  // no job behind.
  auto final_status = RequestedFinalStatus(parsed->AsObject());
  if (!final_status) {
    return ErrorReply(400, call.request_id, "InvalidParameter", final_status.error().text);
  }
  const std::string id = store_.Create(parsed->AsObject(), call.caller, *final_status);
  // Keeps the raw body for the control API's job request view and for the debugger cluster.
  store_.SetRequestBody(id, call.request.body);
  json::Object body;
  body.Set("JobId", id);
  body.Set("RequestId", call.request_id);
  return JsonReply(200, body);
}

Reply Service::StopJob(Call& call) {
  const std::string& id = call.path["JobId"];
  if (!store_.Stop(id)) return JobNotFound(call, id);
  json::Object body;
  body.Set("JobId", id);
  body.Set("RequestId", call.request_id);
  return JsonReply(200, body);
}

Reply Service::DeleteJob(Call& call) {
  const std::string& id = call.path["JobId"];
  // Unfinished jobs are refused with 400 and JobStatusNotAllowed instead of being deleted.
  switch (store_.Delete(id)) {
    case DeleteOutcome::kNotFound:
      return JobNotFound(call, id);
    case DeleteOutcome::kNotFinished:
      return ErrorReply(400, call.request_id, "JobStatusNotAllowed",
                        "job " + id + " must be finished before it is deleted");
    case DeleteOutcome::kDeleted:
      break;
  }
  json::Object body;
  body.Set("JobId", id);
  body.Set("RequestId", call.request_id);
  return JsonReply(200, body);
}

Reply Service::ListJobPods(Call& call) {
  const std::string& id = call.path["JobId"];
  auto pods = store_.Pods(id);
  if (!pods) return JobNotFound(call, id);
  auto number = IntParam(call, "PageNumber", 1, 1, 1000000000);
  auto size = IntParam(call, "PageSize", 10, 1, 1000);
  for (const auto* p : {&number, &size}) {
    if (!*p) return ErrorReply(400, call.request_id, "InvalidParameter", p->error().text);
  }
  json::Array page;
  // Pages like ListPipelines. With 25 pods, PageNumber 3 and PageSize 10 start at index 20 and
  // return 5 pods, and a later page is empty while TotalCount stays 25. The parameter bounds keep
  // the product within 10^12.
  const auto first = static_cast<std::uint64_t>(*number - 1) * static_cast<std::uint64_t>(*size);
  for (std::uint64_t i = first; i < pods->size() && i < first + static_cast<std::uint64_t>(*size);
       ++i) {
    page.push_back((*pods)[static_cast<size_t>(i)]);
  }
  json::Object body;
  body.Set("Pods", json::Value(std::move(page)));
  body.Set("TotalCount", static_cast<std::int64_t>(pods->size()));
  // This answer spells its key requestId, in lower camel case.
  body.Set("requestId", call.request_id);
  return JsonReply(200, body);
}

Reply Service::GetJobEvents(Call& call) {
  const std::string& id = call.path["JobId"];
  auto events = store_.Events(id);
  if (!events) return JobNotFound(call, id);
  // A malformed MaxEventsNum is checked only after the job is found, so an unknown job is answered
  // with 404 first.
  if (auto bad = KeepFirstEvents(call, *events)) return *bad;
  json::Object body;
  body.Set("Events", json::Value(StringArray(*events)));
  body.Set("JobId", id);
  // This operation's request id is a number in the service's records.
  body.Set("RequestId", call.request_number);
  return JsonReply(200, body);
}

Reply Service::GetPodEvents(Call& call) {
  const std::string& id = call.path["JobId"];
  const std::string& pod = call.path["PodId"];
  auto events = store_.PodEvents(id, pod);
  if (!events) {
    return PodNotFound(call, store_, id, pod);
  }
  if (auto bad = KeepFirstEvents(call, *events)) return *bad;
  json::Object body;
  body.Set("Events", json::Value(StringArray(*events)));
  body.Set("JobId", id);
  body.Set("PodId", pod);
  // PodUid is looked up again for the answer, giving empty text if it is not found.
  body.Set("PodUid", store_.PodUid(id, pod).value_or(""));
  body.Set("RequestId", call.request_id);
  return JsonReply(200, body);
}

Reply Service::GetPodLogs(Call& call) {
  const std::string& id = call.path["JobId"];
  const std::string& pod = call.path["PodId"];
  auto logs = store_.PodLogs(id, pod);
  if (!logs) {
    return PodNotFound(call, store_, id, pod);
  }
  // MaxLines 0, the default, keeps the whole log.
  auto max = IntParam(call, "MaxLines", 0, 0, 1000000);
  if (!max) return ErrorReply(400, call.request_id, "InvalidParameter", max.error().text);
  // MaxLines keeps the last lines, as a tail does.
  if (*max > 0 && logs->size() > static_cast<size_t>(*max)) {
    // With five lines and MaxLines 2, the first three are erased, leaving the last two.
    logs->erase(logs->begin(), logs->end() - *max);
  }
  json::Object body;
  body.Set("JobId", id);
  body.Set("Logs", json::Value(StringArray(*logs)));
  body.Set("PodId", pod);
  body.Set("PodUid", store_.PodUid(id, pod).value_or(""));
  body.Set("RequestId", call.request_id);
  return JsonReply(200, body);
}

namespace {

// Turns a store answer into an error reply, or into its body with RequestId added.
// FromDebuggerCluster below does the same for debugger answers.
Reply FromPipeline(PipelineAnswer answer, const std::string& request_id) {
  if (answer.status != 200) {
    return ErrorReply(answer.status, request_id, answer.code, answer.message);
  }
  answer.body.Set("RequestId", request_id);
  return JsonReply(200, answer.body);
}

}  // namespace

Reply Service::GetConfigs(Call& call) {
  return FromPipeline(pipelines_.GetConfigs(), call.request_id);
}

Reply Service::CreateRun(Call& call) {
  return FromPipeline(pipelines_.CreateRun(call.request.body), call.request_id);
}

Reply Service::GetCallerProvider(Call& call) {
  return FromPipeline(pipelines_.GetCallerProvider(), call.request_id);
}

// The pipeline store reads the query as already decoded by ParseTarget.
Reply Service::ListPipelines(Call& call) {
  return FromPipeline(pipelines_.ListPipelines(call.target.query), call.request_id);
}

// Accepts the upgrade to the pod terminal when the pod exists.
Reply Service::OpenTerminal(Call& call) {
  const std::string& id = call.path["JobId"];
  const std::string& pod = call.path["PodId"];
  if (!store_.PodUid(id, pod)) return PodNotFound(call, store_, id, pod);
  Reply r;
  // 101 accepts the upgrade and carries no body.
  r.status = 101;
  return r;
}

// Keeps the most recent 1000 frames, dropping the oldest once the list is full. It takes mu_
// itself, so recording a frame and ShowTerminalFrames never overlap.
void Service::RecordTerminalFrame(const std::string& frame) {
  constexpr size_t kKeptFrames = 1000;
  std::lock_guard lock(mu_);
  if (terminal_frames_.size() == kKeptFrames) terminal_frames_.erase(terminal_frames_.begin());
  terminal_frames_.push_back(frame);
}

// One instance exists per ImageQuotaStore operation named in the route table. The store sees the
// decoded path and query, the raw body and the caller's key id.
template <StoreAnswer (ImageQuotaStore::*Op)(const StoreCall&)>
Reply Service::ServeImageQuota(Call& call) {
  StoreAnswer answer = (images_quotas_.*Op)(
      StoreCall{call.path, call.target.query, call.request.body, call.caller});
  if (answer.status != 200) {
    return ErrorReply(answer.status, call.request_id, answer.code, answer.message);
  }
  answer.body.Set("RequestId", call.request_id);
  return JsonReply(200, answer.body);
}

// ---- debugger configurations and cluster figures ----

namespace {

Reply FromDebuggerCluster(DebuggerClusterAnswer answer, const std::string& request_id) {
  if (answer.status != 200) {
    return ErrorReply(answer.status, request_id, answer.code, answer.message);
  }
  answer.body.Set("RequestId", request_id);
  return JsonReply(200, answer.body);
}

}  // namespace

// These wrappers pass the decoded query, a path id or the raw body to the matching debugger
// operation and add RequestId to successful answers.
Reply Service::ListDebuggerConfigTemplates(Call& call) {
  return FromDebuggerCluster(debugger_cluster_.ListDebuggerConfigTemplates(call.target.query),
                             call.request_id);
}
Reply Service::ListDebuggerConfigs(Call& call) {
  return FromDebuggerCluster(debugger_cluster_.ListDebuggerConfigs(call.target.query),
                             call.request_id);
}
Reply Service::GetDebuggerConfig(Call& call) {
  return FromDebuggerCluster(debugger_cluster_.GetDebuggerConfig(call.path["DebuggerConfigId"]),
                             call.request_id);
}
Reply Service::CreateDebuggerConfig(Call& call) {
  return FromDebuggerCluster(debugger_cluster_.CreateDebuggerConfig(call.request.body),
                             call.request_id);
}
Reply Service::DeleteDebuggerConfig(Call& call) {
  return FromDebuggerCluster(
      debugger_cluster_.DeleteDebuggerConfig(call.path["DebuggerConfigId"]), call.request_id);
}
Reply Service::GetJobDebuggerConfig(Call& call) {
  return FromDebuggerCluster(debugger_cluster_.GetJobDebuggerConfig(call.path["JobId"]),
                             call.request_id);
}
Reply Service::GetDebuggerResult(Call& call) {
  return FromDebuggerCluster(debugger_cluster_.GetDebuggerResult(call.path["JobId"]),
                             call.request_id);
}
Reply Service::StopDebuggerJobs(Call& call) {
  return FromDebuggerCluster(debugger_cluster_.StopDebuggerJobs(call.request.body),
                             call.request_id);
}
Reply Service::GetClusterTotalInfo(Call& call) {
  return FromDebuggerCluster(debugger_cluster_.GetClusterTotalInfo(), call.request_id);
}
Reply Service::GetClusterRequestInfo(Call& call) {
  return FromDebuggerCluster(debugger_cluster_.GetClusterRequestInfo(), call.request_id);
}
// The node listing is served on GET but passes the request body to the store.
Reply Service::ListClusterNodeInfos(Call& call) {
  return FromDebuggerCluster(debugger_cluster_.ListClusterNodeInfos(call.request.body),
                             call.request_id);
}

// A login that issues keys adds them to the keys that signatures are verified against, replacing
// any secret with the same id. Later signed calls with those keys therefore pass, and Reset does
// not remove them. The answer's status and body are sent as they are, without RequestId.
template <LoginAnswer (LoginDesk::*Op)(std::string_view) const>
Reply Service::ServeLogin(Call& call) {
  LoginAnswer answer = (login_.*Op)(call.request.body);
  if (answer.issued) settings_.auth.keys.insert_or_assign(answer.issued->first,
                                                          answer.issued->second);
  return JsonReply(answer.status, answer.body);
}

// Works like ServeImageQuota, for the code source, data source and tensorboard operations.
template <SourceAnswer (SourceState::*Op)(const SourceCall&)>
Reply Service::ServeSources(Call& call) {
  SourceAnswer answer =
      (sources_.*Op)(SourceCall{call.path, call.target.query, call.request.body, call.caller});
  if (answer.status != 200) {
    return ErrorReply(answer.status, call.request_id, answer.code, answer.message);
  }
  answer.body.Set("RequestId", call.request_id);
  return JsonReply(200, answer.body);
}

// ---- control API ----

Reply Service::HandleControl(const IncomingRequest& request, const std::string& request_id) {
  // The loopback check comes first, so a remote client gets 403 even for a path with no control
  // operation.
  if (!IsLoopback(request.remote_addr)) {
    return ErrorReply(403, request_id, "Forbidden",
                      "The control API answers loopback clients only.");
  }
  // Routes are matched by method and pattern in order, as in the main table. Pod log and status
  // calls go through the pod control helpers.
  static const std::array kRoutes = {
      Route{"POST", "faults", "/_emulator/faults", &Service::AddFault},
      Route{"DELETE", "faults", "/_emulator/faults", &Service::ClearFaults},
      Route{"POST", "reset", "/_emulator/reset", &Service::ResetState},
      Route{"GET", "requests", "/_emulator/requests/{Action}", &Service::ShowLastRequest},
      Route{"GET", "requests", "/_emulator/requests/{Action}/body",
            &Service::ShowLastRequestBody},
      Route{"GET", "jobs", "/_emulator/jobs/{JobId}/request", &Service::ShowJobRequest},
      Route{"POST", "jobs", "/_emulator/jobs/{JobId}/final-status",
            &Service::SetJobFinalStatus},
      Route{"POST", "jobs", "/_emulator/jobs/{JobId}/advance", &Service::AdvanceJob},
      Route{"POST", "jobs", "/_emulator/jobs/{JobId}/pods/{PodId}/logs",
            &Service::AppendPodLogLines},
      Route{"POST", "jobs", "/_emulator/jobs/{JobId}/pods/{PodId}/status", &Service::EndPod},
      Route{"GET", "terminal", "/_emulator/terminal/frames", &Service::ShowTerminalFrames},
      Route{"POST", "tensorboards", "/_emulator/tensorboards/{TensorboardId}/end-status",
            &Service::ServeSources<&SourceState::SetTensorboardEndStatus>},
  };
  ParsedTarget target = ParseTarget(request.target);
  for (const Route& r : kRoutes) {
    if (r.method != request.method) continue;
    auto params = Match(r.pattern, target.raw_path);
    if (!params) continue;
    // Control calls carry the current request number and no caller.
    Call call{request, std::move(target), std::move(*params), request_id, request_counter_, ""};
    return (this->*r.handler)(call);
  }
  return ErrorReply(404, request_id, "InvalidAction.NotFound",
                    "No control operation is served at " + request.method + " " +
                        target.raw_path + ".");
}

Reply Service::AddFault(Call& call) {
  auto parsed = json::Parse(call.request.body);
  // A body that does not parse is refused here; ParseFault decides what a valid fault holds.
  if (!parsed) {
    return ErrorReply(400, call.request_id, "InvalidParameter",
                      "The fault must be a JSON object.");
  }
  auto fault = ParseFault(*parsed);
  if (!fault) return ErrorReply(400, call.request_id, "InvalidParameter", fault.error().text);
  faults_.Add(std::move(*fault));
  json::Object body;
  // Pending counts the faults waiting after this one was added.
  body.Set("Pending", static_cast<std::uint64_t>(faults_.size()));
  body.Set("RequestId", call.request_id);
  return JsonReply(200, body);
}

Reply Service::ClearFaults(Call& call) {
  faults_.Clear();
  json::Object body;
  body.Set("RequestId", call.request_id);
  return JsonReply(200, body);
}

Reply Service::ShowTerminalFrames(Call& call) {
  json::Object body;
  // Returns the frames in arrival order, oldest first, at most 1000.
  body.Set("Frames", json::Value(StringArray(terminal_frames_)));
  body.Set("RequestId", call.request_id);
  return JsonReply(200, body);
}

Reply Service::ResetState(Call& call) {
  const std::string id = call.request_id;
  // A failed reload answers 500 with the reason, and stores loaded before the failure keep the new
  // seed.
  if (auto st = Reset(); !st) return ErrorReply(500, id, "InternalError", st.error().text);
  json::Object body;
  body.Set("RequestId", id);
  return JsonReply(200, body);
}

Reply Service::ShowLastRequest(Call& call) {
  const std::string& action = call.path["Action"];
  // Looks the call up by operation name, as in the route table, for example CreateJob. A name
  // never received, or received only before the last reset, gives 404.
  auto it = last_.find(action);
  if (it == last_.end()) {
    return ErrorReply(404, call.request_id, "RequestNotFound",
                      "No " + action + " request was received.");
  }
  const LastRequest& seen = it->second;
  json::Object query, headers;
  for (const auto& [k, v] : seen.query) query.Set(k, v);
  for (const auto& [k, v] : seen.headers) headers.Set(k, v);
  json::Object body;
  body.Set("Action", action);
  body.Set("Method", seen.method);
  body.Set("Path", seen.path);
  body.Set("Query", json::Value(std::move(query)));
  body.Set("Headers", json::Value(std::move(headers)));
  body.Set("Body", seen.body);
  return JsonReply(200, body);
}

Reply Service::ShowLastRequestBody(Call& call) {
  const std::string& action = call.path["Action"];
  auto it = last_.find(action);
  if (it == last_.end()) {
    return ErrorReply(404, call.request_id, "RequestNotFound",
                      "No " + action + " request was received.");
  }
  Reply r;
  r.body = it->second.body;
  auto ct = it->second.headers.find("content-type");
  // Sends the body back byte for byte with the content type it arrived with, or
  // application/octet-stream when it had none.
  r.content_type = ct == it->second.headers.end() ? "application/octet-stream" : ct->second;
  return r;
}

Reply Service::ShowJobRequest(Call& call) {
  const std::string& id = call.path["JobId"];
  auto body = store_.RequestBody(id);
  // Only jobs created through CreateJob have a stored body, so seeded jobs give 404.
  if (!body) {
    return ErrorReply(404, call.request_id, "RequestNotFound",
                      "job " + id + " was not created through CreateJob");
  }
  Reply r;
  r.body = *body;
  return r;
}

Reply Service::SetJobFinalStatus(Call& call) {
  const std::string& id = call.path["JobId"];
  const auto canonical = FinalStatusInBody(call.request.body);
  // Applies the same check as EndPod: only a final status, stored in its canonical spelling.
  if (!canonical) {
    return ErrorReply(400, call.request_id, "InvalidParameter",
                      "Status must be Succeeded, Failed or Stopped");
  }
  if (!store_.SetFinalStatus(id, *canonical)) return JobNotFound(call, id);
  json::Object body;
  body.Set("JobId", id);
  body.Set("RequestId", call.request_id);
  return JsonReply(200, body);
}

Reply Service::AppendPodLogLines(Call& call) {
  // The emulator:: qualifier picks the free function; unqualified, the name would find this
  // member.
  return emulator::AppendPodLogLines(
      store_, {call.path["JobId"], call.path["PodId"], call.request.body, call.request_id});
}

Reply Service::EndPod(Call& call) {
  return emulator::EndPod(
      store_, {call.path["JobId"], call.path["PodId"], call.request.body, call.request_id});
}

Reply Service::AdvanceJob(Call& call) {
  const std::string& id = call.path["JobId"];
  if (!store_.Advance(id)) return JobNotFound(call, id);
  // The job is read back with poll set to false, and its Status is copied only when the record has
  // one.
  auto job = store_.Get(id, /*poll=*/false);
  json::Object body;
  body.Set("JobId", id);
  if (const json::Value* s = job->Find("Status")) body.Set("Status", *s);
  body.Set("RequestId", call.request_id);
  return JsonReply(200, body);
}

}  // namespace oxt::emulator
