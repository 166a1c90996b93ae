/*
 * Runs an emulated job's pods as local shell processes. PlanJob turns a job record into per-pod
 * commands and environment variables, Start makes the folders, pipes and processes, and a watcher
 * thread reads their output, reaps them and settles the job's status. All runner state sits behind
 * mu_. Public calls change it under the lock and write to a wake pipe so the watcher's poll
 * returns early. Stopping or forgetting a job sends SIGTERM to each pod's process group and
 * SIGKILL after the grace period. Replaced and forgotten jobs wait in draining_ until their
 * processes end, and ShutdownOnSignals turns SIGTERM, SIGINT and SIGHUP into a runner shutdown.
 */
#include "job_runner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/text.h"

namespace oxt::emulator {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// How often the watcher looks at the processes while any runs.
constexpr int kTickMs = 20;
// A line longer than this is cut into several.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
// The output kept of one pod at most, whatever its number of lines.
constexpr std::size_t kMaxLogBytes = 8 * 1024 * 1024;
// Output read from one pod in one round, so that a chatty pod cannot hold
// the others up.
constexpr std::size_t kReadBudget = 256 * 1024;
constexpr const char* kLocalAddress = "127.0.0.1";

// What a kind's pods get beyond the common variables, and who settles it.
struct KindRule {
  std::string_view kind;       // JobType, lower case
  std::string_view lead_role{};  // ranks first and, when present, alone decides the result
  bool tf_config = false;      // TF_CONFIG with the cluster and the pod's task
  bool hostfile = false;       // an MPI hostfile, a slot per worker
};

// PyTorch jobs rank the master first and let it alone decide the result, TF jobs get TF_CONFIG,
// and MPI jobs get a hostfile. Kinds are compared in lower case.
constexpr KindRule kKindRules[] = {
    {.kind = "pytorchjob", .lead_role = "master"},
    {.kind = "tfjob", .tf_config = true},
    {.kind = "mpijob", .hostfile = true},
};

// The kind's rule; kinds without one only get the common variables.
KindRule RuleFor(std::string_view job_type) {
  // Lower-casing lets "TFJob" or "PyTorchJob" match.
  const std::string kind = base::ToLower(job_type);
  for (const KindRule& rule : kKindRules) {
    if (rule.kind == kind) return rule;
  }
  // An empty rule: no lead role, no TF_CONFIG and no hostfile.
  return {};
}

// Returns a string member as it is and a number as its text. A missing key or any other type gives
// an empty string.
std::string StringOf(const json::Object& o, std::string_view key) {
  const json::Value* v = o.Find(key);
  if (v == nullptr) return {};
  if (const std::string* s = v->IfString()) return *s;
  if (const std::string* n = v->IfNumberText()) return *n;
  return {};
}

std::string ErrnoText(std::string_view what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

// An existing name is replaced in place, so each name appears once, keeps its first position and
// takes the last value set.
void SetEnv(std::vector<std::pair<std::string, std::string>>& env, const std::string& name,
            std::string value) {
  for (auto& [k, v] : env) {
    if (k == name) {
      v = std::move(value);
      return;
    }
  }
  env.emplace_back(name, std::move(value));
}

// The job's Envs as variables; values that are numbers or booleans are
// written as their text.
Result<std::vector<std::pair<std::string, std::string>>> UserEnv(const json::Object& job) {
  std::vector<std::pair<std::string, std::string>> out;
  const json::Value* envs = job.Find("Envs");
  const json::Object* o = envs != nullptr ? envs->IfObject() : nullptr;
  // When Envs is missing or is not an object, the job adds no variables.
  if (o == nullptr) return out;
  for (const json::Member& m : *o) {
    std::string value;
    if (const std::string* s = m.value.IfString()) {
      value = *s;
    } else if (const std::string* n = m.value.IfNumberText()) {
      value = *n;
    } else if (const bool* b = m.value.IfBool()) {
      value = *b ? "true" : "false";
    } else {
      // Nulls, arrays and objects are skipped without error, before their key is even checked.
      continue;
    }
    // An '=' in the name would split the NAME=value text Spawn builds, and a NUL would cut it
    // short.
    if (m.key.empty() || m.key.find('=') != std::string::npos ||
        m.key.find('\0') != std::string::npos) {
      return Fail("Envs: \"" + m.key + "\" cannot name an environment variable",
                  ErrorKind::kValidation);
    }
    if (value.find('\0') != std::string::npos) {
      return Fail("Envs: the value of " + m.key + " holds a NUL character",
                  ErrorKind::kValidation);
    }
    SetEnv(out, m.key, std::move(value));
  }
  return out;
}

// What a pod inherits from the emulator's own environment: enough to find
// programs and the user's home, nothing else (no keys the emulator was
// started with).
std::vector<std::pair<std::string, std::string>> BaseEnv() {
  std::vector<std::pair<std::string, std::string>> env;
  // Spawn passes exactly the list it is given, so any variable not named here never reaches a pod.
  for (const char* name : {"PATH", "HOME", "USER", "LOGNAME", "LANG", "LC_ALL", "TZ", "TMPDIR"}) {
    if (const char* v = std::getenv(name)) env.emplace_back(name, v);
  }
  // Gives /bin/sh a search path even when the emulator itself has none.
  if (std::getenv("PATH") == nullptr) env.emplace_back("PATH", "/usr/local/bin:/usr/bin:/bin");
  return env;
}

// A folder name from a pod id: letters, digits, '.', '_' and '-' only, and
// never "." or "..".
std::string SafeName(std::string_view id) {
  std::string out;
  for (char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    out.push_back(plain ? c : '_');
  }
  // For example, "../x" becomes ".._x" in the loop and then "_.._x"; an empty id becomes "_".
  if (out.empty() || out.front() == '.') out.insert(out.begin(), '_');
  return out;
}

// Ports free on the loopback address now; held together while picked so
// that they differ.
Result<std::vector<int>> FreePorts(std::size_t n) {
  std::vector<int> fds, ports;
  // out starts as a success holding an empty list; the first failure replaces it and stops the
  // loop.
  Result<std::vector<int>> out = ports;
  for (std::size_t i = 0; i < n; ++i) {
    // The zeroed address has port 0, so bind lets the kernel pick. Every socket stays open until
    // all ports are picked, so no port repeats.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      out = Fail(ErrnoText("cannot pick a free port", errno));
      break;
    }
    fds.push_back(fd);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      out = Fail(ErrnoText("cannot pick a free port", errno));
      break;
    }
    ports.push_back(ntohs(addr.sin_port));
  }
  // Closing the sockets frees the ports for the pods to bind.
  for (int fd : fds) ::close(fd);
  if (!out) return out;
  return ports;
}

// The job's folder under the runs folder: its id, or "<id>.2", ... when a
// folder of that name is left from an earlier run (ids repeat after a reset
// or a restart).
Result<std::string> MakeJobDir(const std::string& runs_dir, const std::string& job_id) {
  // mkdir fails with EEXIST on a taken name, so the first free one of "id", "id.2", "id.3" and so
  // on wins, within 1000 tries.
  for (int n = 1; n <= 1000; ++n) {
    const std::string path =
        runs_dir + "/" + SafeName(job_id) + (n == 1 ? "" : "." + std::to_string(n));
    if (::mkdir(path.c_str(), 0700) == 0) return path;
    if (errno != EEXIST) return Fail(ErrnoText("cannot make " + path, errno), ErrorKind::kIo);
  }
  return Fail("cannot make a folder for job " + job_id + " under " + runs_dir, ErrorKind::kIo);
}

// Starts `/bin/sh -c command` in `dir`, in a process group of its own, with
// exactly `env`, standard input from /dev/null and both outputs into
// `out_fd`. posix_spawn, so that nothing but exec runs in the child of this
// threaded process.
Result<pid_t> Spawn(const std::string& dir, const std::string& command,
                    const std::vector<std::pair<std::string, std::string>>& env, int out_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attr);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  ::posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
  ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // The emulator's sockets and files stay its own.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
  ::posix_spawnattr_setpgroup(&attr, 0);
  // The child starts with no signals blocked and every catchable signal at its default, so the
  // emulator's handlers and mask do not carry over. SIGKILL and SIGSTOP are left out because their
  // handling cannot be changed.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &all);

  // env_text owns the strings and envp points into them, so env_text must outlive the spawn call.
  std::vector<std::string> env_text;
  env_text.reserve(env.size());
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Copies because argv needs non-const char pointers.
  std::string sh = "/bin/sh", dash_c = "-c", cmd = command;
  char* argv[] = {sh.data(), dash_c.data(), cmd.data(), nullptr};

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) return Fail(ErrnoText("cannot start /bin/sh", rc));
  return pid;
}

}  // namespace

// Builds the launch with no side effects. ports[0] is the master port and ports[1 + i] belongs to
// the i-th pod, so ports must hold one more entry than there are pods.
Result<JobLaunch> PlanJob(const std::string& job_id, const json::Object& job,
                          const std::vector<int>& ports, const std::string& hostfile_path) {
  JobLaunch launch;
  launch.kind = StringOf(job, "JobType");
  launch.command = StringOf(job, "UserCommand");
  if (launch.command.find('\0') != std::string::npos) {
    return Fail("UserCommand holds a NUL character", ErrorKind::kValidation);
  }
  auto user_env = UserEnv(job);
  if (!user_env) return Fail(std::move(user_env.error()));

  std::vector<std::string> roles;  // in order of first appearance
  std::map<std::string, int> per_role;
  if (const json::Value* pods = job.Find("Pods"); pods != nullptr && pods->IsArray()) {
    for (const json::Value& p : pods->AsArray()) {
      const json::Object* o = p.IfObject();
      // Entries that are not objects are skipped, so there can be fewer pods than entries in the
      // Pods array.
      if (o == nullptr) continue;
      PodLaunch pod;
      pod.pod_id = StringOf(*o, "PodId");
      pod.role = base::ToLower(StringOf(*o, "Type"));
      // The index counts within a role. Pods of type worker, worker, ps get worker 0, worker 1 and
      // ps 0; a pod without a Type has the role "".
      pod.index = per_role[pod.role]++;
      if (pod.index == 0) roles.push_back(pod.role);
      launch.pods.push_back(std::move(pod));
    }
  }
  const std::size_t n = launch.pods.size();
  if (ports.size() < n + 1) return Fail("not enough ports for the job's pods");

  // Ranks count through the roles in order, the pods of a role by index; a
  // lead role (a PyTorch master) is rank 0 whatever order the roles came
  // in, since it is where the others meet.
  const KindRule rule = RuleFor(launch.kind);
  std::vector<std::string> rank_order = roles;
  // The empty check matters because searching for "" would match pods that have no Type.
  if (auto lead = std::find(rank_order.begin(), rank_order.end(), rule.lead_role);
      !rule.lead_role.empty() && lead != rank_order.end()) {
    // rotate moves only the lead role to the front and keeps the others in order. Roles worker,
    // master become master, worker, so the master is rank 0 and the workers follow from 1.
    std::rotate(rank_order.begin(), lead, lead + 1);
  }
  int rank = 0;
  for (const std::string& role : rank_order) {
    for (PodLaunch& pod : launch.pods) {
      if (pod.role == role) pod.rank = rank++;
    }
  }

  std::string tf_cluster;
  if (rule.tf_config) {
    json::Object cluster;
    for (const std::string& role : roles) {
      json::Array addresses;
      // Addresses follow pod order within the role, so a pod's position in its list equals its
      // index, which TF_CONFIG's task index refers to.
      for (std::size_t i = 0; i < n; ++i) {
        if (launch.pods[i].role != role) continue;
        addresses.emplace_back(std::string(kLocalAddress) + ":" + std::to_string(ports[1 + i]));
      }
      cluster.Set(role, json::Value(std::move(addresses)));
    }
    tf_cluster = json::Write(json::Value(std::move(cluster)));
  }
  if (rule.hostfile) {
    // slots is the number of workers, or the number of all pods when no pod has the role worker.
    const int workers = per_role.contains("worker") ? per_role["worker"] : static_cast<int>(n);
    launch.hostfile = std::string(kLocalAddress) + " slots=" + std::to_string(workers) + "\n";
  }

  for (PodLaunch& pod : launch.pods) {
    // The user's variables come first, so the runner's own names below override any user variable
    // with the same name.
    pod.env = *user_env;
    SetEnv(pod.env, "JOB_ID", job_id);
    SetEnv(pod.env, "POD_ID", pod.pod_id);
    SetEnv(pod.env, "POD_ROLE", pod.role);
    SetEnv(pod.env, "POD_INDEX", std::to_string(pod.index));
    SetEnv(pod.env, "RANK", std::to_string(pod.rank));
    // n counts only the pods that were kept, not the skipped entries.
    SetEnv(pod.env, "WORLD_SIZE", std::to_string(n));
    // Every pod runs on this one machine.
    SetEnv(pod.env, "LOCAL_RANK", std::to_string(pod.rank));
    SetEnv(pod.env, "LOCAL_WORLD_SIZE", std::to_string(n));
    SetEnv(pod.env, "MASTER_ADDR", kLocalAddress);
    SetEnv(pod.env, "MASTER_PORT", std::to_string(ports[0]));
    if (!tf_cluster.empty()) {
      json::Object task;
      task.Set("type", pod.role);
      task.Set("index", pod.index);
      SetEnv(pod.env, "TF_CONFIG",
             "{\"cluster\":" + tf_cluster + ",\"task\":" + json::Write(json::Value(task)) + "}");
    }
    if (!launch.hostfile.empty()) SetEnv(pod.env, "MPI_HOSTFILE", hostfile_path);
  }
  return launch;
}

std::string_view PhaseText(PodPhase phase) {
  switch (phase) {
    case PodPhase::kRunning:
      return "Running";
    case PodPhase::kSucceeded:
      return "Succeeded";
    case PodPhase::kFailed:
      return "Failed";
    case PodPhase::kStopped:
      return "Stopped";
  }
  // Reached only for a value outside the enum's cases.
  return "Running";
}

// The deciding pods are the lead role's, or every pod when the kind has no lead role or none of
// its pods are present. Any Failed deciding pod makes the job Failed at once, and all deciding
// pods Succeeded makes it Succeeded; otherwise there is no result yet. A PyTorch job whose master
// succeeded while a worker failed is Succeeded, and a job with no pods at all is Succeeded.
std::optional<std::string> JobResult(std::string_view kind,
                                     const std::vector<std::pair<std::string, PodPhase>>& pods) {
  // The pods that decide: those of the lead role when there are any.
  const KindRule rule = RuleFor(kind);
  std::vector<PodPhase> deciding;
  for (const auto& [role, phase] : pods) {
    if (!rule.lead_role.empty() && role == rule.lead_role) deciding.push_back(phase);
  }
  if (deciding.empty()) {
    for (const auto& [role, phase] : pods) deciding.push_back(phase);
  }
  bool all_succeeded = true;
  for (PodPhase p : deciding) {
    if (p == PodPhase::kFailed) return "Failed";
    all_succeeded = all_succeeded && p == PodPhase::kSucceeded;
  }
  if (all_succeeded) return "Succeeded";
  return std::nullopt;
}

Result<std::string> MakeRunsDir(const std::string& asked) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // With no folder asked for, mkdtemp makes a fresh folder with owner-only access under TMPDIR, or
  // /tmp when TMPDIR is unset or empty.
  if (asked.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/oxt-emulator-runs-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      return Fail(ErrnoText("cannot make a folder for job runs", errno), ErrorKind::kIo);
    }
    return pattern;
  }
  fs::create_directories(asked, ec);
  if (ec || !fs::is_directory(asked)) {
    return Fail("cannot use " + asked + " for job runs" + (ec ? ": " + ec.message() : ""),
                ErrorKind::kIo);
  }
  const fs::path absolute = fs::absolute(asked, ec);
  // The path is returned absolute and normalised, or as given when making it absolute fails.
  return ec ? asked : absolute.lexically_normal().string();
}

// ---- the runner ----

struct JobRunner::Pod {
  PodLaunch launch;
  pid_t pid = -1;
  bool reaped = false;  // the process was waited for (or never started)
  int out_fd = -1;      // read end of the process's output, until its end
  std::string partial;  // an unfinished last line
  // Finished lines, oldest first, trimmed by KeepLine.
  std::deque<std::string> lines;
  std::size_t line_bytes = 0;  // in `lines`
  PodPhase phase = PodPhase::kRunning;
  TimePoint started{};
  std::optional<TimePoint> finished;
  std::string end_text;

  // pid stays -1 for a pod whose start failed.
  bool Alive() const { return pid > 0 && !reaped; }
};

// Moves the unfinished line into lines and drops a trailing CR, then drops the oldest lines while
// there are more than max_lines or more than kMaxLogBytes. The newest line is always kept, even
// when it alone exceeds the byte limit.
void JobRunner::KeepLine(Pod& pod, std::size_t max_lines) {
  std::string line = std::move(pod.partial);
  // A moved-from string has no guaranteed contents, so it is cleared explicitly.
  pod.partial.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  pod.line_bytes += line.size();
  pod.lines.push_back(std::move(line));
  while (pod.lines.size() > max_lines || (pod.line_bytes > kMaxLogBytes && pod.lines.size() > 1)) {
    pod.line_bytes -= pod.lines.front().size();
    pod.lines.pop_front();
  }
}

struct JobRunner::Job {
  std::string id;
  std::string kind;
  std::vector<Pod> pods;
  bool stop_requested = false;
  bool terminating = false;  // SIGTERM sent to every process group
  std::optional<TimePoint> kill_at;  // when SIGKILL follows
  // The result JobResult reached. Once set, it is not recomputed.
  std::optional<std::string> decided;
  // Set only after every process has ended; from then on Settle does nothing.
  std::optional<std::string> final_status;
  TimePoint finished{};
  // The first pod that could not start or failed on its own, kept as text for the view.
  std::string first_failure;

  bool AnyAlive() const {
    return std::any_of(pods.begin(), pods.end(), [](const Pod& p) { return p.Alive(); });
  }
};

namespace {

void CloseOutput(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

JobRunner::JobRunner(RunnerSettings settings) : settings_(std::move(settings)) {
  // Without the wake pipe both ends are -1, and the watcher polls every tick instead of waiting to
  // be woken.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  watcher_ = std::thread([this] { Watch(); });
}

JobRunner::~JobRunner() {
  // Shutdown joins the watcher before the wake pipe is closed, because the watcher reads from it.
  Shutdown();
  CloseOutput(wake_[0]);
  CloseOutput(wake_[1]);
}

// The write end is non-blocking, so a full pipe just drops the byte; a full pipe already makes
// poll return.
void JobRunner::Wake() {
  if (wake_[1] < 0) return;
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_[1], &c, 1);
}

// Callers hold mu_. Draining jobs count too, so the limits include processes that are still
// ending.
std::size_t JobRunner::RunningPods() const {
  std::size_t n = 0;
  for (const auto& [id, job] : jobs_) {
    for (const Pod& p : job->pods) n += p.Alive() ? 1 : 0;
  }
  for (const auto& job : draining_) {
    for (const Pod& p : job->pods) n += p.Alive() ? 1 : 0;
  }
  return n;
}

// Checks the limits, picks ports, makes the job folder and plans the job before starting any
// process, so a failure in those steps starts nothing. The pod count used here is the size of the
// Pods array.
Result<void> JobRunner::Start(const std::string& job_id, const json::Object& job) {
  std::lock_guard lock(mu_);
  if (shutting_down_) return Fail("the emulator is shutting down");
  const json::Value* pods = job.Find("Pods");
  const std::size_t count = pods != nullptr && pods->IsArray() ? pods->AsArray().size() : 0;
  if (count > settings_.max_pods_per_job) {
    return Fail("the emulator runs at most " + std::to_string(settings_.max_pods_per_job) +
                    " pods per job; this job has " + std::to_string(count),
                ErrorKind::kValidation);
  }
  if (const std::size_t running = RunningPods(); running + count > settings_.max_running_pods) {
    return Fail("the emulator runs at most " + std::to_string(settings_.max_running_pods) +
                    " pods at once and already runs " + std::to_string(running),
                ErrorKind::kValidation);
  }
  auto ports = FreePorts(count + 1);
  if (!ports) return Fail(std::move(ports.error()));
  auto dir = MakeJobDir(settings_.runs_dir, job_id);
  if (!dir) return Fail(std::move(dir.error()));
  auto plan = PlanJob(job_id, job, *ports, *dir + "/hostfile");
  if (!plan) return Fail(std::move(plan.error()));
  if (!plan->hostfile.empty()) {
    std::ofstream out(*dir + "/hostfile");
    out << plan->hostfile;
    if (!out) return Fail("cannot write " + *dir + "/hostfile", ErrorKind::kIo);
  }

  auto run = std::make_unique<Job>();
  run->id = job_id;
  run->kind = plan->kind;
  const auto base = BaseEnv();
  std::set<std::string> used_names;
  for (PodLaunch& launch : plan->pods) {
    Pod pod;
    pod.started = std::chrono::system_clock::now();
    std::string name = SafeName(launch.pod_id);
    // Pod ids that SafeName maps to one folder name get the later pod's rank appended, e.g. "a/b"
    // and "a_b" give "a_b" and "a_b-<rank>". If that name is also taken, mkdir fails and the pod
    // fails.
    if (!used_names.insert(name).second) name += "-" + std::to_string(launch.rank);
    used_names.insert(name);
    const std::string pod_dir = *dir + "/" + name;
    // PWD is set before the pod's own variables, so a user-given PWD wins.
    auto env = base;
    SetEnv(env, "PWD", pod_dir);
    for (auto& [k, v] : launch.env) SetEnv(env, k, v);
    pod.launch = std::move(launch);

    std::string failure;
    int fds[2] = {-1, -1};
    if (::mkdir(pod_dir.c_str(), 0700) != 0) {
      failure = ErrnoText("cannot make " + pod_dir, errno);
    } else if (::pipe2(fds, O_CLOEXEC) != 0) {
      failure = ErrnoText("cannot make an output pipe", errno);
    } else {
      auto pid = Spawn(pod_dir, plan->command, env, fds[1]);
      ::close(fds[1]);
      if (pid) {
        pod.pid = *pid;
        pod.out_fd = fds[0];
        ::fcntl(pod.out_fd, F_SETFL, ::fcntl(pod.out_fd, F_GETFL) | O_NONBLOCK);
      } else {
        ::close(fds[0]);
        failure = pid.error().text;
      }
    }
    if (!failure.empty()) {
      // Never started: the pod fails, and the job's rule takes it from there.
      pod.reaped = true;
      pod.phase = PodPhase::kFailed;
      pod.finished = pod.started;
      pod.end_text = "could not be started: " + failure;
      // first_failure keeps only the earliest failing pod.
      if (run->first_failure.empty()) {
        run->first_failure = "pod " + pod.launch.pod_id + " " + pod.end_text;
      }
    }
    run->pods.push_back(std::move(pod));
  }
  // A job already running under this id is terminated and moved to draining_, so its processes end
  // under SIGTERM while the new job's pods start.
  if (auto old = jobs_.find(job_id); old != jobs_.end()) {
    Terminate(*old->second, std::chrono::system_clock::now());
    draining_.push_back(std::move(old->second));
    jobs_.erase(old);
  }
  jobs_.emplace(job_id, std::move(run));
  // Wakes the watcher so it switches from waiting to ticking.
  Wake();
  return {};
}

// Builds a copy under the lock. Jobs in draining_ cannot be viewed.
std::optional<JobView> JobRunner::View(const std::string& job_id) const {
  std::lock_guard lock(mu_);
  auto it = jobs_.find(job_id);
  if (it == jobs_.end()) return std::nullopt;
  const Job& job = *it->second;
  JobView view;
  for (const Pod& p : job.pods) {
    view.pods.push_back(
        PodView{p.launch.pod_id, p.phase, p.pid, p.started, p.finished, p.end_text});
  }
  view.final_status = job.final_status;
  view.finished = job.finished;
  view.reason = job.first_failure;
  return view;
}

// Returns the kept lines plus the unfinished one, or nullopt when the job or the pod is unknown.
std::optional<std::vector<std::string>> JobRunner::Logs(const std::string& job_id,
                                                        const std::string& pod_id) const {
  std::lock_guard lock(mu_);
  auto it = jobs_.find(job_id);
  if (it == jobs_.end()) return std::nullopt;
  for (const Pod& p : it->second->pods) {
    if (p.launch.pod_id != pod_id) continue;
    std::vector<std::string> lines(p.lines.begin(), p.lines.end());
    if (!p.partial.empty()) lines.push_back(p.partial);
    return lines;
  }
  return std::nullopt;
}

// With stop_requested set, Settle skips deciding and terminates any live pods. The watcher then
// finishes the job as Stopped, unless a result was already decided, which is kept.
void JobRunner::Stop(const std::string& job_id) {
  std::lock_guard lock(mu_);
  auto it = jobs_.find(job_id);
  if (it == jobs_.end()) return;
  it->second->stop_requested = true;
  Settle(*it->second, std::chrono::system_clock::now());
  Wake();
}

void JobRunner::Forget(const std::string& job_id) {
  std::lock_guard lock(mu_);
  auto it = jobs_.find(job_id);
  if (it == jobs_.end()) return;
  Terminate(*it->second, std::chrono::system_clock::now());
  draining_.push_back(std::move(it->second));
  jobs_.erase(it);
  Wake();
}

// Runs once per job. The negative pid sends the signal to the process group Spawn made. kill_at is
// set only when some process was signalled, so a job with nothing alive skips the SIGKILL step.
void JobRunner::Terminate(Job& job, TimePoint now) {
  if (job.terminating) return;
  job.terminating = true;
  bool any = false;
  for (const Pod& p : job.pods) {
    if (!p.Alive()) continue;
    ::kill(-p.pid, SIGTERM);
    any = true;
  }
  if (any) job.kill_at = now + settings_.grace;
}

void JobRunner::ReadOutput(Pod& pod) {
  char buf[16 * 1024];
  // Reads one buffer at a time until EAGAIN, end of file, or the budget is spent, so one call
  // takes about kReadBudget at most and the rest waits for the next round.
  std::size_t budget = kReadBudget;
  while (pod.out_fd >= 0 && budget > 0) {
    const ssize_t n = ::read(pod.out_fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // On end of file the output is closed and any unfinished line is kept.
    if (n <= 0) {  // the end, or an error that ends it all the same
      CloseOutput(pod.out_fd);
      if (!pod.partial.empty()) KeepLine(pod, settings_.max_log_lines);
      return;
    }
    budget -= std::min(budget, static_cast<std::size_t>(n));
    for (std::string_view data(buf, static_cast<std::size_t>(n)); !data.empty();) {
      const std::size_t nl = data.find('\n');
      // take keeps partial at most kMaxLineBytes long. A 100 KiB line without a newline becomes
      // one 64 KiB line, and the remaining 36 KiB start the next one.
      const std::size_t take = std::min(nl == std::string_view::npos ? data.size() : nl,
                                        kMaxLineBytes - pod.partial.size());
      pod.partial.append(data.substr(0, take));
      data.remove_prefix(take);
      // The newline is consumed here so the next pass starts on the following line.
      const bool ended = !data.empty() && data.front() == '\n';
      if (ended) data.remove_prefix(1);
      if (ended || pod.partial.size() >= kMaxLineBytes) KeepLine(pod, settings_.max_log_lines);
    }
  }
}

void JobRunner::Reap(Job& job, Pod& pod, TimePoint now) {
  if (!pod.Alive()) return;
  siginfo_t info{};
  // Looked at without reaping, so that the pid (and with it the process
  // group's id) stays taken while the group's leftovers are killed.
  if (::waitid(P_PID, static_cast<id_t>(pod.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != pod.pid) {
    return;
  }
  // What the command left running ends with it, as a container's processes
  // end with its main one.
  ::kill(-pod.pid, SIGKILL);
  int status = 0;
  // A blocking wait is fine here because the process has already exited.
  while (::waitpid(pod.pid, &status, 0) < 0 && errno == EINTR) {
  }
  pod.reaped = true;
  pod.finished = now;
  // Everything the process wrote is in the pipe by now.
  ReadOutput(pod);
  // Keeps a last line that has no newline.
  if (!pod.partial.empty()) KeepLine(pod, settings_.max_log_lines);
  if (WIFEXITED(status)) {
    pod.end_text = "exited with status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    pod.end_text = "was ended by signal " + std::to_string(WTERMSIG(status));
  } else {
    pod.end_text = "ended";
  }
  // A pod that got to finish its work succeeded even when a stop was on its
  // way; any other end after a stop is the stop's.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    pod.phase = PodPhase::kSucceeded;
  } else if (job.terminating) {
    pod.phase = PodPhase::kStopped;
  } else {
    pod.phase = PodPhase::kFailed;
    if (job.first_failure.empty()) {
      job.first_failure = "pod " + pod.launch.pod_id + " " + pod.end_text;
    }
  }
}

// Decides a result unless a stop came first. Once the job is decided or stopped, live pods are
// terminated and the call returns; the final status is set only when nothing is alive. The watcher
// calls this every round, so a job moves from decided to final as its pods end.
void JobRunner::Settle(Job& job, TimePoint now) {
  if (job.final_status) return;
  if (!job.decided && !job.stop_requested) {
    std::vector<std::pair<std::string, PodPhase>> phases;
    for (const Pod& p : job.pods) phases.emplace_back(p.launch.role, p.phase);
    job.decided = JobResult(job.kind, phases);
  }
  if (!job.decided && !job.stop_requested) return;
  if (job.AnyAlive()) {
    Terminate(job, now);
    return;
  }
  // A stop with no decided result ends as Stopped.
  job.final_status = job.decided ? *job.decided : std::string("Stopped");
  job.finished = now;
}

// Each round builds the poll set under the lock, waits outside the lock so public calls can
// proceed, then drains the wake pipe and tends every job under the lock. When nothing runs, it
// sleeps until woken; it returns once shutdown is requested and no pod is alive.
void JobRunner::Watch() {
  std::vector<pollfd> fds;
  for (;;) {
    int timeout = -1;
    {
      std::lock_guard lock(mu_);
      if (shutting_down_ && RunningPods() == 0) return;
      // Only the wake pipe is polled. Pod output is read on each 20 ms tick instead.
      fds.assign(1, pollfd{wake_[0], POLLIN, 0});
      bool open_outputs = false;
      for (const auto& [id, job] : jobs_) {
        for (const Pod& p : job->pods) open_outputs = open_outputs || p.out_fd >= 0;
      }
      if (RunningPods() > 0 || open_outputs || !draining_.empty() || wake_[0] < 0) {
        timeout = kTickMs;
      }
    }
    ::poll(fds.data(), fds.size(), timeout);

    std::lock_guard lock(mu_);
    char drain[64];
    // The read end is non-blocking, so this loop ends as soon as the pipe is empty.
    while (wake_[0] >= 0 && ::read(wake_[0], drain, sizeof drain) > 0) {
    }
    const TimePoint now = std::chrono::system_clock::now();
    auto tend = [&](Job& job) {
      for (Pod& p : job.pods) {
        ReadOutput(p);
        Reap(job, p, now);
      }
      // At the deadline, SIGKILL goes to the process group of every live pod; those pods are
      // reaped in a later round.
      if (job.kill_at && now >= *job.kill_at) {
        for (const Pod& p : job.pods) {
          if (p.Alive()) ::kill(-p.pid, SIGKILL);
        }
        job.kill_at.reset();
      }
    };
    for (auto& [id, job] : jobs_) {
      tend(*job);
      Settle(*job, now);
    }
    for (auto& job : draining_) tend(*job);
    // A forgotten job goes once its processes have ended.
    std::erase_if(draining_, [](const std::unique_ptr<Job>& job) {
      if (job->AnyAlive()) return false;
      for (Pod& p : job->pods) CloseOutput(p.out_fd);
      return true;
    });
  }
}

// Runs at most once. It terminates every job, wakes the watcher and waits for it to see every pod
// reaped, which can take up to the grace period. Only then are outputs closed and, when settings
// ask for it, the runs folder removed.
void JobRunner::Shutdown() {
  std::call_once(shutdown_once_, [this] {
    {
      std::lock_guard lock(mu_);
      shutting_down_ = true;
      const TimePoint now = std::chrono::system_clock::now();
      for (auto& [id, job] : jobs_) Terminate(*job, now);
      for (auto& job : draining_) Terminate(*job, now);
    }
    Wake();
    if (watcher_.joinable()) watcher_.join();
    std::lock_guard lock(mu_);
    for (auto& [id, job] : jobs_) {
      for (Pod& p : job->pods) CloseOutput(p.out_fd);
    }
    for (auto& job : draining_) {
      for (Pod& p : job->pods) CloseOutput(p.out_fd);
    }
    if (settings_.remove_runs_dir && !settings_.runs_dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(settings_.runs_dir, ec);
    }
  });
}

// ---- signals ----

namespace {

// Written by the signal handler and read by the signal thread.
int g_signal_pipe[2] = {-1, -1};

// Only writes the signal number and restores errno, because the handler can interrupt any code.
extern "C" void OnShutdownSignal(int sig) {
  const int saved = errno;
  const unsigned char c = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[1], &c, 1);
  errno = saved;
}

}  // namespace

// The thread waits for the first signal, shuts the runner down, then restores the default action
// and raises the signal again, so the process ends as that signal would end it. _exit covers the
// case where the raised signal does not end the process.
Result<void> ShutdownOnSignals(JobRunner& runner) {
  if (::pipe2(g_signal_pipe, O_CLOEXEC) != 0) {
    return Fail(ErrnoText("cannot watch for signals", errno));
  }
  // The detached thread keeps a reference to runner, so the runner must stay alive until the
  // process exits.
  std::thread([&runner] {
    unsigned char c = 0;
    while (::read(g_signal_pipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    runner.Shutdown();
    // If the read failed, c is still 0 and SIGTERM is used.
    const int sig = c != 0 ? c : SIGTERM;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
  }).detach();
  struct sigaction sa {};
  sa.sa_handler = OnShutdownSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART lets calls interrupted by the signal in other threads carry on.
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  return {};
}

}  // namespace oxt::emulator
