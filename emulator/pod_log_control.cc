// Control operations for following pod logs in tests: lines appended to a
// pod's log as if the pod printed them, and a pod ended on its own.

#include <utility>

#include "pod_log_control.h"

namespace oxt::emulator {
namespace {

// An unknown job and an unknown pod of a known job both map to this one 404, whose message names
// both ids.
Reply PodMissing(const PodControlCall& call) {
  return ErrorReply(404, call.request_id, "PodNotFound",
                "pod " + call.pod_id + " of job " + call.job_id + " not found");
}

}  // namespace

bool JobStore::AppendPodLogs(const std::string& job_id, const std::string& pod_id,
                             const std::vector<std::string>& lines) {
  // PodUid is checked first, so lines are only kept for pods that the job lists. operator[] then
  // starts an empty log for a listed pod that had none, as for p1 in the tests.
  if (!PodUid(job_id, pod_id)) return false;
  auto& log = Find(job_id)->pod_logs[pod_id];
  log.insert(log.end(), lines.begin(), lines.end());
  return true;
}

// Sets Status on the first Pods entry whose PodId text matches and leaves the others alone.
// Returns false when the job, a Pods array or a matching entry is missing. The status is stored as
// given, so callers pass the canonical spelling.
bool JobStore::EndPod(const std::string& job_id, const std::string& pod_id,
                      const std::string& status) {
  Job* job = Find(job_id);
  if (job == nullptr) return false;
  json::Value* pods = job->record.Find("Pods");
  if (pods == nullptr || !pods->IsArray()) return false;
  for (json::Value& value : pods->AsArray()) {
    json::Object* pod = value.IfObject();
    const json::Value* id = pod ? pod->Find("PodId") : nullptr;
    if (id == nullptr || id->IfString() == nullptr || *id->IfString() != pod_id) continue;
    pod->Set("Status", status);
    return true;
  }
  return false;
}

Reply AppendPodLogLines(JobStore& store, const PodControlCall& call) {
  auto parsed = json::Parse(call.body);
  const json::Value* lines = parsed ? parsed->Find("Lines") : nullptr;
  std::vector<std::string> text;
  if (lines != nullptr && lines->IsArray()) {
    for (const json::Value& line : lines->AsArray()) {
      // One non-string element clears lines, which turns the whole call into the 400 below.
      // Nothing is appended unless every element is a string.
      if (line.IfString() == nullptr) {
        lines = nullptr;
        break;
      }
      text.push_back(*line.IfString());
    }
  }
  // A body that does not parse, a missing Lines and a Lines that is not a list all give the same
  // 400. An empty list passes and appends nothing.
  if (lines == nullptr || !lines->IsArray()) {
    return ErrorReply(400, call.request_id, "InvalidParameter", "Lines must be a list of strings");
  }
  if (!store.AppendPodLogs(call.job_id, call.pod_id, text)) {
    return PodMissing(call);
  }
  json::Object body;
  body.Set("RequestId", call.request_id);
  return JsonReply(200, body);
}

Reply EndPod(JobStore& store, const PodControlCall& call) {
  // FinalStatusInBody yields the canonical spelling, so "failed" is stored as "Failed", and it
  // refuses non-final statuses such as Running.
  const auto canonical = FinalStatusInBody(call.body);
  if (!canonical) {
    return ErrorReply(400, call.request_id, "InvalidParameter",
                  "Status must be Succeeded, Failed or Stopped");
  }
  if (!store.EndPod(call.job_id, call.pod_id, *canonical)) {
    return PodMissing(call);
  }
  json::Object body;
  body.Set("RequestId", call.request_id);
  return JsonReply(200, body);
}

}  // namespace oxt::emulator
