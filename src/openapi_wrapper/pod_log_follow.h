#pragma once

// Following a pod's logs (`oxt logs JOB_ID POD_ID --follow`, and every pod
// of a job with --all_pods): repeated fetches whose start time advances,
// with the lines a fetch shares with the previous one dropped.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "openapi_wrapper/job_events.h"
#include "util/config/root_configuration.h"

namespace oxt::wrapper {

// Seconds between two fetches while following.
inline constexpr int kFollowPollSeconds = 5;
// How far each fetch reaches back before the time of the previous one, so
// that lines stamped in the same second, or by a service clock slightly
// behind ours, are fetched again rather than missed.
inline constexpr int kFollowOverlapSeconds = 2;

// The process status of a follow that Ctrl-C ended.
inline constexpr int kInterruptedStatus = 130;

// One pod's follow. Log lines carry no time of their own, so which lines a
// fetch repeats is worked out from the lines themselves:
// - when the new fetch starts with the whole previous one, all of it is
//   overlap (the service reached back further than asked, or nothing left
//   the window);
// - otherwise the overlap is the longest run at the end of the previous
//   fetch that starts the new one. A line of the previous fetch that was
//   already in the fetch before it lies before the new start time once the
//   fetches are far enough apart (2 * kFollowOverlapSeconds, in whole
//   seconds); then only the lines the previous fetch brought first can be
//   overlap, so that a line the pod printed again later is not mistaken for
//   a repeat.
// The same text printed again within the overlap seconds cannot be told
// from a repeat and is dropped; nothing is ever printed twice.
class LogFollow {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // The start time for the next fetch; nullopt before the first fetch.
  std::optional<TimePoint> NextStart() const;
  // Takes the lines of a fetch made at `at` and returns those not printed
  // yet, in order.
  std::vector<std::string> Take(std::vector<std::string> fetched, TimePoint at);

 private:
  std::vector<std::string> previous_;
  std::size_t fresh_ = 0;  // lines of previous_ that its fetch brought first
  std::optional<TimePoint> previous_at_;
  std::optional<TimePoint> before_at_;  // time of the fetch before previous_'s
};

// The length of the longest run of lines that ends `previous` and starts
// `fetched`, looking only at the last `candidates` lines of `previous`.
std::size_t OverlapLength(const std::vector<std::string>& previous, std::size_t candidates,
                          const std::vector<std::string>& fetched);

// A time as the log requests take it: UTC, e.g. 2026-03-01T09:05:07Z.
std::string RequestTime(std::chrono::system_clock::time_point at);

// Options of the follow, besides those of `oxt logs`.
struct FollowLogsConfiguration {
  GetPodLogsConfiguration Logs;  // JobId, PodId (unused with AllPods), MaxLines, StartTime
  bool AllPods = false;
  std::chrono::milliseconds Interval{kFollowPollSeconds * 1000};
  // Asked between steps; true ends the follow with kInterruptedStatus.
  std::function<bool()> Interrupted;
  base::Clock* Clock = nullptr;  // not owned; nullptr = base::GetClock()
};

// Prints the pod's new lines (with --all_pods every pod's, each line
// prefixed "[<role>-<index>] ", the index counting pods of the same role in
// the job's order) until the pod (every pod) has ended, or the job has:
// each round queries the job, then fetches, so the fetch after the end is
// seen is the last and nothing printed before the end is lost. Failed
// queries and fetches are tolerated kJobPollRetries times over the whole
// follow. Returns 0, or kInterruptedStatus when interrupted. Fails before
// any request on an empty job ID, on an empty pod ID without AllPods, and
// on an end time (a follow has no end).
Result<int> FollowPodLogs(const manager::CommandManager& mgr, const util::RootConfiguration& root,
                          const FollowLogsConfiguration& config);
Result<int> FollowPodLogs(const manager::CommandManager& mgr, const ClientFactory& factory,
                          const util::RootConfiguration& root,
                          const FollowLogsConfiguration& config);

}  // namespace oxt::wrapper
