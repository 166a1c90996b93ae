/*
 * Checks command-line parsing into Options and access-key resolution through ResolveKeys. Parse
 * hands a list of arguments to ParseArgs, and the tests compare the parsed fields, the defaults
 * for an empty list, and the exact error text of refused inputs. Key resolution is given a read
 * function as an argument, so keys-file content and read failures come from FakeRead.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oxt::emulator {
namespace {

Result<Options> Parse(std::vector<std::string_view> args) { return ParseArgs(args); }

TEST(EmulatorOptions, ParsesFlagsInBothForms) {
  // Mixes the separate-value and --flag=value forms. The two --access-key-id and two
  // --access-key-secret flags are paired by position, giving A with S and B with T.
  auto o = Parse({"--host", "::1", "--port=8080", "--access-key-id", "A", "--access-key-secret=S",
                  "--access-key-id=B", "--access-key-secret", "T", "--security-token", "tok",
                  "--seed", "s.json", "--step-ms", "0", "--advance-on-poll", "--log",
                  "--terminal-real-shell", "--run-jobs", "--run-jobs-dir=runs"});
  // gtest streams the error text only when the assertion fails, so a refused argument list shows
  // its reason.
  ASSERT_TRUE(o.has_value()) << o.error().text;
  EXPECT_EQ(o->host, "::1");
  EXPECT_EQ(o->port, 8080);
  EXPECT_EQ(o->key_ids, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(o->key_secrets, (std::vector<std::string>{"S", "T"}));
  EXPECT_EQ(o->security_token, "tok");
  EXPECT_EQ(o->seed_file, "s.json");
  EXPECT_EQ(o->step_ms, 0);
  EXPECT_TRUE(o->advance_on_poll);
  EXPECT_TRUE(o->log);
  EXPECT_TRUE(o->terminal_real_shell);
  EXPECT_TRUE(o->run_jobs);
  EXPECT_EQ(o->run_jobs_dir, "runs");

  auto defaults = Parse({});
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(defaults->host, "127.0.0.1");
  EXPECT_EQ(defaults->port, 0);
  EXPECT_EQ(defaults->step_ms, 3000);
  EXPECT_FALSE(defaults->advance_on_poll);
  EXPECT_FALSE(defaults->terminal_real_shell);
  EXPECT_FALSE(defaults->run_jobs);
}

// Each expected message names the flag and, where given, the offending value. For the misspelled
// secret flag only the text before '=' is quoted, so the value passed with it is not repeated.
TEST(EmulatorOptions, BadArgumentsNeverEchoASecret) {
  struct Case {
    std::vector<std::string_view> args;
    const char* error;
  };
  const std::vector<Case> kCases = {
      {{"--port", "70000"}, "--port needs an integer from 0 to 65535, got \"70000\""},
      {{"--step-ms", "-1"}, "--step-ms needs an integer from 0 to 86400000, got \"-1\""},
      {{"--access-key-secret"}, "--access-key-secret needs a value"},
      {{"--access-key-id", "A"}, "each --access-key-id needs one --access-key-secret"},
      {{"--acess-key-secret=hunter2"}, "unknown argument \"--acess-key-secret\" (see --help)"},
      {{"--log=yes"}, "--log takes no value"},
      {{"--host="}, "--host needs an address"},
      // A real shell reachable from other machines is never served.
      {{"--host", "0.0.0.0", "--terminal-real-shell"},
       "--terminal-real-shell needs a loopback --host"},
      // Nor are submitted commands run for them.
      {{"--host", "10.0.0.1", "--run-jobs"}, "--run-jobs needs a loopback --host"},
      {{"--run-jobs-dir", "runs"}, "--run-jobs-dir needs --run-jobs"},
      {{"--run-jobs", "--run-jobs-dir="}, "--run-jobs-dir needs a folder"},
  };
  // ASSERT stops at the first case that parses. The message streamed with it is the expected
  // error, which identifies the case.
  for (const Case& c : kCases) {
    auto o = Parse(c.args);
    ASSERT_FALSE(o.has_value()) << c.error;
    EXPECT_EQ(o.error().text, c.error);
  }
}

// Answers keys.json with a valid map that also names A, bad.json with a non-text secret, and any
// other path with an I/O failure.
Result<std::string> FakeRead(const std::string& path) {
  if (path == "keys.json") return std::string(R"({"F1": "file-secret", "A": "old"})");
  if (path == "bad.json") return std::string(R"({"F1": 3})");
  return Fail("cannot open " + path, ErrorKind::kIo);
}

TEST(EmulatorOptions, KeysComeFromPairsAndTheKeysFile) {
  Options o;
  o.keys_file = "keys.json";
  o.key_ids = {"A"};
  o.key_secrets = {"new"};
  auto keys = ResolveKeys(o, &FakeRead);
  ASSERT_TRUE(keys.has_value());
  // A is given both as a command-line pair and in the file, and the pair's secret wins. File-only
  // ids such as F1 are added.
  EXPECT_EQ(*keys, (std::map<std::string, std::string>{{"A", "new"}, {"F1", "file-secret"}}));

  struct Case {
    const char* file;
    const char* error;
  };
  // An empty keys_file is not read at all, so with no pairs the only error is the missing-key one.
  // A read failure's text passes through unchanged, and a malformed file is reported with its path
  // first.
  const Case kCases[] = {
      {"", "give at least one access key (--access-key-id and --access-key-secret, or --keys-file)"},
      {"missing.json", "cannot open missing.json"},
      {"bad.json", "bad.json: the keys file must map each access key id to a non-empty secret text"},
  };
  for (const Case& c : kCases) {
    Options bad;
    bad.keys_file = c.file;
    auto r = ResolveKeys(bad, &FakeRead);
    ASSERT_FALSE(r.has_value()) << c.file;
    EXPECT_EQ(r.error().text, c.error);
  }
}

}  // namespace
}  // namespace oxt::emulator
