#include "util/config/root_configuration.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/env.h"
#include "util/config/default_endpoint.h"
#include "util/console/console.h"

namespace oxt::util {
namespace {

namespace fs = std::filesystem;
using StringMap = std::map<std::string, std::string>;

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

constexpr const char* kOtherFile = R"(
[user]
access_id = "other-id"
[quvane]
region = "other-region"
)";

class TempHome {
 public:
  TempHome() {
    std::string tmpl = (fs::temp_directory_path() / "oxt-cfg-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
  }
  ~TempHome() { fs::remove_all(dir_); }
  const std::string& path() const { return dir_; }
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

struct Case {
  const char* name;
  const char* file;  // content of $HOME/.oxt/config, nullptr for none
  StringMap env;
  std::vector<Given> flags;  // value "@other" names a second config file
  Expect want;
  bool announces_other_file = false;
};

const Expect kDefaults{"", "", std::string(kDefaultEndpoint), "cn-shanghai",
                       "https", {}};
const Expect kFromFile{"file-id",     "file-key", "file.example",
                       "file-region", "http",     {{"x-file", "1"}}};

Expect With(Expect e, void (*edit)(Expect&)) {
  edit(e);
  return e;
}

class PrecedenceTest : public ::testing::Test {
 protected:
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
    if (c.file != nullptr) home.Write(".oxt/config", c.file);
    const std::string other = home.Write("elsewhere/other.conf", kOtherFile);
    StringMap env = c.env;
    env["HOME"] = home.path();
    base::SetEnvOverride(env);
    std::ostringstream out;
    SetOutput(&out);

    RootConfiguration rc;
    FlagSet flags;
    rc.AddFlags(flags);
    ConfigReader reader;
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
    EXPECT_EQ(out.str(), c.announces_other_file
                             ? "[OK] Using config file from [" + other + "]\n"
                             : "");
  }
}

TEST_F(PrecedenceTest, ExplicitFileThatCannotBeReadFails) {
  TempHome home;
  const std::string broken = home.Write("broken.toml", "[user\n");
  base::SetEnvOverride(StringMap{{"HOME", home.path()}});
  std::ostringstream out;
  SetOutput(&out);
  for (const std::string& path : {home.path() + "/missing.toml", broken}) {
    RootConfiguration rc;
    FlagSet flags;
    rc.AddFlags(flags);
    ConfigReader reader;
    InitConfig(reader, flags);
    ASSERT_TRUE(SetFlagValues(*flags.Lookup("config"), {path}));
    auto r = rc.ParseConfigFromReader(reader);
    ASSERT_FALSE(r.has_value()) << path;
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
  base::SetEnvOverride(StringMap{{"HOME", home.path()},
                                 {"RYL_OXT_SERVICE_ENDPOINT", "env.example"}});
  RootConfiguration rc;
  FlagSet flags;
  rc.AddFlags(flags);
  ConfigReader reader;
  InitConfig(reader, flags);
  ASSERT_EQ(reader.ConfigFileUsed(), src);
  ASSERT_TRUE(SetFlagValues(*flags.Lookup("access_id"), {"new-id"}));
  ASSERT_TRUE(SetFlagValues(*flags.Lookup("http_headers"), {"h=v"}));
  reader.Set("user.security_token", "override-token");

  const std::string target = home.path() + "/.oxt/config";
  ASSERT_TRUE(reader.WriteConfigAs(target));

  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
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
  EXPECT_EQ(rc2.AccessKey, "old-key");
  EXPECT_EQ(rc2.SecurityToken, "override-token");
  EXPECT_EQ(rc2.Endpoint, "env.example");
  EXPECT_EQ(rc2.Region, "cn-shanghai");
  EXPECT_EQ(rc2.Protocol, "https");
  EXPECT_EQ(rc2.HTTPHeaders, (StringMap{{"h", "v"}}));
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
  auto r = reader.WriteConfigAs(target);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text.find(target), std::string::npos) << r.error().text;
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path() + "/cfg"),
                          fs::directory_iterator()),
            1)
      << "temporary file left behind";
  EXPECT_TRUE(fs::exists(target + "/keep"));
}

}  // namespace
}  // namespace oxt::util
