/*
 * Helpers that run the oxt binaries as child processes for end-to-end tests and check their
 * output. Run builds the argument list and a minimal environment, then creates a TempDir to hold
 * the captured stdout and stderr files. It hands ForkExec a child-side callback that redirects the
 * three standard streams and changes into that directory before the exec. The parent waits, keeps
 * the exit status only for a normal exit, and reads both capture files back into an Outcome. The
 * public RunOxt* wrappers differ only in which binary path they read from the environment and
 * whether standard input comes from a string.
 */
#include "run_oxt.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace oxt::e2e {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the template must sit in a writable buffer,
  // which tmpl.data() provides.
  std::string tmpl = (fs::temp_directory_path() / "oxt-e2e-XXXXXX").string();
  path_ = ::mkdtemp(tmpl.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& rel, const std::string& text) const {
  const fs::path p = fs::path(path_) / rel;
  fs::create_directories(p.parent_path());
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before its path is returned.
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  // Streaming rdbuf copies the file byte for byte; when the file cannot be opened, nothing is
  // copied and the result is an empty string.
  buf << in.rdbuf();
  return buf.str();
}

std::string PathFromEnv(const char* name) {
  const char* v = std::getenv(name);
  // An empty value counts as unset, so a blank variable aborts as well.
  if (v == nullptr || *v == '\0') {
    std::fprintf(stderr, "%s is not set: run the tests through ctest\n", name);
    std::abort();
  }
  return v;
}

void ExpectGolden(const std::string& name, const std::string& got) {
  const fs::path path = fs::path(PathFromEnv("OXT_SOURCE_DIR")) / "tests/e2e/golden" / name;
  // Only presence is checked: any value, even an empty one, switches to rewriting, and no
  // comparison is made.
  if (std::getenv("OXT_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << got;
    return;
  }
  // ASSERT returns from this function, so a missing golden file reports its path instead of being
  // compared as an empty read.
  ASSERT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(got, ReadFile(path.string())) << "golden file " << path;
}

std::map<std::string, std::string> FastSleepEnv(const std::string& log_path) {
  return {{"LD_PRELOAD", PathFromEnv("OXT_FAST_SLEEP_LIB")}, {"OXT_SLEEP_LOG", log_path}};
}

pid_t ForkExec(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::function<void()>& in_child) {
  // The pointer arrays are built before the fork: the child only calls the
  // system.
  std::vector<char*> args, envp;
  // The c_str pointers stay valid because argv and env are neither changed nor destroyed before
  // the exec; execve takes non-const pointers, hence the cast.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execve needs both arrays terminated by a null pointer.
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The callback runs between fork and exec; if exec fails, the child leaves through _exit(127),
    // skipping atexit handlers and the stream buffers copied from the parent.
    if (in_child) in_child();
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  // fork returns -1 on failure, and that value is passed straight back; Run treats any
  // non-positive pid as no child.
  return pid;
}

namespace {

// Standard input is /dev/null unless `input` is given.
Outcome Run(const std::string& binary, const std::vector<std::string>& args,
            const std::string& home, const std::map<std::string, std::string>& env,
            const std::string* input = nullptr) {
  TempDir io;
  const std::string out_path = io.path() + "/stdout";
  const std::string err_path = io.path() + "/stderr";
  // With input, its text goes to a file in the same temporary directory, and that file becomes
  // stdin.
  const std::string in_path = input ? io.Write("stdin", *input) : "/dev/null";

  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), args.begin(), args.end());
  // The child gets only these entries plus those from env, so nothing from the test runner's
  // environment reaches oxt.
  std::vector<std::string> env_s{"HOME=" + home, "PATH=/usr/local/bin:/usr/bin:/bin"};
  for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);

  // The lambda captures by reference; this works because the child runs it in its own copy of this
  // frame before exec.
  const pid_t pid = ForkExec(argv, env_s, [&] {
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Any failed open ends the child with the same 127 that a failed exec uses.
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Running inside the temporary directory keeps files oxt writes to its working directory out
    // of the tree; they are removed together with io.
    if (::chdir(io.path().c_str()) != 0) ::_exit(127);
  });
  Outcome o;
  int wstatus = 0;
  // status stays -1 when fork or waitpid failed or when a signal killed the child.
  if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
    o.status = WEXITSTATUS(wstatus);
  }
  // The files are read after the wait, once the child has exited; io is removed only when Run
  // returns.
  o.out = ReadFile(out_path);
  o.err = ReadFile(err_path);
  return o;
}

}  // namespace

Outcome RunOxt(const std::vector<std::string>& args, const std::string& home,
               const std::map<std::string, std::string>& env) {
  return Run(PathFromEnv("OXT_BIN"), args, home, env);
}

Outcome RunOxtWithInput(const std::vector<std::string>& args, const std::string& home,
                        const std::map<std::string, std::string>& env,
                        const std::string& input) {
  return Run(PathFromEnv("OXT_BIN"), args, home, env, &input);
}

Outcome RunOxtAll(const std::vector<std::string>& args, const std::string& home,
                  const std::map<std::string, std::string>& env) {
  return Run(PathFromEnv("OXT_ALL_BIN"), args, home, env);
}

// Same as the other RunOxtWithInput with input first; env defaults to empty here.
Outcome RunOxtWithInput(const std::string& input, const std::vector<std::string>& args,
                        const std::string& home,
                        const std::map<std::string, std::string>& env) {
  return Run(PathFromEnv("OXT_BIN"), args, home, env, &input);
}

Outcome RunOxtAllWithInput(const std::vector<std::string>& args, const std::string& home,
                           const std::map<std::string, std::string>& env,
                           const std::string& input) {
  return Run(PathFromEnv("OXT_ALL_BIN"), args, home, env, &input);
}

}  // namespace oxt::e2e
