#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace oxt::e2e {

struct Outcome {
  int status = -1;  // exit status, or -1 if the process did not exit normally
  std::string out;
  std::string err;
};

// A temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `text` to the relative path, creating directories; returns the path.
  std::string Write(const std::string& rel, const std::string& text) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);

// A path the build hands to the tests through their environment (OXT_BIN,
// OXT_EMULATOR_BIN, OXT_SOURCE_DIR, ...); ends the test program when unset.
std::string PathFromEnv(const char* name);

// Compares `got` with the file `name` under golden/; with OXT_UPDATE_GOLDEN
// set in the environment, rewrites the file instead (after a deliberate
// change, reviewed in the diff).
void ExpectGolden(const std::string& name, const std::string& got);

// Environment that preloads the fast-sleep library into oxt: every sleep
// returns at once and is logged to `log_path`, so the 2- and 10-second waits
// cost no time.
std::map<std::string, std::string> FastSleepEnv(const std::string& log_path);

// Forks and executes argv[0] with `argv` and exactly the environment `env`
// ("NAME=value" entries). `in_child` runs in the child just before the exec
// (redirections, a session of its own) and should only make system calls.
// Returns the child's pid, or -1 when the fork fails; exec failure ends the
// child with status 127.
pid_t ForkExec(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::function<void()>& in_child = {});

// Runs the built oxt binary with `args` in a fresh temporary directory, a
// clean environment holding only HOME, PATH and `env`, and standard input
// from /dev/null.
Outcome RunOxt(const std::vector<std::string>& args, const std::string& home,
               const std::map<std::string, std::string>& env = {});
// The same with `input` as standard input.
Outcome RunOxtWithInput(const std::vector<std::string>& args, const std::string& home,
                        const std::map<std::string, std::string>& env,
                        const std::string& input);
// The same with oxt-all, the edition that enables every command and switch.
Outcome RunOxtAll(const std::vector<std::string>& args, const std::string& home,
                  const std::map<std::string, std::string>& env = {});
// RunOxt with `input` as standard input (for the answers to prompts).
Outcome RunOxtWithInput(const std::string& input, const std::vector<std::string>& args,
                        const std::string& home,
                        const std::map<std::string, std::string>& env = {});
// RunOxtAll with `input` on standard input, for the commands that ask.
Outcome RunOxtAllWithInput(const std::vector<std::string>& args, const std::string& home,
                           const std::map<std::string, std::string>& env,
                           const std::string& input);

}  // namespace oxt::e2e
