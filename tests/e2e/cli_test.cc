#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "base/env.h"
#include "run_oxt.h"
#include "util/config/config_reader.h"
#include "util/config/root_configuration.h"

namespace oxt::e2e {
namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class CliTest : public ::testing::Test {
 protected:
  Outcome Run(const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}) {
    return RunOxt(args, home_.path(), env);
  }
  std::string ConfigPath() const { return home_.path() + "/.oxt/config"; }
  TempDir home_;
};

TEST_F(CliTest, NoArgumentsPrintsRootUsageToErrorStream) {
  const Outcome o = Run({});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(StartsWith(o.err, "Usage:\n  oxt [flags]\n  oxt [command]\n\n"
                                "Available Commands:\n  config "))
      << o.err;
}

TEST_F(CliTest, VersionFlagOnTheRootOnly) {
  for (const char* flag : {"-v", "--version"}) {
    const Outcome o = Run({flag});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(std::regex_match(o.out, std::regex("Version: [0-9a-f]{9}-[0-9]{12}\n")))
        << o.out;
  }
  const Outcome get = Run({"get", "-v"});
  EXPECT_EQ(get.status, 0);
  EXPECT_TRUE(StartsWith(get.out, "Display details about oxt cluster\n\nUsage:\n"
                                  "  oxt get [flags]\n  oxt get [command]\n"))
      << get.out;
  EXPECT_EQ(get.out.find("Version:"), std::string::npos);
}

TEST_F(CliTest, UnknownCommandEndsThroughTheExitLine) {
  const Outcome o = Run({"foo"});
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
  for (const auto& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 0) << c.args[0];
    EXPECT_TRUE(StartsWith(o.out, c.help_start)) << o.out;
    EXPECT_EQ(o.out.find("[FAILED]"), std::string::npos);
    EXPECT_EQ(o.err, "");
  }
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
  for (const auto& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, c.status) << c.args[0];
    EXPECT_TRUE(StartsWith(o.out, c.help_start)) << o.out;
    if (c.last_line.empty()) {
      EXPECT_EQ(o.out.find("[FAILED]"), std::string::npos) << o.out;
    } else {
      EXPECT_TRUE(EndsWith(o.out, "show version\n" + c.last_line)) << o.out;
    }
  }
}

TEST_F(CliTest, CommandsNotBuiltYetFailInsteadOfPretending) {
  struct Case {
    std::vector<std::string> args;
    std::string path;
  };
  const Case cases[] = {
      {{"get", "pod", "j", "p"}, "oxt get pod"},
      {{"get", "ds"}, "oxt get data_source"},
      {{"logs", "j", "p"}, "oxt logs"},
      {{"stop", "job", "j1"}, "oxt stop job"},
      {{"list-quotas"}, "oxt list-quotas"},
      {{"update-quota"}, "oxt update-quota"},
      {{"sync-image"}, "oxt sync-image"},
      {{"open-terminal"}, "oxt open-terminal"},
      {{"create", "image-sync-job"}, "oxt create image-sync-job"},
      {{"create", "image-warmup-job"}, "oxt create image-warmup-job"},
  };
  for (const auto& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 255) << c.path;
    EXPECT_EQ(o.out, "[FAILED] " + c.path + " is not available yet\n");
  }
}

TEST_F(CliTest, ParserErrorsExitWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"get", "job", "--bogus"}, "unknown flag: --bogus"},
      {{"get", "-a"}, "flag needs an argument: --access_id"},
      {{"get", "job", "--http_headers", "noequals"},
       "invalid argument for \"--http_headers\" flag: \"noequals\" must be formatted as key=value"},
  };
  for (const auto& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 1) << c.error;
    EXPECT_EQ(o.out, "[EXITED] " + c.error + "\n\n");
    EXPECT_TRUE(StartsWith(o.err, "Error: " + c.error + "\n")) << o.err;
  }
}

// Reads a written configuration file back the way the program does.
std::map<std::string, std::string> ReadBack(const std::string& home) {
  base::SetEnvOverride(std::map<std::string, std::string>{{"HOME", home}});
  util::RootConfiguration rc;
  util::FlagSet flags;
  rc.AddFlags(flags);
  util::ConfigReader reader;
  util::InitConfig(reader, flags);
  base::SetEnvOverride(std::nullopt);
  std::map<std::string, std::string> out;
  for (const auto& k : util::kConfigKeys) out[k.key] = reader.GetString(k.key);
  out.erase("quvane.http_headers");
  for (const auto& [h, v] : reader.GetStringMap("quvane.http_headers")) {
    out["header " + h] = v;
  }
  return out;
}

TEST_F(CliTest, ConfigWritesThePrivateFileAndRewritesEffectiveValues) {
  const Outcome o = Run({"config", "-a", "A", "-k", "K", "-e", "E"});
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "[OK] Configuration saved to: " + ConfigPath() + "\n");
  struct stat st{};
  ASSERT_EQ(::stat(ConfigPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadBack(home_.path()),
            (std::map<std::string, std::string>{{"user.access_id", "A"},
                                                {"user.access_key", "K"},
                                                {"user.security_token", ""},
                                                {"quvane.endpoint", "E"},
                                                {"quvane.region", "cn-shanghai"},
                                                {"quvane.protocol", "https"}}));

  // Without login flags nothing logs in: the file is rewritten with what is
  // in effect now (environment over file), and a --config file elsewhere
  // changes neither the target nor the values.
  const std::string other = home_.Write("other.toml", "[user]\naccess_id = \"OTHER\"\n");
  const Outcome again =
      Run({"config", "--username", "u", "--config", other, "--http_headers", "x=1"},
          {{"RYL_ACCESS_KEY_SECRET", "ENVKEY"}, {"RYL_ACCESS_KEY_ID", ""}});
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out, "[OK] Configuration saved to: " + ConfigPath() + "\n");
  EXPECT_EQ(ReadBack(home_.path()),
            (std::map<std::string, std::string>{{"user.access_id", "A"},
                                                {"user.access_key", "ENVKEY"},
                                                {"user.security_token", ""},
                                                {"quvane.endpoint", "E"},
                                                {"quvane.region", "cn-shanghai"},
                                                {"quvane.protocol", "https"},
                                                {"header x", "1"}}));
}

TEST_F(CliTest, ConfigReplacesABrokenDefaultFile) {
  home_.Write(".oxt/config", "[user\nthis is not toml");
  const Outcome o = Run({"config", "-a", "A"});
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(ReadBack(home_.path()).at("user.access_id"), "A");
}

TEST_F(CliTest, ConfigLoginPathWritesNothing) {
  const Outcome o = Run({"config", "--username", "u", "--password", "p"});
  EXPECT_EQ(o.status, 255);
  EXPECT_TRUE(StartsWith(o.out, "[FAILED] ")) << o.out;
  EXPECT_EQ(o.out.find("p\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(ConfigPath()));

  // The global options are resolved first, so a bad --config file is reported.
  const Outcome bad = Run({"config", "--username", "u", "--password", "p",
                           "--config", home_.path() + "/missing.toml"});
  EXPECT_EQ(bad.status, 255);
  EXPECT_EQ(bad.out, "[OK] Using config file from [" + home_.path() +
                         "/missing.toml]\n[FAILED] Failed to read config: open " +
                         home_.path() + "/missing.toml: No such file or directory\n");
}

TEST_F(CliTest, ConfigReportsADirectoryItCannotCreate) {
  const std::string file_home = home_.Write("not-a-dir", "");
  const Outcome o = RunOxt({"config", "-a", "A"}, file_home);
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.out, "[FAILED] mkdir " + file_home + "/.oxt: Not a directory\n");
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
  for (char c : cmd) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  FILE* sh = ::popen(("bash -c '" + quoted + "'").c_str(), "r");
  ASSERT_NE(sh, nullptr);
  std::string got;
  char buf[256];
  while (std::fgets(buf, sizeof buf, sh) != nullptr) got += buf;
  EXPECT_EQ(::pclose(sh), 0);
  EXPECT_EQ(got, "get\n");

  const Outcome query = Run({"__complete", "get", "j"});
  EXPECT_EQ(query.out, "job\n");
}

}  // namespace
}  // namespace oxt::e2e
