/*
 * Keeps every job of the emulator in memory as a JSON record plus side lists of events, pod events
 * and pod logs. Without a runner, a job's status moves Creating → Queuing → Running → its final
 * status, either one step per poll or one step per elapsed `step`. Each read calls Catch first, so
 * this advancing happens lazily when a job is looked at. With a runner, jobs are created `local`:
 * their processes start at once and SyncLocal copies the runner's pod and job results into the
 * record instead. LoadSeed replaces the whole store, List filters, sorts and pages, and Delete
 * only removes finished jobs.
 */
#include "job_store.h"

#include <algorithm>
#include <array>
#include <utility>

#include "apicore/sign/time_text.h"
#include "base/text.h"
#include "job_runner.h"

namespace oxt::emulator {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// Pods created for one job at most, whatever the pod counts ask for.
constexpr std::int64_t kMaxPodsPerJob = 256;

// Adds a fixed increment to `state` and mixes the result, the SplitMix64 step. Repeated calls on
// one state give the same word sequence for the same starting state.
std::uint64_t SplitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// 64-bit FNV-1a hash of the bytes of `s`.
std::uint64_t Fnv1a(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// A stable UUID-shaped text derived from `name`.
std::string UuidFor(std::string_view name) {
  // Hashing the name seeds two generator words, so the same pod id always gets the same PodUid.
  // The 32 hex digits are split 8-4-4-4-12.
  std::uint64_t state = Fnv1a(name);
  const std::uint64_t a = SplitMix64(state);
  const std::uint64_t b = SplitMix64(state);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Digits are taken from each word's lowest nibble upward.
  for (int i = 0; i < 16; ++i) hex.push_back(kHex[(a >> (i * 4)) & 0xf]);
  for (int i = 0; i < 16; ++i) hex.push_back(kHex[(b >> (i * 4)) & 0xf]);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

std::string Timestamp(TimePoint t) { return apicore::sign::FormatTimestamp(t); }

// Strings are returned as they are, and numbers as their JSON text (7 gives "7"). A missing key or
// any other kind of value gives "".
std::string StringOf(const json::Object& o, std::string_view key) {
  const json::Value* v = o.Find(key);
  if (v == nullptr) return {};
  if (const std::string* s = v->IfString()) return *s;
  if (const std::string* n = v->IfNumberText()) return *n;
  return {};
}

std::string PodStatusFor(std::string_view job_status) {
  // Pods are Pending while their job is Creating or Queuing, and Running while it is Running or
  // Stopping. Final statuses pass through unchanged.
  if (job_status == "Creating" || job_status == "Queuing") return "Pending";
  if (job_status == "Running" || job_status == "Stopping") return "Running";
  return std::string(job_status);
}

// Reads a list of strings; error text names `where`.
Result<std::vector<std::string>> StringList(const json::Value& v, const std::string& where) {
  const json::Array* a = v.IfArray();
  // A non-list and a list holding any non-string fail with the same message.
  if (a == nullptr) return Fail(where + " must be a list of strings", ErrorKind::kParse);
  std::vector<std::string> out;
  for (const json::Value& e : *a) {
    const std::string* s = e.IfString();
    if (s == nullptr) return Fail(where + " must be a list of strings", ErrorKind::kParse);
    out.push_back(*s);
  }
  return out;
}

Result<std::map<std::string, std::vector<std::string>>> StringListMap(
    const json::Value& v, const std::string& where) {
  const json::Object* o = v.IfObject();
  if (o == nullptr) {
    return Fail(where + " must map pod ids to lists of strings", ErrorKind::kParse);
  }
  std::map<std::string, std::vector<std::string>> out;
  for (const json::Member& m : *o) {
    // Error paths name the pod, e.g. "Jobs[0].PodLogs.p1 must be a list of strings".
    auto list = StringList(m.value, where + "." + m.key);
    if (!list) return Fail(std::move(list.error()));
    out[m.key] = std::move(*list);
  }
  return out;
}

// Compares two field values for sorting: absent first, numbers by value,
// everything else by its text.
int CompareField(const json::Value* a, const json::Value* b) {
  // A missing value sorts first: a missing with b present gives 0 - 1 = -1, and both missing give
  // 0.
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  if (a->IsNumber() && b->IsNumber()) {
    // Numbers compare by value, so 9 sorts before 10, unlike their text.
    const double x = a->AsDouble().value_or(0), y = b->AsDouble().value_or(0);
    return (x > y) - (x < y);
  }
  // Anything else, including a number against a string, compares by text; non-strings use their
  // written JSON.
  const std::string sa = a->IsString() ? a->AsString() : json::Write(*a);
  const std::string sb = b->IsString() ? b->AsString() : json::Write(*b);
  return sa.compare(sb) < 0 ? -1 : (sa == sb ? 0 : 1);
}

}  // namespace

bool IsFinalStatus(std::string_view status) {
  return CanonicalFinalStatus(status).has_value();
}

// Matches regardless of case and returns the canonical spelling, so "FAILED" gives "Failed" and
// "Running" gives nullopt.
std::optional<std::string> CanonicalFinalStatus(std::string_view status) {
  const std::string lower = base::ToLower(status);
  for (const char* s : {"Succeeded", "Failed", "Stopped"}) {
    if (lower == base::ToLower(s)) return std::string(s);
  }
  return std::nullopt;
}

// Yields nullopt for a body that is not JSON, has no Status, has a non-string Status, or has a
// Status that is not final.
std::optional<std::string> FinalStatusInBody(std::string_view body) {
  auto parsed = json::Parse(body);
  const json::Value* status = parsed ? parsed->Find("Status") : nullptr;
  const std::string* text = status ? status->IfString() : nullptr;
  return text ? CanonicalFinalStatus(*text) : std::nullopt;
}

JobStore::JobStore(StoreSettings settings) : settings_(settings) {}

base::Clock& JobStore::clock() const {
  // An injected clock wins over the process-wide one.
  return settings_.clock != nullptr ? *settings_.clock : base::GetClock();
}

// Ids are "oxj" plus 14 characters from the alphabet, derived from the counter alone, so they
// follow a fixed sequence from each reset. An id already taken, e.g. by a seeded job, is skipped
// by trying the next counter value.
std::string JobStore::NewJobId() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (;;) {
    std::uint64_t state = 0x6f78742d656d75ULL + ++id_counter_;
    std::string id = "oxj";
    for (int i = 0; i < 14; ++i) id.push_back(kAlphabet[SplitMix64(state) % 36]);
    if (!jobs_.contains(id)) return id;
  }
}

JobStore::Job* JobStore::Find(const std::string& job_id) {
  auto it = jobs_.find(job_id);
  return it == jobs_.end() ? nullptr : &it->second;
}

Result<void> JobStore::LoadSeed(const json::Value& seed) {
  // Jobs are built in a local map and only replace the store once every entry has checked out, so
  // any error leaves the store as it was.
  std::map<std::string, Job> loaded;
  const json::Object* root = seed.IfObject();
  if (root == nullptr) return Fail("the seed must be a JSON object", ErrorKind::kParse);
  const json::Value* list = root->Find("Jobs");
  if (list != nullptr && !list->IsArray()) {
    return Fail("\"Jobs\" must be a list of jobs", ErrorKind::kParse);
  }
  const TimePoint now = clock().Now();
  std::uint64_t seq = 0;
  if (list != nullptr) {
    for (std::size_t i = 0; i < list->AsArray().size(); ++i) {
      const std::string where = "Jobs[" + std::to_string(i) + "]";
      const json::Object* in = list->AsArray()[i].IfObject();
      if (in == nullptr) return Fail(where + " must be an object", ErrorKind::kParse);
      Job job;
      job.record = *in;
      const std::string id = StringOf(job.record, "JobId");
      const json::Value* id_value = job.record.Find("JobId");
      // StringOf would accept a numeric JobId, so the value is also required to be a JSON string.
      if (id.empty() || id_value == nullptr || !id_value->IsString()) {
        return Fail(where + ".JobId must be a non-empty string", ErrorKind::kParse);
      }
      if (loaded.contains(id)) {
        return Fail(where + ": JobId \"" + id + "\" appears twice", ErrorKind::kParse);
      }
      // Events and pod lists move out of the record into the job's side lists, so the record does
      // not carry them twice.
      if (const json::Value* v = job.record.Find("Events")) {
        auto events = StringList(*v, where + ".Events");
        if (!events) return Fail(std::move(events.error()));
        job.events = std::move(*events);
        job.record.Erase("Events");
      }
      for (auto [key, target] : {std::pair{"PodEvents", &job.pod_events},
                                 std::pair{"PodLogs", &job.pod_logs}}) {
        const json::Value* v = job.record.Find(key);
        if (v == nullptr) continue;
        auto map = StringListMap(*v, where + "." + key);
        if (!map) return Fail(std::move(map.error()));
        *target = std::move(*map);
        job.record.Erase(key);
      }
      // A seeded FinalStatus lets the job advance toward it; a missing Status then starts it at
      // Creating. A seeded job without one stays as it is (see Step).
      if (const json::Value* v = job.record.Find("FinalStatus")) {
        const std::string* s = v->IfString();
        auto canonical = s != nullptr ? CanonicalFinalStatus(*s) : std::nullopt;
        if (!canonical) {
          return Fail(where + ".FinalStatus must be Succeeded, Failed or Stopped",
                      ErrorKind::kParse);
        }
        job.final_status = *canonical;
        job.record.Erase("FinalStatus");
        if (!job.record.Contains("Status")) job.record.Set("Status", "Creating");
      }
      // StopStatus is the status a later Stop moves the job to.
      if (const json::Value* v = job.record.Find("StopStatus")) {
        const std::string* s = v->IfString();
        auto canonical = s != nullptr ? CanonicalFinalStatus(*s) : std::nullopt;
        if (!canonical) {
          return Fail(where + ".StopStatus must be Succeeded, Failed or Stopped",
                      ErrorKind::kParse);
        }
        job.stop_status = *canonical;
        job.record.Erase("StopStatus");
      }
      if (const json::Value* pods = job.record.Find("Pods"); pods && !pods->IsArray()) {
        return Fail(where + ".Pods must be a list", ErrorKind::kParse);
      }
      // Seeded jobs count their phases and duration from load time, and `seq` follows their order
      // in the seed.
      job.phase_start = now;
      job.created = now;
      job.seq = seq++;
      loaded.emplace(id, std::move(job));
    }
  }
  if (settings_.runner != nullptr) {
    // Processes of the current local jobs are ended before those jobs are dropped.
    for (const auto& [id, job] : jobs_) {
      if (job.local) settings_.runner->Forget(id);
    }
  }
  jobs_ = std::move(loaded);
  next_seq_ = seq;
  // Resetting the counter makes ids after each seed repeat the same sequence.
  id_counter_ = 0;
  return {};
}

std::string JobStore::Create(const json::Object& body, const std::string& user_id,
                             const std::string& final_status) {
  const TimePoint now = clock().Now();
  Job job;
  job.created = now;
  job.phase_start = now;
  job.final_status = final_status;
  // `seq` orders jobs that tie when sorted and gives a simulated job's Ip its third number.
  job.seq = next_seq_++;
  const std::string id = NewJobId();

  json::Object& r = job.record;
  r.Set("JobId", id);
  // The fields a created job reports back, in the order GetJob lists them.
  static constexpr std::array kCopied = {
      "ClusterId",    "CodeSource", "CredentialConfig", "DataSources", "DisplayName",
      "ElasticSpec",  "Envs",       "JobSpecs",         "JobType",     "Priority",
      "ResourceId",   "Settings",   "ThirdpartyLibDir", "ThirdpartyLibs",
      "UserCommand",  "WorkspaceId", "Accessibility"};
  for (const char* key : kCopied) {
    if (const json::Value* v = body.Find(key)) r.Set(key, *v);
  }
  const std::string debugger = StringOf(body, "DebuggerConfigContent");
  // EnabledDebugger is true when DebuggerConfigContent is a non-empty string or a number.
  r.Set("EnabledDebugger", !debugger.empty());
  r.Set("Status", "Creating");
  r.Set("GmtCreateTime", Timestamp(now));
  r.Set("UserId", user_id);

  json::Array pods;
  if (const json::Value* specs = body.Find("JobSpecs"); specs && specs->IsArray()) {
    std::int64_t made = 0;
    for (const json::Value& spec : specs->AsArray()) {
      const json::Object* s = spec.IfObject();
      if (s == nullptr) continue;
      const std::string type = StringOf(*s, "Type");
      std::int64_t count = 1;
      // PodCount may be an integer or numeric text ("3" gives 3). When it is missing or unreadable
      // the spec makes 1 pod, and a count of 0 or less makes none.
      if (const json::Value* c = s->Find("PodCount")) {
        if (auto n = c->AsInt64()) {
          count = *n;
        } else if (const std::string* text = c->IfString()) {
          count = json::Value::NumberFromText(*text).value_or(json::Value(1)).AsInt64().value_or(1);
        }
      }
      // `made` counts across all specs, so specs of 200 and 100 pods yield 200 and then only 56.
      for (std::int64_t i = 0; i < count && made < kMaxPodsPerJob; ++i, ++made) {
        const std::string pod_id = id + "-" + base::ToLower(type) + "-" + std::to_string(i);
        json::Object pod;
        pod.Set("PodId", pod_id);
        pod.Set("PodUid", UuidFor(pod_id));
        pod.Set("Type", base::ToLower(type));
        pod.Set("Status", "Pending");
        pod.Set("GmtCreateTime", Timestamp(now));
        pods.push_back(json::Value(std::move(pod)));
        job.pod_events[pod_id].push_back(Timestamp(now) + " Normal Scheduled pod " + pod_id +
                                         " is waiting to be scheduled");
      }
    }
  }
  // Pods are set before the runner's Start, which plans the pods from this record.
  r.Set("Pods", json::Value(std::move(pods)));
  job.events.push_back(Timestamp(now) + " Normal Creating job " + id + " was created");
  // A local job's own processes decide its end. A refused start fails the job at once with the
  // runner's error as the reason. Otherwise it passes Queuing and Running at the same instant.
  if (settings_.runner != nullptr) {
    // The processes start now; their results, not the clock, end the job.
    job.local = true;
    job.final_status.clear();
    if (auto started = settings_.runner->Start(id, r); !started) {
      Enter(job, "Failed", now);
      r.Set("ReasonCode", "JobFailed");
      r.Set("ReasonMessage", started.error().text);
    } else {
      Enter(job, "Queuing", now);
      Enter(job, "Running", now);
    }
  }
  jobs_.emplace(id, std::move(job));
  return id;
}

// Sets the status and its timestamp. A final status also sets the finish time and Duration. For
// simulated jobs, every pod is moved to the matching pod status with events and log lines.
void JobStore::Enter(Job& job, const std::string& status, TimePoint at) {
  json::Object& r = job.record;
  const std::string ts = Timestamp(at);
  const std::string id = StringOf(r, "JobId");
  r.Set("Status", status);
  if (status == "Queuing") r.Set("GmtSubmittedTime", ts);
  if (status == "Running") r.Set("GmtRunningTime", ts);
  const auto final_status = CanonicalFinalStatus(status);
  if (final_status) {
    r.Set("GmtFinishTime", ts);
    if (status == "Succeeded") r.Set("GmtSuccessedTime", ts);
    if (status == "Failed") r.Set("GmtFailedTime", ts);
    // Local failures take their reason from the caller instead of this fixed message.
    if (status == "Failed" && !job.local) {
      r.Set("ReasonCode", "JobFailed");
      r.Set("ReasonMessage", "The job failed as the emulator was told.");
    }
    if (status == "Stopped") r.Set("GmtStoppedTime", ts);
    // Whole seconds since creation: created at 10:00:00 and ended at 10:01:30.9 gives 90.
    r.Set("Duration", std::chrono::duration_cast<std::chrono::seconds>(at - job.created).count());
  }
  job.events.push_back(ts + " Normal " + status + " job " + id + " is " + base::ToLower(status));
  if (job.local) return;  // its pods follow their processes

  json::Value* pods = r.Find("Pods");
  if (pods == nullptr || !pods->IsArray()) return;
  int index = 0;
  for (json::Value& pod_value : pods->AsArray()) {
    ++index;
    json::Object* pod = pod_value.IfObject();
    if (pod == nullptr) continue;
    const std::string pod_id = StringOf(*pod, "PodId");
    const std::string pod_status = PodStatusFor(status);
    // Pods already at the status are skipped. Running and Stopping both map to Running, so
    // stopping keeps each pod's first GmtStartTime and adds no second start event.
    if (StringOf(*pod, "Status") == pod_status) continue;
    pod->Set("Status", pod_status);
    if (pod_status == "Running") {
      pod->Set("GmtStartTime", ts);
      pod->Set("Ip", "10.0." + std::to_string(job.seq % 250) + "." + std::to_string(index));
      job.pod_events[pod_id].push_back(ts + " Normal Started pod " + pod_id + " started");
      job.pod_logs[pod_id].push_back("emulated pod " + pod_id + " started");
    } else if (final_status) {
      pod->Set("GmtFinishTime", ts);
      job.pod_events[pod_id].push_back(ts + " Normal " + pod_status + " pod " + pod_id +
                                       " is " + base::ToLower(pod_status));
      job.pod_logs[pod_id].push_back("emulated pod " + pod_id + " ended: " + pod_status);
    }
  }
}

// Copies the runner's view into the record: a pod starts once it has a pid, a pod finishes once
// and only if not already final, and then the job's final status. It does nothing when the runner
// no longer knows the job.
void JobStore::SyncLocal(Job& job) {
  if (settings_.runner == nullptr) return;
  const std::string id = StringOf(job.record, "JobId");
  auto view = settings_.runner->View(id);
  if (!view) return;
  json::Value* pods = job.record.Find("Pods");
  if (pods != nullptr && pods->IsArray()) {
    for (json::Value& pod_value : pods->AsArray()) {
      json::Object* pod = pod_value.IfObject();
      if (pod == nullptr) continue;
      const std::string pod_id = StringOf(*pod, "PodId");
      auto seen = std::find_if(view->pods.begin(), view->pods.end(),
                               [&](const PodView& v) { return v.pod_id == pod_id; });
      if (seen == view->pods.end()) continue;
      auto& events = job.pod_events[pod_id];
      if (seen->pid > 0 && !pod->Contains("GmtStartTime")) {
        const std::string ts = Timestamp(seen->started);
        pod->Set("Status", "Running");
        pod->Set("GmtStartTime", ts);
        pod->Set("Ip", "127.0.0.1");
        events.push_back(ts + " Normal Started pod " + pod_id + " started as process " +
                         std::to_string(seen->pid));
      }
      // E.g. a pod exiting 3 adds "... Warning Failed pod p exited with status 3".
      if (seen->finished && !IsFinalStatus(StringOf(*pod, "Status"))) {
        const std::string ts = Timestamp(*seen->finished);
        const std::string phase(PhaseText(seen->phase));
        pod->Set("Status", phase);
        pod->Set("GmtFinishTime", ts);
        events.push_back(ts + (seen->phase == PodPhase::kFailed ? " Warning " : " Normal ") +
                         phase + " pod " + pod_id + " " + seen->end_text);
      }
    }
  }
  const std::string status = StringOf(job.record, "Status");
  // The job settles at the runner's finish time. For a failure, the runner's reason replaces
  // anything Enter left.
  if (view->final_status && !IsFinalStatus(status)) {
    Enter(job, *view->final_status, view->finished);
    if (*view->final_status == "Failed") {
      job.record.Set("ReasonCode", "JobFailed");
      job.record.Set("ReasonMessage", view->reason);
    }
  }
}

// Makes one status transition of a simulated job. Stopping goes to final_status, or stop_status
// when that is empty, and an unknown status returns to Running.
void JobStore::Step(Job& job, TimePoint at) {
  if (job.local) {
    SyncLocal(job);
    return;
  }
  const std::string status = StringOf(job.record, "Status");
  if (IsFinalStatus(status)) return;
  std::string next;
  if (status == "Stopping") {
    next = job.final_status.empty() ? job.stop_status : job.final_status;
  } else if (job.final_status.empty()) {
    return;  // a seeded job that stays as it is
  } else if (status == "Creating") {
    next = "Queuing";
  } else if (status == "Queuing") {
    next = "Running";
  } else if (status == "Running") {
    next = job.final_status;
  } else {
    next = "Running";
  }
  Enter(job, next, at);
}

// Catches a simulated job up on elapsed time. With step 5 s and a read 12 s after the phase began,
// it enters the next status at +5 s and the one after at +10 s, then waits, since +15 s is still
// ahead. Steps are stamped at phase_start + step, not at the read time. A zero step runs straight
// to the end, at most 8 transitions per call.
void JobStore::Catch(Job& job) {
  if (job.local) {
    SyncLocal(job);
    return;
  }
  // With advance_on_poll, only polls move the job (see Get).
  if (settings_.advance_on_poll) return;
  const TimePoint now = clock().Now();
  for (int guard = 0; guard < 8; ++guard) {
    const std::string before = StringOf(job.record, "Status");
    if (IsFinalStatus(before)) return;
    if (settings_.step.count() > 0 && now - job.phase_start < settings_.step) return;
    const TimePoint at =
        settings_.step.count() > 0 ? job.phase_start + settings_.step : now;
    Step(job, at);
    // An unchanged status, such as a seeded job without a target, ends the loop.
    if (StringOf(job.record, "Status") == before) return;
    job.phase_start = at;
  }
}

// A poll in advance_on_poll mode makes exactly one Step; other reads only catch up. The record is
// returned by value.
std::optional<json::Object> JobStore::Get(const std::string& job_id, bool poll) {
  Job* job = Find(job_id);
  if (job == nullptr) return std::nullopt;
  if (poll && settings_.advance_on_poll) {
    Step(*job, clock().Now());
  } else {
    Catch(*job);
  }
  return job->record;
}

JobPage JobStore::List(const ListFilter& f) {
  std::vector<Job*> hits;
  const std::string name = base::ToLower(f.display_name);
  for (auto& [id, job] : jobs_) {
    // Each job is caught up first so the filters see its current status.
    Catch(job);
    const json::Object& r = job.record;
    if (!name.empty() && base::ToLower(StringOf(r, "DisplayName")).find(name) == std::string::npos) {
      continue;
    }
    if (!f.job_type.empty() && base::ToLower(StringOf(r, "JobType")) != base::ToLower(f.job_type)) continue;
    if (!f.status.empty() && base::ToLower(StringOf(r, "Status")) != base::ToLower(f.status)) continue;
    if (!f.workspace_id.empty() && StringOf(r, "WorkspaceId") != f.workspace_id) continue;
    if (!f.job_id.empty() && id != f.job_id) continue;
    if (!f.job_ids.empty() && std::find(f.job_ids.begin(), f.job_ids.end(), id) == f.job_ids.end()) {
      continue;
    }
    if (f.own_user_id && StringOf(r, "UserId") != *f.own_user_id) continue;
    const std::string created = StringOf(r, "GmtCreateTime");
    // The creation bounds compare GmtCreateTime as text.
    if (!f.start_time.empty() && created < f.start_time) continue;
    if (!f.end_time.empty() && created > f.end_time) continue;
    if (!f.tags.empty()) {
      const json::Value* settings = r.Find("Settings");
      const json::Value* tags = settings ? settings->Find("Tags") : nullptr;
      // Every requested tag must be present in Settings.Tags as an equal string; a record without
      // Tags matches no tag filter.
      bool all = tags != nullptr && tags->IsObject();
      for (const auto& [k, v] : f.tags) {
        if (!all) break;
        const json::Value* t = tags->Find(k);
        all = t != nullptr && t->IsString() && t->AsString() == v;
      }
      if (!all) continue;
    }
    hits.push_back(&job);
  }
  std::stable_sort(hits.begin(), hits.end(), [&](const Job* a, const Job* b) {
    int c = CompareField(a->record.Find(f.sort_by), b->record.Find(f.sort_by));
    // Ties fall back to creation order, and descending order reverses that as well.
    if (c == 0) c = (a->seq > b->seq) - (a->seq < b->seq);
    return f.ascending ? c < 0 : c > 0;
  });
  JobPage page;
  page.total_count = static_cast<std::int64_t>(hits.size());
  // Page size and number below 1 count as 1.
  const std::uint64_t size = static_cast<std::uint64_t>(std::max<std::int64_t>(f.page_size, 1));
  const std::uint64_t number = static_cast<std::uint64_t>(std::max<std::int64_t>(f.page_number, 1));
  // E.g. 5 hits at size 2 make 3 pages, so page 4 comes back empty but still reports total_count
  // 5.
  if (number - 1 >= (hits.size() + size - 1) / size) return page;
  const std::size_t first = static_cast<std::size_t>((number - 1) * size);
  const std::size_t last = std::min<std::size_t>(hits.size(), first + size);
  for (std::size_t i = first; i < last; ++i) {
    json::Object item = hits[i]->record;
    // Listed items leave out Pods, ClusterId and ElasticSpec, which only Get shows.
    item.Erase("Pods");
    item.Erase("ClusterId");
    item.Erase("ElasticSpec");
    page.jobs.push_back(json::Value(std::move(item)));
  }
  return page;
}

std::optional<json::Array> JobStore::Pods(const std::string& job_id) {
  Job* job = Find(job_id);
  if (job == nullptr) return std::nullopt;
  Catch(*job);
  const json::Value* pods = job->record.Find("Pods");
  // A job without a Pods list has no pods; only an unknown job gives nullopt.
  if (pods == nullptr || !pods->IsArray()) return json::Array{};
  return pods->AsArray();
}

std::optional<std::vector<std::string>> JobStore::Events(const std::string& job_id) {
  Job* job = Find(job_id);
  if (job == nullptr) return std::nullopt;
  Catch(*job);
  return job->events;
}

std::optional<std::string> JobStore::PodUid(const std::string& job_id,
                                            const std::string& pod_id) {
  // Going through Pods catches the job up and checks that the pod exists.
  auto pods = Pods(job_id);
  if (!pods) return std::nullopt;
  for (const json::Value& pod : *pods) {
    const json::Object* o = pod.IfObject();
    if (o != nullptr && StringOf(*o, "PodId") == pod_id) return StringOf(*o, "PodUid");
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> JobStore::PodEvents(const std::string& job_id,
                                                            const std::string& pod_id) {
  if (!PodUid(job_id, pod_id)) return std::nullopt;
  const auto& all = Find(job_id)->pod_events;
  auto it = all.find(pod_id);
  // A known pod without events gives an empty list.
  return it == all.end() ? std::vector<std::string>{} : it->second;
}

std::optional<std::vector<std::string>> JobStore::PodLogs(const std::string& job_id,
                                                          const std::string& pod_id) {
  if (!PodUid(job_id, pod_id)) return std::nullopt;
  if (Find(job_id)->local) {
    // A local pod's logs are its process output; a job the runner no longer has gives an empty
    // list.
    return settings_.runner->Logs(job_id, pod_id).value_or(std::vector<std::string>{});
  }
  const auto& all = Find(job_id)->pod_logs;
  auto it = all.find(pod_id);
  return it == all.end() ? std::vector<std::string>{} : it->second;
}

bool JobStore::Stop(const std::string& job_id) {
  Job* job = Find(job_id);
  if (job == nullptr) return false;
  Catch(*job);
  const std::string status = StringOf(job->record, "Status");
  // Stopping an ended or stopping job changes nothing and still reports success.
  if (IsFinalStatus(status) || status == "Stopping") return true;
  const TimePoint now = clock().Now();
  // A local job shows Stopping, then the runner ends its processes, and anything already settled
  // is picked up at once.
  if (job->local) {
    Enter(*job, "Stopping", now);
    settings_.runner->Stop(job_id);
    SyncLocal(*job);
    return true;
  }
  // A simulated job now heads to its stop status, one full step after this moment.
  job->final_status = job->stop_status;
  job->phase_start = now;
  Enter(*job, "Stopping", now);
  return true;
}

DeleteOutcome JobStore::Delete(const std::string& job_id) {
  Job* job = Find(job_id);
  if (job == nullptr) return DeleteOutcome::kNotFound;
  Catch(*job);
  // Only a job with a final status can be deleted; a local job's processes are dropped with it.
  if (!IsFinalStatus(StringOf(job->record, "Status"))) return DeleteOutcome::kNotFinished;
  if (job->local) settings_.runner->Forget(job_id);
  jobs_.erase(job_id);
  return DeleteOutcome::kDeleted;
}

bool JobStore::SetFinalStatus(const std::string& job_id, const std::string& status) {
  Job* job = Find(job_id);
  if (job == nullptr) return false;
  // Catching up first makes the steps already due still aim at the old target. Local jobs ignore
  // this value, since their Step only syncs.
  Catch(*job);
  job->final_status = status;
  return true;
}

bool JobStore::Advance(const std::string& job_id) {
  Job* job = Find(job_id);
  if (job == nullptr) return false;
  Catch(*job);
  // Forces one transition now, toward Succeeded when no target was set, and restarts the step
  // timer.
  if (job->final_status.empty()) job->final_status = "Succeeded";
  const TimePoint now = clock().Now();
  Step(*job, now);
  job->phase_start = now;
  return true;
}

// Reads the stored body without catching the job up.
std::optional<std::string> JobStore::RequestBody(const std::string& job_id) const {
  auto it = jobs_.find(job_id);
  if (it == jobs_.end()) return std::nullopt;
  return it->second.request_body;
}

void JobStore::SetRequestBody(const std::string& job_id, std::string body) {
  if (Job* job = Find(job_id)) job->request_body = std::move(body);
}

}  // namespace oxt::emulator
