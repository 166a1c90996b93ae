/*
 * Runs the emulator as a child process for the end-to-end tests and gives them ways to reach it.
 * The constructor forks and execs the binary with port 0. It learns the chosen port from the first
 * line the emulator writes to a pipe on its standard output, and keeps that pipe open. The
 * destructor sends SIGTERM, waits for the child and then closes the pipe. The other methods build
 * argument lists and environments that point the CLI at that port with the test key pair, and send
 * HTTP requests to the control API under /_emulator/.
 */
#include "emulator_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <regex>

namespace oxt::e2e {
namespace {

// The emulator announces its address on the first line of its output.
constexpr const char* kListeningPattern =
    R"(oxt-emulator listening on 127\.0\.0\.1:([0-9]+)\n)";
// How long to wait for that line before giving up.
constexpr int kStartupTimeoutMs = 20000;

}  // namespace

Emulator::Emulator(const std::string& seed_path,
                   const std::vector<std::string>& extra_args) {
  // Port 0 lets the emulator take any free port; it then reports the port it got on its first
  // output line.
  std::vector<std::string> args{PathFromEnv("OXT_EMULATOR_BIN"), "--port", "0",
                                "--access-key-id", kAccessKeyId,
                                "--access-key-secret", kAccessKeySecret};
  if (!seed_path.empty()) {
    args.push_back("--seed");
    args.push_back(seed_path);
  }
  args.insert(args.end(), extra_args.begin(), extra_args.end());

  const std::string err_path = dir_.path() + "/stderr";
  int fds[2];
  // A failed pipe or fork leaves port_ at 0, so ok() is false, and pid_ is not a child the
  // destructor would signal.
  if (::pipe(fds) != 0) return;
  pid_ = ::fork();
  // In the child, standard input comes from /dev/null, output goes into the pipe and errors go
  // into the file; the exit status is 127 if either open or the execv fails.
  if (pid_ == 0) {
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (err < 0 || in < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(fds[1], 1);
    ::dup2(err, 2);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // The parent closes its write end first, so a child that exits early makes read() return end of
  // file at once instead of leaving the loop to wait out the timeout.
  if (pid_ < 0) {
    ::close(fds[0]);
    return;
  }

  // Read up to the end of the first line, bounded by the start-up time limit.
  std::string line;
  pollfd p{fds[0], POLLIN, 0};
  // The time limit applies to each poll call; the loop also stops at end of file or on a read
  // error.
  while (line.find('\n') == std::string::npos && ::poll(&p, 1, kStartupTimeoutMs) > 0) {
    char buf[256];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  // The read end stays open until the emulator stops, so that a later line
  // on its output cannot kill it with a broken pipe.
  out_fd_ = fds[0];
  std::smatch m;
  if (std::regex_search(line, m, std::regex(kListeningPattern))) {
    port_ = std::stoi(m[1].str());
  } else {
    // On failure, the partial first line and the error file are kept together so the test can
    // print both.
    startup_output_ = line + ReadFile(err_path);
  }
}

Emulator::~Emulator() {
  // Only a started child is signalled; waitpid reaps it before the pipe's read end is closed.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
}

std::vector<std::string> Emulator::Flags() const {
  return {"-e", "127.0.0.1:" + std::to_string(port_), "--protocol", "http"};
}

std::map<std::string, std::string> Emulator::KeyEnv() {
  return {{"RYL_ACCESS_KEY_ID", kAccessKeyId},
          {"RYL_ACCESS_KEY_SECRET", kAccessKeySecret}};
}

std::vector<std::string> Emulator::WithFlags(const std::vector<std::string>& args) const {
  std::vector<std::string> all = args;
  const auto flags = Flags();
  all.insert(all.end(), flags.begin(), flags.end());
  return all;
}

std::map<std::string, std::string> Emulator::WithKeys(
    const std::map<std::string, std::string>& env) {
  auto full_env = KeyEnv();
  // Entries of env replace the key pair's entries of the same name, so a test can pass a different
  // RYL_ACCESS_KEY_SECRET.
  for (const auto& [k, v] : env) full_env[k] = v;
  return full_env;
}

Outcome Emulator::Oxt(const std::vector<std::string>& args, const std::string& home,
                      const std::map<std::string, std::string>& env) const {
  return RunOxt(WithFlags(args), home, WithKeys(env));
}

Outcome Emulator::OxtAll(const std::vector<std::string>& args, const std::string& home,
                         const std::map<std::string, std::string>& env) const {
  return RunOxtAll(WithFlags(args), home, WithKeys(env));
}

ControlAnswer Emulator::Control(const std::string& method, const std::string& path,
                                const std::string& body) const {
  httplib::Client cli("127.0.0.1", port_);
  const std::string full = "/_emulator/" + path;
  // Any method other than GET or DELETE is sent as a POST, with body sent as JSON.
  httplib::Result r = method == "GET"      ? cli.Get(full)
                      : method == "DELETE" ? cli.Delete(full)
                                           : cli.Post(full, body, "application/json");
  // When there is no answer at all, the result has status 0 and an empty body; AddFault then
  // returns false and LastRequest returns an empty string.
  if (!r) return {};
  return {r->status, r->body};
}

bool Emulator::AddFault(const std::string& fault_json) const {
  return Control("POST", "faults", fault_json).status == 200;
}

std::string Emulator::LastRequest(const std::string& action) const {
  return Control("GET", "requests/" + action).body;
}

}  // namespace oxt::e2e
