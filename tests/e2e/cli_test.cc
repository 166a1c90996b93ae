/*
 * Runs the command-line binary as a child process and checks its help tree for both editions
 * against golden files, its usage and version output, its exit-status and error-line conventions,
 * the configuration file it writes, how it handles a closed stdout pipe, and shell completion
 * through bash, fish and zsh. CliTest gives each test a new fixture and therefore its own
 * temporary home. Run sends every call there, so a config written by one call is read by the next
 * call in the same test. HelpListing, ConfigText and RunInShell build expected text or drive
 * external shells. Tests compare an Outcome's status, stdout and stderr, either exactly or by
 * prefix or suffix.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string_view>

#include <gtest/gtest.h>

#include "run_oxt.h"

namespace oxt::e2e {
namespace {

// gtest builds a new fixture for every test, so home_ and the config path under it belong to that
// test alone.
class CliTest : public ::testing::Test {
 protected:
  // Runs the default edition with home_ as its home directory. env holds environment entries for
  // that one run only.
  Outcome Run(const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}) {
    return RunOxt(args, home_.path(), env);
  }
  // Default configuration location under the test home. Tests read it back, or check that it was
  // never created.
  std::string ConfigPath() const { return home_.path() + "/.oxt/config"; }
  TempDir home_;
};

// The help of every command a binary registers, found by walking the
// "Available Commands" of each help text from the root. The inherited global
// flags are listed once, under the root's own flags, and cut from the rest.
std::string HelpListing(Outcome (*run)(const std::vector<std::string>&, const std::string&,
                                       const std::map<std::string, std::string>&),
                        const std::string& home) {
  std::string listing;
  // Work list of command paths, seeded with the empty path, which stands for the root. New paths
  // are pushed at the front, so it behaves as a stack.
  std::vector<std::vector<std::string>> todo{{}};
  while (!todo.empty()) {
    // Copied by value before the erase, because a reference to the front element would dangle once
    // it is erased.
    const std::vector<std::string> path = todo.front();
    todo.erase(todo.begin());
    std::vector<std::string> args = path;
    args.push_back("--help");
    const Outcome o = run(args, home, {});
    std::string name = "oxt";
    for (const auto& p : path) name += " " + p;
    // Every help request must exit 0. The streamed name shows which command failed.
    EXPECT_EQ(o.status, 0) << name;
    std::string help = o.out;
    // Removes from the newline before the Global Flags header up to, but not including, the next
    // blank line, so the text after that blank line stays. If no blank line follows, everything up
    // to the end is cut.
    if (const auto global = help.find("\nGlobal Flags:\n"); global != std::string::npos) {
      const auto end = help.find("\n\n", global + 1);
      help.erase(global, end == std::string::npos ? std::string::npos : end - global);
    }
    // Each block is headed by the command path and --help, so a golden diff shows which command's
    // help changed.
    listing += "==> " + name + " --help\n" + help + "\n";
    // Children in listed order, ahead of the commands found after them.
    std::vector<std::vector<std::string>> children;
    constexpr std::string_view kCommands = "\nAvailable Commands:\n";
    const auto section = help.find(kCommands);
    // A leaf command has no such section and adds nothing to the work list.
    if (section == std::string::npos) continue;
    std::istringstream lines(help.substr(section + kCommands.size()));
    // The section ends at its first empty line. Only the first word of each line is used as the
    // child's name, and the description after it is ignored.
    for (std::string line; std::getline(lines, line) && !line.empty();) {
      std::istringstream words(line);
      std::string child;
      words >> child;
      auto next = path;
      next.push_back(child);
      children.push_back(next);
    }
    // Putting the whole batch at the front gives a depth-first pre-order. For example, if the root
    // lists config then get, the walk goes config, then config's children, then get.
    todo.insert(todo.begin(), children.begin(), children.end());
  }
  return listing;
}

// What each edition registers, with names, aliases, help texts and flags;
// rewrite with OXT_UPDATE_GOLDEN=1 after a deliberate change to the tree.
TEST_F(CliTest, EveryCommandOfEachEditionMatchesItsHelpListing) {
  // Both editions are walked with the same home, and each listing is compared with its own golden
  // file.
  ExpectGolden("help.oxt.txt", HelpListing(RunOxt, home_.path()));
  ExpectGolden("help.oxt-all.txt", HelpListing(RunOxtAll, home_.path()));
}

TEST_F(CliTest, NoArgumentsPrintsRootUsageToErrorStream) {
  const Outcome o = Run({});
  // With no arguments the usage goes to stderr, not stdout, yet the exit status is still 0.
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  // Only the start is checked, up to the first listed command, so adding commands later does not
  // break this test.
  EXPECT_TRUE(o.err.starts_with("Usage:\n  oxt [flags]\n  oxt [command]\n\n"
                                "Available Commands:\n  config "))
      << o.err;
}

TEST_F(CliTest, VersionFlagOnTheRootOnly) {
  for (const char* flag : {"-v", "--version"}) {
    const Outcome o = Run({flag});
    EXPECT_EQ(o.status, 0);
    // The pattern pins only the format of the version line, not any particular build's value.
    EXPECT_TRUE(std::regex_match(o.out, std::regex("Version: [0-9a-f]{9}-[0-9]{12}\n")))
        << o.out;
  }
  // Under a subcommand, -v is not the version flag: get prints its own help, exits 0, and no
  // Version line appears anywhere.
  const Outcome get = Run({"get", "-v"});
  EXPECT_EQ(get.status, 0);
  EXPECT_TRUE(get.out.starts_with("Display details about oxt cluster\n\nUsage:\n"
                                  "  oxt get [flags]\n  oxt get [command]\n"))
      << get.out;
  EXPECT_EQ(get.out.find("Version:"), std::string::npos);
}

TEST_F(CliTest, UnknownCommandEndsThroughTheExitLine) {
  const Outcome o = Run({"foo"});
  // An unknown command exits 1 and reports the error twice: an [EXITED] line plus a blank line on
  // stdout, and the parser's Error line with a usage hint on stderr.
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "[EXITED] unknown command \"foo\" for \"oxt\"\n\n");
  EXPECT_EQ(o.err,
            "Error: unknown command \"foo\" for \"oxt\"\nRun 'oxt --help' for usage.\n");
}

TEST_F(CliTest, ParentCommandsShowTheirHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string help_start;
  };
  // Hidden children are not commands: the word is an ignored argument.
  const Case cases[] = {
      {{"create", "job"}, "Create a code, data source or tensorboard\n\nUsage:\n  oxt create [flags]\n"},
      {{"add"}, "Create a code, data source or tensorboard\n\nUsage:\n  oxt create [flags]\n"},
      {{"delete", "jobs"}, "Delete a code source, data source or tensorboard by the id provided\n\nUsage:\n"},
      {{"get", "quota"}, "Display details about oxt cluster\n\nUsage:\n  oxt get [flags]\n"},
      {{"stop"}, "Stop a job or tensorboard by the id provided.\n\nUsage:\n"},
      {{"submit", "--help"}, "Submit a training job.\n\nUsage:\n  oxt submit [flags]\n"},
  };
  // Every case exits 0 with help on stdout, no [FAILED] line and nothing on stderr. Because add
  // prints create's help, it resolves to create.
  for (const auto& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 0) << c.args[0];
    EXPECT_TRUE(o.out.starts_with(c.help_start)) << o.out;
    EXPECT_EQ(o.out.find("[FAILED]"), std::string::npos);
    EXPECT_EQ(o.err, "");
  }
  // create's own command list leaves out the hidden job child but shows image-warmup-job. That is
  // why create job above falls back to create's help.
  const Outcome create = Run({"create", "--help"});
  EXPECT_EQ(create.out.find("  job "), std::string::npos) << create.out;
  EXPECT_NE(create.out.find("  image-warmup-job  "), std::string::npos) << create.out;
}

TEST_F(CliTest, MissingPositionalArguments) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string help_start;
    std::string last_line;  // "" for none
  };
  // Commands whose IDs are required exit 255. Commands whose ID is optional (shown in brackets)
  // print help and exit 0. stop kill shows the help of stop job.
  const Case cases[] = {
      {{"logs", "x"}, 255, "Get a pod's logs\n\nUsage:\n  oxt logs JOB_ID POD_ID [flags]\n",
       "[FAILED] Need both job_id and pod_id, please set it\n"},
      {{"get", "pod", "j"}, 255, "Get a pod's events\n\nUsage:\n  oxt get pod [JOB_ID] [POD_ID] [flags]\n",
       "[FAILED] Need both job_id and pod_id, please set it\n"},
      {{"stop", "job"}, 255, "Stop a running job by the job id provided\n\nUsage:\n  oxt stop job [flags]\n",
       "[FAILED] not set job id, please set it\n"},
      {{"stop", "kill"}, 255, "Stop a running job by the job id provided\n",
       "[FAILED] not set job id, please set it\n"},
      {{"delete", "cs"}, 0, "Delete a code source by the code source id provided\n\nUsage:\n"
                            "  oxt delete code_source [ID] [flags]\n\nAliases:\n  code_source, cs\n", ""},
      {{"start", "tb"}, 0, "Start a tensorboard\n\nUsage:\n  oxt start tensorboard [ID] [flags]\n", ""},
  };
  // Every case prints the command's help first, whether or not a failure line follows it.
  for (const auto& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, c.status) << c.args[0];
    EXPECT_TRUE(o.out.starts_with(c.help_start)) << o.out;
    if (c.last_line.empty()) {
      EXPECT_EQ(o.out.find("[FAILED]"), std::string::npos) << o.out;
    } else {
      // The [FAILED] line must come straight after the help's last line, which ends in show
      // version. So it is the final output, with nothing printed between the two.
      EXPECT_TRUE(o.out.ends_with("show version\n" + c.last_line)) << o.out;
    }
  }
}

TEST_F(CliTest, ParserErrorsExitWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The short -a with no value is reported under its long name access_id.
  const Case cases[] = {
      {{"get", "job", "--bogus"}, "unknown flag: --bogus"},
      {{"get", "-a"}, "flag needs an argument: --access_id"},
      // The bad item is named by position, never shown: it may be a secret.
      {{"get", "job", "--http_headers", "a=1,Authorization: Bearer s3cret"},
       "invalid argument for \"--http_headers\" flag: item 2 must be formatted as key=value"},
  };
  // Flag-parse failures have the same shape as an unknown command: exit 1, an [EXITED] line plus a
  // blank line on stdout, and the same message after Error: on stderr. More text follows on
  // stderr, so only its start is checked.
  for (const auto& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 1) << c.error;
    EXPECT_EQ(o.out, "[EXITED] " + c.error + "\n\n");
    EXPECT_TRUE(o.err.starts_with("Error: " + c.error + "\n")) << o.err;
  }
}

// The configuration file as `oxt config` writes it with the default region
// and protocol; `headers` holds the header table's lines.
std::string ConfigText(const std::string& endpoint, const std::string& id,
                       const std::string& key, const std::string& headers = "") {
  // Keys are written in fixed order. The header table is indented four spaces and followed by a
  // blank line, and security_token is always empty. For example, ConfigText("E", "A", "K") yields
  // endpoint 'E', access_id 'A' and access_key 'K'.
  return "[quvane]\nendpoint = '" + endpoint + "'\nprotocol = 'https'\nregion = 'cn-shanghai'\n\n"
         "    [quvane.http_headers]\n" + headers +
         "\n[user]\naccess_id = '" + id + "'\naccess_key = '" + key +
         "'\nsecurity_token = ''\n";
}

TEST_F(CliTest, ConfigWritesThePrivateFileAndRewritesEffectiveValues) {
  const Outcome o = Run({"config", "-a", "A", "-k", "K", "-e", "E"});
  ASSERT_EQ(o.status, 0) << o.out;
  // The success line names the full path of the default config file under the test home.
  EXPECT_EQ(o.out, "[OK] Configuration saved to: " + ConfigPath() + "\n");
  struct stat st{};
  ASSERT_EQ(::stat(ConfigPath().c_str(), &st), 0);
  // Only the permission bits are compared: read and write for the owner, nothing for group or
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(ConfigPath()), ConfigText("E", "A", "K"));

  // Without login flags nothing logs in: the file is rewritten with what is
  // in effect now (environment over file), and a --config file elsewhere
  // changes neither the target nor the values.
  const std::string other = home_.Write("other.toml", "[user]\naccess_id = \"OTHER\"\n");
  // The key comes from RYL_ACCESS_KEY_SECRET. RYL_ACCESS_KEY_ID is present but empty, and the
  // file's A survives it, so an empty environment value does not override.
  const Outcome again =
      Run({"config", "--username", "u", "--config", other, "--http_headers", "x=1"},
          {{"RYL_ACCESS_KEY_SECRET", "ENVKEY"}, {"RYL_ACCESS_KEY_ID", ""}});
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out, "[OK] Configuration saved to: " + ConfigPath() + "\n");
  // The endpoint E and id A stay from the earlier file, the key becomes ENVKEY, and --http_headers
  // x=1 is written as x = '1' in the header table. OTHER from the --config file appears nowhere.
  EXPECT_EQ(ReadFile(ConfigPath()), ConfigText("E", "A", "ENVKEY", "    x = '1'\n"));
}

TEST_F(CliTest, ConfigReplacesABrokenDefaultFile) {
  home_.Write(".oxt/config", "[user\nthis is not toml");
  const Outcome o = Run({"config", "-a", "A"});
  ASSERT_EQ(o.status, 0) << o.out;
  // The unparsable file is replaced instead of being reported. Values it cannot supply fall back:
  // the built-in default endpoint and an empty key.
  EXPECT_EQ(ReadFile(ConfigPath()), ConfigText("oxt.cn-shanghai.ryl.quvane.cloud", "A", ""));
}

TEST_F(CliTest, ConfigLoginPathWritesNothing) {
  // Nothing listens on port 1: the login fails at once.
  const Outcome o = Run({"config", "--username", "u", "--password", "p", "-e", "127.0.0.1:1",
                         "--protocol", "http"});
  // The failed login exits 255, never echoes the password p on a line of its own, and leaves no
  // config file behind.
  EXPECT_EQ(o.status, 255);
  EXPECT_TRUE(o.out.starts_with("[FAILED] ")) << o.out;
  EXPECT_EQ(o.out.find("p\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(ConfigPath()));

  // The global options are resolved first, so a bad --config file is reported.
  const Outcome bad = Run({"config", "--username", "u", "--password", "p",
                           "--config", home_.path() + "/missing.toml"});
  EXPECT_EQ(bad.status, 255);
  // The --config file is read before any login attempt. So the output is only the Using config
  // file notice and the read failure, with no login message.
  EXPECT_EQ(bad.out, "[OK] Using config file from [" + home_.path() +
                         "/missing.toml]\n[FAILED] Failed to read config: open " +
                         home_.path() + "/missing.toml: No such file or directory\n");
}

TEST_F(CliTest, ConfigReportsADirectoryItCannotCreate) {
  // The home is a regular file, so the .oxt directory cannot be created under it. RunOxt is called
  // directly so that this path is used instead of home_.
  const std::string file_home = home_.Write("not-a-dir", "");
  const Outcome o = RunOxt({"config", "-a", "A"}, file_home);
  EXPECT_EQ(o.status, 255);
  // The error names the mkdir step and the system's message for a path component that is not a
  // directory.
  EXPECT_EQ(o.out, "[FAILED] mkdir " + file_home + "/.oxt: Not a directory\n");
}

// A reader that goes away (`oxt ... | head`) does not kill oxt: the
// command still ends with its own status.
TEST_F(CliTest, ClosedOutputPipeDoesNotKillTheProcess) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);  // nobody will ever read
  const std::string bin = PathFromEnv("OXT_BIN");
  // The read end is already closed, so every write the child makes to stdout hits a pipe with no
  // reader.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // _exit(127) runs only if exec fails. It skips atexit handlers and avoids flushing stdio buffers
  // copied from the parent.
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    ::dup2(fds[1], STDOUT_FILENO);
    ::execl(bin.c_str(), bin.c_str(), "--help", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A death by SIGPIPE would make WIFEXITED false, and the message then names the signal number.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(CliTest, BashCompletionCompletesCommandNames) {
  const Outcome script = Run({"completion", "bash"});
  ASSERT_EQ(script.status, 0);
  const std::string path = home_.Write("oxt-completion.bash", script.out);
  // Drive the completion function the way bash does on "oxt ge<TAB>".
  const std::string cmd = "source '" + path + "'; COMP_WORDS=('" +
                          PathFromEnv("OXT_BIN") + "' ge); COMP_CWORD=1; _oxt_complete; "
                          "printf '%s\\n' \"${COMPREPLY[@]}\"";
  std::string quoted;
  // Each single quote becomes '\'' (close the quote, an escaped quote, reopen), so the whole
  // command survives inside bash -c '...'. For example, source 'p' becomes source '\''p'\''.
  for (char c : cmd) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  FILE* sh = ::popen(("bash -c '" + quoted + "'").c_str(), "r");
  ASSERT_NE(sh, nullptr);
  std::string got;
  char buf[256];
  while (std::fgets(buf, sizeof buf, sh) != nullptr) got += buf;
  // pclose returns the shell's wait status, so 0 means bash exited 0 after printing COMPREPLY.
  EXPECT_EQ(::pclose(sh), 0);
  // Exactly one candidate, get, is expected for the prefix ge.
  EXPECT_EQ(got, "get\n");

  // The same completion is queried directly through __complete, with job expected as the only
  // child of get that begins with j.
  const Outcome query = Run({"__complete", "get", "j"});
  EXPECT_EQ(query.out, "job\n");
}

// Flags long and short, and the values of a flag that lists them, as the
// shells' scripts ask for them.
TEST_F(CliTest, CompletionOffersFlagsAndTheirValues) {
  struct Case {
    std::vector<std::string> words;
    std::string want;
  };
  const Case cases[] = {
      {{"get", "job", "--ord"}, "--order\n"},
      {{"get", "job", "-o"}, "-o\n"},
      {{"get", "job", "--order", ""}, "asc\ndesc\n"},
      {{"get", "job", "-o", "a"}, "asc\n"},
      {{"get", "job", "--order=d"}, "--order=desc\n"},
      {{"--protocol", "=", "ht"}, "http\nhttps\n"},  // bash splits at "="
      {{"submit", "pytorchjob", "--shell", "b"}, "bash\n"},
      {{"get", "job", "--page_size", ""}, ""},  // a value without a list
      {{"completion", ""}, "bash\nzsh\nfish\n"},
  };
  // Output is one candidate per line. A bare -o returns itself, and --order=d keeps the flag's
  // prefix in the candidate.
  for (const auto& c : cases) {
    // The words follow __complete exactly as a shell passes them. An empty last word means
    // completing a new word after a space.
    std::vector<std::string> args{"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const Outcome got = Run(args);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, c.want) << ::testing::PrintToString(c.words);
  }
}

// Runs `script` in `shell` (bash -c style) with a folder holding `oxt`
// first on PATH; returns standard output, or nullopt when the shell is not
// installed.
std::optional<std::string> RunInShell(const std::string& shell, const std::string& script,
                                      const TempDir& dir) {
  // command -v, run through /bin/sh, tests whether the shell is on the runner's PATH. If it is
  // not, the caller skips the test.
  if (::system(("command -v " + shell + " >/dev/null 2>&1").c_str()) != 0) {
    return std::nullopt;
  }
  // The folder holds only a symlink named oxt pointing at the built binary, so scripts can call it
  // by name.
  const std::string bin = dir.path() + "/bin";
  std::filesystem::create_directories(bin);
  std::filesystem::create_symlink(PathFromEnv("OXT_BIN"), bin + "/oxt");
  const std::string path = dir.Write("script", script);
  // PATH is cut down to that folder plus /usr/bin and /bin, and HOME is set to the test folder, so
  // the runner's own PATH entries and home files are not used. stderr is merged into the captured
  // text.
  FILE* sh = ::popen(("env PATH='" + bin + ":/usr/bin:/bin' HOME='" + dir.path() + "' " +
                      shell + " " + path + " 2>&1")
                         .c_str(),
                     "r");
  // A popen failure returns text instead of nullopt, so the test fails on content instead of being
  // skipped.
  if (sh == nullptr) return std::string("popen failed");
  std::string got;
  char buf[256];
  while (std::fgets(buf, sizeof buf, sh) != nullptr) got += buf;
  // A nonzero exit appends [failed]. This breaks the exact comparison while still showing the
  // shell's output.
  if (::pclose(sh) != 0) got += "[failed]";
  return got;
}

TEST_F(CliTest, FishCompletionScriptCompletesThroughTheBinary) {
  TempDir dir;
  const auto got = RunInShell(
      "fish",
      "oxt completion fish | source\n"
      "complete -C 'oxt get job --order '\n"
      "complete -C 'oxt sub'\n",
      dir);
  if (!got) GTEST_SKIP() << "fish is not installed";
  // Both queries write to the same stream: asc and desc for the order value, then submit for the
  // sub prefix.
  EXPECT_EQ(*got, "asc\ndesc\nsubmit\n");
}

TEST_F(CliTest, ZshCompletionScriptLoadsAndRegisters) {
  TempDir dir;
  // compinit -u uses all completion files without the insecurity prompt, and -D writes no dump
  // file. After sourcing, the _comps table should map oxt to _oxt.
  const auto got = RunInShell("zsh",
                              "autoload -Uz compinit && compinit -u -D\n"
                              "source <(oxt completion zsh)\n"
                              "print -r -- $_comps[oxt]\n",
                              dir);
  if (!got) GTEST_SKIP() << "zsh is not installed";
  EXPECT_EQ(*got, "_oxt\n");
}

}  // namespace
}  // namespace oxt::e2e
