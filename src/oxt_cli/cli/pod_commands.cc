/*
 * Sets up `get pod`, which prints a pod's events for JOB_ID and POD_ID, and `logs`, which fetches
 * or follows pod logs. For --follow or --all_pods, an InterruptRequests object installs a SIGINT
 * handler for the length of the follow. The follow polls InterruptRequests::Seen through a
 * function pointer and stops between steps. The previous handler is restored when the object goes
 * out of scope. g_interrupted is the state shared by the handler and the poll.
 */
#include <signal.h>

#include "oxt_cli/cli/commands.h"
#include "oxt_cli/cli/help.h"
#include "openapi_wrapper/job_events.h"
#include "openapi_wrapper/pod_log_follow.h"

namespace oxt::cli {
namespace {

// Being volatile sig_atomic_t lets the handler's write be read safely by the polling code.
volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

// Turns Ctrl-C into a request to stop that the follow answers between its
// steps, so it ends after whole lines; the previous handler comes back at
// the end of the scope.
class InterruptRequests {
 public:
  InterruptRequests() {
    // The flag is cleared first so an earlier Ctrl-C cannot end a new follow at once.
    g_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    // No signals are blocked while the handler runs, and the {} initializer leaves sa_flags at
    // zero.
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &old_);
  }
  ~InterruptRequests() { ::sigaction(SIGINT, &old_, nullptr); }
  InterruptRequests(const InterruptRequests&) = delete;
  InterruptRequests& operator=(const InterruptRequests&) = delete;
  static bool Seen() { return g_interrupted != 0; }

 private:
  struct sigaction old_ {};
};

// The follow switches of `oxt logs`.
struct FollowSwitches {
  bool Follow = false;
  bool AllPods = false;
};

}  // namespace

void SetupGetPod(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::GetPodEventsConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.Int32(&opts.MaxEventsNum, "max_events_num", "n", 2000, "Max number of events to get");
  f.String(&opts.StartTime, "start_time", "", "", "Query start time, default to 7 days ago.");
  f.String(&opts.EndTime, "end_time", "", "", "Query end time, default to now.");

  cmd.run = [&ctx, &opts](const std::vector<std::string>& args) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    // The job and pod IDs are taken from args[0] and args[1].
    opts.JobId = args[0];
    opts.PodId = args[1];
    if (auto r = wrapper::GetPodEvents(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
  AddOutputFlag(cmd, ctx);
}

void SetupLogs(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::GetPodLogsConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  // The line limit keeps the flag name of the event commands.
  f.Int32(&opts.MaxLines, "max_events_num", "n", 2000, "Max lines of logs to get");
  f.String(&opts.StartTime, "start_time", "", "", "Query start time, default to 7 days ago.");
  f.String(&opts.EndTime, "end_time", "", "", "Query end time, default to now.");
  f.Bool(&opts.DownloadToFile, "download_to_file", "", false,
         "Whether to download the logs into a file.");
  f.MarkHidden("download_to_file");
  auto& follow = cmd.Own<FollowSwitches>();
  f.Bool(&follow.Follow, "follow", "f", false,
         "Keep printing new lines until the pod ends (Ctrl-C to stop).");
  f.Bool(&follow.AllPods, "all_pods", "", false,
         "Follow every pod of the job (only JOB_ID is given), each line prefixed "
         "by its pod's role and index.");

  cmd.run = [&ctx, &opts, &follow, &cmd](const std::vector<std::string>& args) -> RunResult {
    // With --all_pods the pod ID is not needed; otherwise both are.
    if (args.empty() || (args.size() < 2 && !follow.AllPods)) {
      PrintHelp(cmd);
      return Fail("Need both job_id and pod_id, please set it");
    }
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    opts.JobId = args[0];
    if (follow.Follow || follow.AllPods) {
      // Giving a POD_ID together with --all_pods is a usage error.
      if (follow.AllPods && args.size() > 1) {
        return Fail("--all_pods follows every pod: give only JOB_ID", ErrorKind::kUsage);
      }
      if (!follow.AllPods) opts.PodId = args[1];
      // This object lives until FollowPodLogs returns, so the handler covers the whole follow.
      InterruptRequests interrupts;
      wrapper::FollowLogsConfiguration config;
      // The plain log options are copied into the follow configuration.
      config.Logs = opts;
      config.AllPods = follow.AllPods;
      config.Interrupted = &InterruptRequests::Seen;
      return wrapper::FollowPodLogs(*ctx.mgr, ctx.config, config);
    }
    // On this plain fetch path, args is known to have two entries from the check above.
    opts.PodId = args[1];
    if (auto r = wrapper::GetPodLogs(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    return 0;
  };
}

}  // namespace oxt::cli
