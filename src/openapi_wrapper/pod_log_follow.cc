/*
 * Follows one pod's logs, or every pod of a job, by polling: each round queries the job's status,
 * then fetches each followed pod's logs from a start time that trails the previous fetch, and
 * prints only lines not printed before. LogFollow keeps, per pod, the previous fetch and the times
 * of the last two fetches; NextStart gives the next start and Take trims the overlap with
 * OverlapLength's help, while RequestTime formats the start for the request. FollowPodLogs keeps
 * pods by ID plus their first-seen order and one failure count shared by all requests, and it ends
 * once the job or every followed pod has ended.
 */
#include "openapi_wrapper/pod_log_follow.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <utility>

#include "base/text.h"
#include "openapi_wrapper/job_create.h"
#include "openapi_wrapper/required_id.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "util/console/console.h"

namespace oxt::wrapper {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// One followed pod: its follow state and the prefix of its lines.
struct FollowedPod {
  // Written before each printed line; it stays empty for a single pod, so lines go out unchanged.
  std::string prefix;
  LogFollow follow;
  // Set from the pod's status in the latest successful job query; a pod the job stops listing
  // keeps its last value.
  bool ended = false;
};

}  // namespace

// Tries the longest possible run first and shrinks it, so the first match is the longest. For
// previous {a,b,c}, candidates 3 and fetched {b,c,d}: n=3 compares a,b,c with b,c,d and fails,
// then n=2 matches b,c and gives 2.
std::size_t OverlapLength(const std::vector<std::string>& previous, std::size_t candidates,
                          const std::vector<std::string>& fetched) {
  // Capping by `candidates` leaves only the last lines of `previous` eligible; with candidates 0
  // the loop never runs and nothing is dropped.
  const std::size_t most = std::min({candidates, previous.size(), fetched.size()});
  for (std::size_t n = most; n > 0; --n) {
    if (std::equal(previous.end() - static_cast<std::ptrdiff_t>(n), previous.end(),
                   fetched.begin())) {
      return n;
    }
  }
  return 0;
}

std::optional<LogFollow::TimePoint> LogFollow::NextStart() const {
  // Before any Take there is no previous time, so the caller falls back to the user's start time
  // or to none.
  if (!previous_at_) return std::nullopt;
  // A fetch made at second 100 makes the next one start at second 98.
  return *previous_at_ - seconds(kFollowOverlapSeconds);
}

std::vector<std::string> LogFollow::Take(std::vector<std::string> fetched, TimePoint at) {
  // By default every line of the previous fetch may be overlap.
  std::size_t candidates = previous_.size();
  if (before_at_ && previous_at_) {
    // Compares whole seconds since the epoch, so the sub-second parts of the fetch times never
    // decide the case.
    const auto whole = [](TimePoint t) {
      return std::chrono::duration_cast<seconds>(t.time_since_epoch()).count();
    };
    // Lines already in the fetch before the previous one were stamped by
    // then (give or take the overlap); past that, only the previous fetch's
    // own new lines can come again.
    if (whole(*previous_at_) - whole(*before_at_) > 2 * kFollowOverlapSeconds) {
      // For fetches at 0, 5 and 11 seconds, the gap 5-0 exceeds 4 at the third, so only the lines
      // the 5-second fetch brought new count. It brought none, so fresh_ is 0 and a later "tick"
      // is printed again.
      candidates = fresh_;
    }
  }
  std::size_t overlap = 0;
  // On the first fetch the overlap stays 0 and every line is returned.
  if (previous_at_) {
    if (fetched.size() >= previous_.size() &&
        std::equal(previous_.begin(), previous_.end(), fetched.begin())) {
      // The whole previous fetch again: the service reached back further
      // than asked (or nothing was old enough to leave the window).
      overlap = previous_.size();
    } else {
      overlap = OverlapLength(previous_, candidates, fetched);
    }
  }
  std::vector<std::string> out(fetched.begin() + static_cast<std::ptrdiff_t>(overlap),
                               fetched.end());
  // The whole fetch, not just `out`, becomes the previous one, and fresh_ marks how many of its
  // lines were new; both times then shift down by one fetch.
  fresh_ = out.size();
  previous_ = std::move(fetched);
  before_at_ = previous_at_;
  previous_at_ = at;
  return out;
}

// Truncates to whole seconds and formats in UTC; the 32-byte buffer holds the 20 formatted
// characters and the terminator.
std::string RequestTime(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

Result<int> FollowPodLogs(const manager::CommandManager& mgr, const util::RootConfiguration& root,
                          const FollowLogsConfiguration& config) {
  // The lambda holds root by reference and is called only within this call.
  return FollowPodLogs(mgr, [&root] { return NewClient(root); }, root, config);
}

Result<int> FollowPodLogs(const manager::CommandManager& mgr, const ClientFactory& factory,
                          const util::RootConfiguration& root,
                          const FollowLogsConfiguration& config) {
  const GetPodLogsConfiguration& logs = config.Logs;
  const std::string& job_id = logs.JobId;
  // Each check runs before the factory, so a bad ID or end time sends no request.
  if (auto r = RequireId("job id", job_id); !r) return Fail(std::move(r.error()));
  if (!config.AllPods) {
    if (auto r = RequireId("pod id", logs.PodId); !r) return Fail(std::move(r.error()));
  }
  if (!logs.EndTime.empty()) {
    return Fail("--end_time cannot be used with --follow or --all_pods: a follow has no end",
                ErrorKind::kValidation);
  }
  auto made = factory();
  if (!made) return Fail(std::move(made.error()));
  ClientWrapper& client = **made;
  // An injected clock lets tests control Now and Sleep; otherwise the process clock is used.
  base::Clock& clock = config.Clock != nullptr ? *config.Clock : base::GetClock();
  // An unset Interrupted counts as never interrupted.
  auto interrupted = [&config] { return config.Interrupted && config.Interrupted(); };

  std::map<std::string, FollowedPod> pods;  // by pod ID
  std::vector<std::string> order;           // pod IDs as first seen
  if (!config.AllPods) {
    // A single pod is followed from the start, whether or not the job lists it; with AllPods, pods
    // are added as job queries reveal them.
    pods[logs.PodId] = FollowedPod{};
    order.push_back(logs.PodId);
  }
  int failures = 0;  // over the whole follow, never reset
  // Each failure is warned about and counted until the count reaches kJobPollRetries, and the
  // failure after that ends the follow with an error; successes never lower the count.
  auto tolerate = [&](const std::string& what, const Error& error) -> Result<void> {
    if (failures >= kJobPollRetries) {
      return Fail("Failed to " + what + " after " + std::to_string(kJobPollRetries) +
                  " retries, will exit.");
    }
    util::WARN("Failed to " + what + ", error: " + util::SDKErrorMsg(error) + ", will retry.");
    ++failures;
    return {};
  };

  for (;;) {
    if (interrupted()) return kInterruptedStatus;
    // The job first: when it says the end has come, the fetch below is the
    // last one and still sees every line.
    bool ended = false;
    auto job = client.GetJobWithOptions(job_id, sdk::GetJobRequest().SetNeedDetail(true),
                                        CallHeaders(mgr, root), CallRuntime(mgr));
    if (!job) {
      if (auto r = tolerate("get job [" + job_id + "]'s status", job.error()); !r) {
        return Fail(std::move(r.error()));
      }
    } else {
      const sdk::GetJobResponseBody body = job->Body.value_or(sdk::GetJobResponseBody{});
      std::map<std::string, int> per_role;
      for (const sdk::PodItem& item : body.Pods.value_or(std::vector<sdk::PodItem>{})) {
        const std::string id = item.PodId.value_or("");
        const std::string role = base::ToLower(item.Type.value_or("pod"));
        // The index counts every listed pod of the role, including those without an ID, before the
        // skip below. For Worker, PS, Worker the prefixes are worker-0, ps-0 and worker-1.
        const int index = per_role[role]++;
        if (id.empty()) continue;
        // The prefix and place in `order` are fixed when a pod is first seen.
        if (config.AllPods && !pods.contains(id)) {
          pods[id].prefix = "[" + role + "-" + std::to_string(index) + "] ";
          order.push_back(id);
        }
        if (auto it = pods.find(id); it != pods.end()) {
          it->second.ended = isJobTerminated(item.Status.value_or(""));
        }
      }
      const bool job_ended = isJobTerminated(body.Status.value_or(""));
      // With AllPods and no pods yet, only the job's status can end the follow, because all_of on
      // an empty map would be true.
      ended = job_ended || (!pods.empty() && std::all_of(pods.begin(), pods.end(),
                                                         [](const auto& p) {
                                                           return p.second.ended;
                                                         }));
    }

    for (const std::string& id : order) {
      if (interrupted()) return kInterruptedStatus;
      FollowedPod& pod = pods[id];
      sdk::GetPodLogsRequest req;
      req.SetMaxLines(logs.MaxLines).SetDownloadToFile(false);
      // Later fetches start from the trailing time; only the first uses the user's StartTime, or
      // none.
      if (auto start = pod.follow.NextStart()) {
        req.SetStartTime(RequestTime(*start));
      } else if (!logs.StartTime.empty()) {
        req.SetStartTime(logs.StartTime);
      }
      // Taken before the request, so the next start reaches back from a moment no later than this
      // fetch.
      const auto at = clock.Now();
      auto resp = client.GetPodLogsWithOptions(job_id, id, req, CallHeaders(mgr, root),
                                               CallRuntime(mgr));
      if (!resp) {
        if (auto r = tolerate("get the logs of pod [" + id + "]", resp.error()); !r) {
          return Fail(std::move(r.error()));
        }
        // Without this fetch the end cannot be trusted to show every line.
        ended = false;
        continue;
      }
      std::vector<std::string> fetched =
          resp->Body && resp->Body->Logs ? std::move(*resp->Body->Logs)
                                         : std::vector<std::string>{};
      // A pod's new lines are written in one piece and flushed, so they show at once.
      std::string text;
      for (const std::string& line : pod.follow.Take(std::move(fetched), at)) {
        text += pod.prefix + line + "\n";
      }
      if (!text.empty()) {
        util::Out() << text;
        util::Out().flush();
      }
    }
    if (ended) return 0;

    // Sleeps in short steps so that Ctrl-C is answered promptly.
    for (milliseconds left = config.Interval; left > milliseconds::zero();) {
      if (interrupted()) return kInterruptedStatus;
      // An Interval of 5000 ms sleeps in 20 steps of 250 ms, with Interrupted asked before each
      // step.
      const milliseconds step = std::min(left, milliseconds(250));
      clock.Sleep(step);
      left -= step;
    }
  }
}

}  // namespace oxt::wrapper
