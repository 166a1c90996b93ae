/*
 * Exercises the configuration code end to end inside throwaway home directories. Each test sets
 * HOME and other variables through base::SetEnvOverride. It then runs the same steps as the
 * program: AddFlags, InitConfig, SetFlagValues and ParseConfigFromReader. Later tests drive
 * ConfigReader::WriteConfigAs and check file modes, leftover temporary files, moving unparsable
 * files aside, shadowing files, refused values and keys, interruption by signals and named
 * profiles. The environment override is cleared after use so cases stay independent.
 */
#include "util/config/root_configuration.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/env.h"
#include "util/config/default_endpoint.h"
#include "util/console/console.h"

namespace oxt::util {
namespace {

namespace fs = std::filesystem;
using StringMap = std::map<std::string, std::string>;

// Sets every key, so a case that reads this file and changes nothing else resolves to kFromFile.
constexpr const char* kFile = R"(
[user]
access_id = "file-id"
access_key = "file-key"
security_token = "file-token"

[quvane]
endpoint = "file.example"
region = "file-region"
protocol = "http"

[quvane.http_headers]
x-file = "1"
)";

// Sets only two keys, so when it is read through --config every other value falls back to its
// default.
constexpr const char* kOtherFile = R"(
[user]
access_id = "other-id"
[quvane]
region = "other-region"
)";

class TempHome {
 public:
  // mkdtemp replaces the XXXXXX in place, which is why the template is a mutable string.
  TempHome() {
    std::string tmpl = (fs::temp_directory_path() / "oxt-cfg-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
  }
  // Removes the whole tree, so each case starts with no file.
  ~TempHome() { fs::remove_all(dir_); }
  const std::string& path() const { return dir_; }
  // Creates any missing parent directories and returns the full path for use in expectations.
  std::string Write(const std::string& rel, const std::string& text) const {
    const fs::path p = fs::path(dir_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p.string();
  }

 private:
  std::string dir_;
};

struct Given {
  std::string flag;
  std::string value;
};

struct Expect {
  std::string access_id;
  std::string access_key;
  std::string endpoint;
  std::string region;
  std::string protocol;
  StringMap headers;
};

// One row of the precedence table; its flags are applied with SetFlagValues after InitConfig, as a
// parser would apply them.
struct Case {
  const char* name;
  const char* file;  // content of $HOME/.oxt/config, nullptr for none
  StringMap env;
  std::vector<Given> flags;  // value "@other" names a second config file
  Expect want;
  bool announces_other_file = false;
};

// What the record holds when nothing is given: the registration defaults.
const Expect kDefaults{"", "", std::string(kDefaultEndpoint), "cn-shanghai",
                       "https", {}};
const Expect kFromFile{"file-id",     "file-key", "file.example",
                       "file-region", "http",     {{"x-file", "1"}}};

// Copies a base expectation and applies a captureless lambda to it, so each case states only what
// differs.
Expect With(Expect e, void (*edit)(Expect&)) {
  edit(e);
  return e;
}

class PrecedenceTest : public ::testing::Test {
 protected:
  // Reset after every test so that one test's environment or captured output does not reach the
  // next.
  void TearDown() override {
    base::SetEnvOverride(std::nullopt);
    SetOutput(nullptr);
  }
};

TEST_F(PrecedenceTest, FlagThenEnvironmentThenFileThenDefault) {
  const Case cases[] = {
      {"nothing anywhere", nullptr, {}, {}, kDefaults},
      {"file only", kFile, {}, {}, kFromFile},
      {"environment beats file",
       kFile,
       {{"RYL_ACCESS_KEY_ID", "env-id"},
        {"RYL_OXT_SERVICE_ENDPOINT", "env.example"}},
       {},
       With(kFromFile,
            [](Expect& e) {
              e.access_id = "env-id";
              e.endpoint = "env.example";
            })},
      {"flag beats environment and file",
       kFile,
       {{"RYL_ACCESS_KEY_ID", "env-id"}},
       {{"access_id", "flag-id"}, {"access_key", "flag-key"}},
       With(kFromFile,
            [](Expect& e) {
              e.access_id = "flag-id";
              e.access_key = "flag-key";
            })},
      {"flag given with its default value still wins",
       kFile,
       {{"RYL_OXT_SERVICE_PROTOCOL", "http"}},
       {{"region", "cn-shanghai"}, {"protocol", "https"}},
       With(kFromFile,
            [](Expect& e) {
              // Region equals the registered default yet still beats the file, because the flag
              // counts as given once changed is set, whatever its value.
              e.region = "cn-shanghai";
              e.protocol = "https";
            })},
      {"empty environment counts as unset",
       kFile,
       {{"RYL_ACCESS_KEY_ID", ""}, {"RYL_OXT_SERVICE_ENDPOINT", ""}},
       {},
       kFromFile},
      {"environment over defaults, region has no variable",
       nullptr,
       {{"RYL_ACCESS_KEY_SECRET", "env-key"},
        {"RYL_OXT_SERVICE_PROTOCOL", "http"},
        {"RYL_OXT_SERVICE_REGION", "env-region"},
        {"RYL_REGION", "env-region"}},
       {},
       With(kDefaults,
            [](Expect& e) {
              // Both region variables are set, but no key binds either one, so region stays at its
              // default.
              e.access_key = "env-key";
              e.protocol = "http";
            })},
      {"headers from a JSON environment variable",
       kFile,
       {{"RYL_OXT_SERVICE_HTTP_HEADERS", R"({"x-env":"2","y":"3"})"}},
       {},
       With(kFromFile,
            [](Expect& e) { e.headers = {{"x-env", "2"}, {"y", "3"}}; })},
      {"headers variable that is not an object resolves to empty",
       kFile,
       {{"RYL_OXT_SERVICE_HTTP_HEADERS", R"(["x-env"])"}},
       {},
       With(kFromFile, [](Expect& e) { e.headers = {}; })},
      {"headers from the flag",
       kFile,
       {{"RYL_OXT_SERVICE_HTTP_HEADERS", R"({"x-env":"2"})"}},
       {{"http_headers", "a=1,b=2"}},
       With(kFromFile,
            [](Expect& e) { e.headers = {{"a", "1"}, {"b", "2"}}; })},
      {"ignore local config keeps flags and defaults only",
       kFile,
       {{"RYL_ACCESS_KEY_ID", "env-id"}},
       {{"ignore_local_config", "true"}, {"access_key", "flag-key"}},
       With(kDefaults, [](Expect& e) { e.access_key = "flag-key"; })},
      {"unparsable default file is ignored",
       "[user\naccess_id = ",
       {},
       {},
       kDefaults},
      {"explicit file replaces the default file",
       kFile,
       {},
       {{"config", "@other"}},
       With(kDefaults,
            [](Expect& e) {
              // Only the explicit file's two keys appear; nothing from the default file is merged
              // in.
              e.access_id = "other-id";
              e.region = "other-region";
            }),
       true},
      {"explicit file is not read with ignore local config",
       kFile,
       {},
       {{"config", "@other"}, {"ignore_local_config", "true"}},
       kDefaults},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    // A null file leaves $HOME/.oxt empty, so the reader finds no default file.
    if (c.file != nullptr) home.Write(".oxt/config", c.file);
    // Written for every case but read only when a flag names "@other".
    const std::string other = home.Write("elsewhere/other.conf", kOtherFile);
    StringMap env = c.env;
    env["HOME"] = home.path();
    // HOME points into the temporary tree, so BindConfig searches there.
    base::SetEnvOverride(env);
    std::ostringstream out;
    // Captures the "Using config file" line printed by ParseConfigFromReader.
    SetOutput(&out);

    RootConfiguration rc;
    FlagSet flags;
    rc.AddFlags(flags);
    ConfigReader reader;
    // Binding happens before the flags are set, yet flag values still win, because the reader
    // consults the flags only when values are resolved.
    InitConfig(reader, flags);
    for (const Given& g : c.flags) {
      const std::string value = g.value == "@other" ? other : g.value;
      ASSERT_TRUE(SetFlagValues(*flags.Lookup(g.flag), {value}));
    }
    ASSERT_TRUE(rc.ParseConfigFromReader(reader));

    EXPECT_EQ(rc.AccessId, c.want.access_id);
    EXPECT_EQ(rc.AccessKey, c.want.access_key);
    EXPECT_EQ(rc.Endpoint, c.want.endpoint);
    EXPECT_EQ(rc.Region, c.want.region);
    EXPECT_EQ(rc.Protocol, c.want.protocol);
    EXPECT_EQ(rc.HTTPHeaders, c.want.headers);
    // Only the explicit-file cases print anything, and the console puts "[OK] " before the line.
    EXPECT_EQ(out.str(), c.announces_other_file
                             ? "[OK] Using config file from [" + other + "]\n"
                             : "");
  }
}

TEST_F(PrecedenceTest, ExplicitFileThatCannotBeReadFails) {
  TempHome home;
  // A missing file and a directory cannot be read as configuration; the broken files are added
  // after them.
  std::vector<std::string> paths = {home.path() + "/missing.toml", home.path()};
  // Malformed texts, among them ones that lead the TOML library into its
  // own faults (a non-ASCII letter where white space may stand, an
  // unfinished table name): each is a plain read failure.
  const char* kBroken[] = {"[user\n", "[\n", "[\xcf\xa5u", "a = 1\n[\xc3\xa9t\xc3\xa9]\n",
                           "x = 1 \xc2\xa1\n"};
  // Each broken text gets its own file, so the path in the error identifies it.
  for (std::size_t i = 0; i < std::size(kBroken); ++i) {
    paths.push_back(home.Write("broken" + std::to_string(i) + ".toml", kBroken[i]));
  }
  base::SetEnvOverride(StringMap{{"HOME", home.path()}});
  std::ostringstream out;
  SetOutput(&out);
  for (const std::string& path : paths) {
    RootConfiguration rc;
    FlagSet flags;
    rc.AddFlags(flags);
    ConfigReader reader;
    InitConfig(reader, flags);
    // --config points at the unreadable path, so ParseConfigFromReader tries that path and must
    // fail.
    ASSERT_TRUE(SetFlagValues(*flags.Lookup("config"), {path}));
    auto r = rc.ParseConfigFromReader(reader);
    ASSERT_FALSE(r.has_value()) << path;
    // rfind from position 0 tests for the prefix.
    EXPECT_EQ(r.error().text.rfind("Failed to read config: ", 0), 0u)
        << r.error().text;
    EXPECT_NE(r.error().text.find(path), std::string::npos) << r.error().text;
  }
}

TEST(ConfigReaderTest, WriteKeepsUnknownKeysAndReadsBack) {
  TempHome home;
  const std::string src = home.Write(".oxt/config", R"(
[user]
access_id = "old-id"
access_key = "old-key"
nickname = "kept"

[team]
size = 5
)");
  // The endpoint comes from the environment here, and the second read without it still gets
  // env.example, so values from the environment are written to the file too.
  base::SetEnvOverride(StringMap{{"HOME", home.path()},
                                 {"RYL_OXT_SERVICE_ENDPOINT", "env.example"}});
  RootConfiguration rc;
  FlagSet flags;
  rc.AddFlags(flags);
  ConfigReader reader;
  InitConfig(reader, flags);
  // Confirms that the reader found the default file before it is written back.
  ASSERT_EQ(reader.ConfigFileUsed(), src);
  ASSERT_TRUE(SetFlagValues(*flags.Lookup("access_id"), {"new-id"}));
  ASSERT_TRUE(SetFlagValues(*flags.Lookup("http_headers"), {"h=v"}));
  // Set supplies a value directly, beside the flag values, and that value is written too.
  reader.Set("user.security_token", "override-token");

  const std::string target = home.path() + "/.oxt/config";
  ASSERT_TRUE(reader.WriteConfigAs(target));

  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The written file must be readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Exactly one entry in .oxt means no temporary file from the write remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path() + "/.oxt"),
                          fs::directory_iterator()),
            1)
      << "temporary file left behind";

  // A fresh reader without flags or environment sees the written values.
  base::SetEnvOverride(StringMap{{"HOME", home.path()}});
  RootConfiguration rc2;
  FlagSet flags2;
  rc2.AddFlags(flags2);
  ConfigReader again;
  InitConfig(again, flags2);
  ASSERT_TRUE(rc2.ParseConfigFromReader(again));
  EXPECT_EQ(rc2.AccessId, "new-id");
  // access_key was not given, so the file's old value survives the rewrite.
  EXPECT_EQ(rc2.AccessKey, "old-key");
  EXPECT_EQ(rc2.SecurityToken, "override-token");
  EXPECT_EQ(rc2.Endpoint, "env.example");
  EXPECT_EQ(rc2.Region, "cn-shanghai");
  EXPECT_EQ(rc2.Protocol, "https");
  EXPECT_EQ(rc2.HTTPHeaders, (StringMap{{"h", "v"}}));
  // Keys that no binding names also survive the rewrite; the TOML integer size reads back through
  // GetString as its text.
  EXPECT_EQ(again.GetString("user.nickname"), "kept");
  EXPECT_EQ(again.GetString("team.size"), "5");
  base::SetEnvOverride(std::nullopt);
}

TEST(ConfigReaderTest, FailedWriteCleansUpAndReportsThePath) {
  TempHome home;
  // A non-empty directory where the file should go makes the final step fail.
  home.Write("cfg/config/keep", "x");
  const std::string target = home.path() + "/cfg/config";
  ConfigReader reader;
  reader.Set("user.access_id", "y");
  // Renaming onto a non-empty directory fails. The error must name the target, and only the
  // original directory entry may remain.
  auto r = reader.WriteConfigAs(target);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text.find(target), std::string::npos) << r.error().text;
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path() + "/cfg"),
                          fs::directory_iterator()),
            1)
      << "temporary file left behind";
  // What already sat at the target is left intact.
  EXPECT_TRUE(fs::exists(target + "/keep"));
}

// Runs `oxt config`'s write the way the command does: a reader over the
// default file, the given flags set, the file written to ~/.oxt/config.
struct ConfigWrite {
  // The environment comes first so that InitConfig finds HOME, and the flags are registered before
  // the reader binds to them.
  explicit ConfigWrite(const TempHome& home) {
    base::SetEnvOverride(StringMap{{"HOME", home.path()}});
    rc.AddFlags(flags);
    InitConfig(reader, flags);
    target = home.path() + "/.oxt/config";
  }
  // Clears the override even when an assertion ends the test early.
  ~ConfigWrite() { base::SetEnvOverride(std::nullopt); }
  RootConfiguration rc;
  FlagSet flags;
  ConfigReader reader;
  std::string target;
};

// Binary mode keeps the comparison to exact bytes.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> DirEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  // Sorted so comparisons do not depend on the order of directory iteration.
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be parsed is kept aside, never overwritten: the keys
// in it stay with the user, and the repair write still works.
TEST(ConfigReaderTest, UnparsableFileIsMovedAsideBeforeTheWrite) {
  TempHome home;
  const std::string broken = "[user\naccess_key = \"precious-key\"\n";
  home.Write(".oxt/config", broken);
  // A fixed clock makes the timestamp in the moved-aside name predictable.
  base::FakeClock clock(std::chrono::system_clock::from_time_t(1767225600));
  base::SetClock(&clock);
  ConfigWrite w(home);
  ASSERT_TRUE(SetFlagValues(*w.flags.Lookup("access_id"), {"new-id"}));
  auto notes = w.reader.WriteConfigAs(w.target);
  // Reset right after the write, before any assertion can end the test.
  base::SetClock(nullptr);
  ASSERT_TRUE(notes.has_value()) << notes.error().text;
  // The broken file is renamed beside the target with a timestamp suffix, and it keeps its bytes
  // and an owner-only mode.
  EXPECT_EQ(notes->moved_aside, w.target + ".broken-20260101T000000Z");
  EXPECT_EQ(ReadAll(notes->moved_aside), broken);
  struct stat st{};
  ASSERT_EQ(::stat(notes->moved_aside.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(ReadAll(w.target).find("new-id"), std::string::npos)
      << ReadAll(w.target);

  // A file that parses is replaced in place, nothing moved.
  auto again = w.reader.WriteConfigAs(w.target);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->moved_aside, "");
  EXPECT_EQ(DirEntries(home.path() + "/.oxt"),
            (std::vector<std::string>{"config", "config.broken-20260101T000000Z"}));
}

// A file the search finds first (any searched extension) would silently
// win over the one written: the write says which.
TEST(ConfigReaderTest, WriteNamesAFileThatShadowsIt) {
  TempHome home;
  // One empty stray file per extension, removed before the next, so only one shadows the target at
  // a time.
  for (const char* ext : {"toml", "json", "ini"}) {
    SCOPED_TRACE(ext);
    const std::string stray = home.Write(std::string(".oxt/config.") + ext, "");
    ConfigWrite w(home);
    auto notes = w.reader.WriteConfigAs(w.target);
    ASSERT_TRUE(notes.has_value()) << notes.error().text;
    EXPECT_EQ(notes->shadowed_by, stray);
    fs::remove(stray);
  }
  // With no stray file left, shadowed_by is empty.
  ConfigWrite w(home);
  auto notes = w.reader.WriteConfigAs(w.target);
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(notes->shadowed_by, "");
}

TEST(ConfigReaderTest, ValuesThatAreNotUtf8AreRefused) {
  TempHome home;
  // Both values contain bytes that are not valid UTF-8, one in a plain string key and one in a
  // header value.
  for (const auto& [flag, value] : std::vector<std::pair<std::string, std::string>>{
           {"access_key", "caf\xE9"}, {"http_headers", "x-h=\xC0\xAF"}}) {
    SCOPED_TRACE(flag);
    ConfigWrite w(home);
    ASSERT_TRUE(SetFlagValues(*w.flags.Lookup(flag), {value}));
    auto notes = w.reader.WriteConfigAs(w.target);
    ASSERT_FALSE(notes.has_value());
    EXPECT_NE(notes.error().text.find("is not valid UTF-8 text"), std::string::npos)
        << notes.error().text;
    // The error must not echo the value, and no file may be created.
    EXPECT_EQ(notes.error().text.find(value), std::string::npos);
    EXPECT_FALSE(fs::exists(w.target));
  }
}

// Whatever the file is given reads back the same, or the write is refused
// and the old file stays: a file that does not parse would be moved aside as
// broken by the next write.
TEST(ConfigReaderTest, WrittenFileReadsBackTheSameOrIsRefused) {
  TempHome home;
  const std::string old = "[user]\naccess_id = \"old-id\"\n";
  struct Case {
    const char* name;
    std::string access_key;   // set with the flag
    std::string headers;      // the environment variable's JSON
    std::string extra;        // more text for the file read first
    const char* refused;      // part of the error, or nullptr
  };
  // Each case either survives a write and a read unchanged or is refused with a message naming the
  // key; a refused write must leave the old file byte for byte.
  const std::vector<Case> cases = {
      {"leading line break", "\nkey", R"({"x-h":"\n'''a"})", "", nullptr},
      {"quotes, tabs and NUL", std::string("k'''\t\"\\\0z", 9), R"({"x-h":"'\u0000'"})", "",
       nullptr},
      {"header name with a quote", "key", R"({"X-'Env":"8"})", "",
       "the key quvane.http_headers.X-'Env cannot be written to a TOML file"},
      {"header name with a tab", "key", R"({"x\ty":"8"})", "",
       "the key quvane.http_headers.x\\ty cannot be written"},
      {"other key of the file", "key", "", "[team]\n\"a'b\" = 1\n",
       "the key team.a'b cannot be written"},
      {"quoted keys that can be written", "key", R"({"x y'":"1","é":"2"})",
       "[team]\n\"a 'b\" = 1\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for every case so each starts from the same file.
    home.Write(".oxt/config", old + c.extra);
    ConfigWrite w(home);
    ASSERT_TRUE(SetFlagValues(*w.flags.Lookup("access_key"), {c.access_key}));
    StringMap env{{"HOME", home.path()}};
    if (!c.headers.empty()) env["RYL_OXT_SERVICE_HTTP_HEADERS"] = c.headers;
    // Replaces the override that ConfigWrite installed, adding the headers variable before the
    // parse and the write.
    base::SetEnvOverride(env);
    ASSERT_TRUE(w.rc.ParseConfigFromReader(w.reader));
    auto notes = w.reader.WriteConfigAs(w.target);
    if (c.refused != nullptr) {
      ASSERT_FALSE(notes.has_value());
      EXPECT_NE(notes.error().text.find(c.refused), std::string::npos) << notes.error().text;
      EXPECT_EQ(ReadAll(w.target), old + c.extra);
      continue;
    }
    ASSERT_TRUE(notes.has_value()) << notes.error().text;
    // The read back has no headers variable, so any headers it finds came from the written file.
    base::SetEnvOverride(StringMap{{"HOME", home.path()}});
    RootConfiguration again;
    FlagSet flags;
    again.AddFlags(flags);
    ConfigReader reader;
    InitConfig(reader, flags);
    ASSERT_TRUE(again.ParseConfigFromReader(reader)) << ReadAll(w.target);
    EXPECT_EQ(again.AccessId, "old-id");
    EXPECT_EQ(again.AccessKey, c.access_key);
    // Compared with what the writer resolved, so quotes, tabs and NULs in values must survive the
    // TOML escaping.
    EXPECT_EQ(again.HTTPHeaders, w.rc.HTTPHeaders);
    // Guards against both maps being empty, which would let the comparison pass with nothing
    // written.
    EXPECT_FALSE(again.HTTPHeaders.empty());
  }
}

// The temporary copy holds the keys: an interrupted write removes it, and a
// copy left by a write killed outright is removed by the next write.
TEST(ConfigReaderTest, InterruptedWriteLeavesNoTemporaryFile) {
  TempHome home;
  const std::string dir = home.path() + "/.oxt";
  fs::create_directories(dir);
  // Each signal runs in a death-test child. The hook raises the signal just before the rename,
  // when the temporary file already holds the key.
  for (int sig : {SIGINT, SIGTERM}) {
    EXPECT_EXIT(
        {
          ConfigWrite w(home);
          ASSERT_TRUE(SetFlagValues(*w.flags.Lookup("access_key"), {"secret"}));
          detail::SetBeforeConfigRenameHook([sig] { ::raise(sig); });
          (void)w.reader.WriteConfigAs(w.target);
          std::exit(0);
        },
        ::testing::KilledBySignal(sig), "");
    // Once the child has died, the directory must be empty: no temporary file and no config.
    EXPECT_EQ(DirEntries(dir), std::vector<std::string>{}) << strsignal(sig);
  }

  // The two leftovers differ only in age: the next write removes the one backdated by an hour and
  // keeps the fresh one.
  const std::string stale = home.Write(".oxt/config.tmp-AbC123", "access_key = 'x'");
  const std::string fresh = home.Write(".oxt/config.tmp-XyZ789", "access_key = 'y'");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(stale, old);
  ConfigWrite w(home);
  ASSERT_TRUE(w.reader.WriteConfigAs(w.target).has_value());
  EXPECT_EQ(DirEntries(dir), (std::vector<std::string>{"config", "config.tmp-XyZ789"}));
}

}  // namespace
}  // namespace oxt::util

namespace oxt::util {
namespace {

// What a fresh reader over $HOME/.oxt/config resolves with OXT_PROFILE set
// to `profile` ("" for unset) and no flags.
Result<RootConfiguration> ReadAs(const TempHome& home, const std::string& profile) {
  StringMap env{{"HOME", home.path()}};
  // An empty profile leaves OXT_PROFILE unset rather than set to an empty value.
  if (!profile.empty()) env["OXT_PROFILE"] = profile;
  base::SetEnvOverride(env);
  RootConfiguration rc;
  FlagSet flags;
  rc.AddFlags(flags);
  ConfigReader reader;
  InitConfig(reader, flags);
  auto parsed = rc.ParseConfigFromReader(reader);
  // Cleared before returning, on success or failure.
  base::SetEnvOverride(std::nullopt);
  if (!parsed) return std::unexpected(parsed.error());
  return rc;
}

TEST(ConfigProfileTest, WritingAProfileKeepsTheTopLevelAndTheOtherProfiles) {
  TempHome home;
  home.Write(".oxt/config", std::string(kFile) + R"(
[profiles.other.user]
access_id = "other-id"
access_key = "other-key"
[profiles.other.quvane]
endpoint = "other.example"
)");
  {
    ConfigWrite w(home);
    // must_exist false lets the write create a profile that the file lacks.
    w.reader.SetProfile("work", /*must_exist=*/false);
    ASSERT_TRUE(SetFlagValues(*w.flags.Lookup("access_id"), {"work-id"}));
    ASSERT_TRUE(SetFlagValues(*w.flags.Lookup("access_key"), {"work-key"}));
    ASSERT_TRUE(SetFlagValues(*w.flags.Lookup("endpoint"), {"work.example"}));
    ASSERT_TRUE(w.reader.WriteConfigAs(w.target));
  }

  struct Want {
    std::string profile, id, key, endpoint, region, token;
    StringMap headers;
  };
  // The top level keeps its own values, and each profile takes unset keys from the defaults.
  const Want wants[] = {
      {"", "file-id", "file-key", "file.example", "file-region", "file-token", {{"x-file", "1"}}},
      {"other", "other-id", "other-key", "other.example", "cn-shanghai", "", {}},
      // Nothing comes from the top level into a profile.
      {"work", "work-id", "work-key", "work.example", "cn-shanghai", "", {}},
  };
  for (const Want& want : wants) {
    SCOPED_TRACE(want.profile);
    auto rc = ReadAs(home, want.profile);
    ASSERT_TRUE(rc) << rc.error().text;
    EXPECT_EQ(rc->AccessId, want.id);
    EXPECT_EQ(rc->AccessKey, want.key);
    EXPECT_EQ(rc->Endpoint, want.endpoint);
    EXPECT_EQ(rc->Region, want.region);
    EXPECT_EQ(rc->SecurityToken, want.token);
    EXPECT_EQ(rc->HTTPHeaders, want.headers);
  }

  // Rewriting one profile changes only what was given.
  {
    ConfigWrite w(home);
    w.reader.SetProfile("work", /*must_exist=*/false);
    // Only region is given, so the rewrite must keep the id, key and endpoint written to work
    // earlier.
    ASSERT_TRUE(SetFlagValues(*w.flags.Lookup("region"), {"work-region"}));
    ASSERT_TRUE(w.reader.WriteConfigAs(w.target));
  }
  auto work = ReadAs(home, "work");
  ASSERT_TRUE(work);
  EXPECT_EQ(work->AccessId, "work-id");
  EXPECT_EQ(work->Region, "work-region");
  auto top = ReadAs(home, "");
  ASSERT_TRUE(top);
  // Writing the profile did not touch the top level's region.
  EXPECT_EQ(top->Region, "file-region");
}

TEST(ConfigProfileTest, AMissingProfileFailsNamingItAndTheFile) {
  TempHome home;
  // With no file at all, the error says that no config file was read.
  auto without_file = ReadAs(home, "work");
  ASSERT_FALSE(without_file);
  EXPECT_EQ(without_file.error().text,
            "OXT_PROFILE: profile \"work\" not found (no config file was read)");

  const std::string path = home.Write(".oxt/config", kFile);
  auto missing = ReadAs(home, "work");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "OXT_PROFILE: profile \"work\" not found in " + path);
  // A key that is not a table does not count as a profile.
  home.Write(".oxt/config", std::string("profiles = \"work\"\n") + kFile);
  EXPECT_FALSE(ReadAs(home, "work"));
}

}  // namespace
}  // namespace oxt::util
