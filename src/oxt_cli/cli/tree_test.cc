#include "oxt_cli/cli/tree.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/env.h"
#include "oxt_cli/cli/help.h"

namespace oxt::cli {
namespace {

// An edition that hides one sub-command name under one command name.
class HidesOne : public manager::CommandManagerPublic {
 public:
  HidesOne(std::string command, std::string sub)
      : command_(std::move(command)), sub_(std::move(sub)) {}
  bool IsCommandEnabled(const std::string& cmd, const std::string& sub) const override {
    return !(cmd == command_ && sub == sub_);
  }

 private:
  std::string command_, sub_;
};

// The command at `path` (words separated by blanks), or nullptr.
const Command* At(const Command& root, const std::string& path) {
  const Command* cmd = &root;
  std::istringstream words(path);
  for (std::string w; cmd != nullptr && words >> w;) cmd = cmd->Find(w);
  return cmd;
}

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No configuration file to find.
    base::SetEnvOverride(std::map<std::string, std::string>{
        {"HOME", std::filesystem::temp_directory_path() / "oxt-no-home"}});
  }
  void TearDown() override { base::SetEnvOverride(std::nullopt); }
};

// Which commands exist per edition is in the help listings of the e2e tests;
// this is the gating itself: what name each kind of gate asks about.
TEST_F(TreeTest, EachGateAsksTheEditionAboutItsOwnName) {
  struct Case {
    const char* command;
    const char* sub;
    const char* hidden;   // the command that disappears, or ""
    const char* present;  // a command that must stay
  };
  const Case cases[] = {
      // A gated child is asked for under its parent by its whole use line.
      {"create", "job", "create job", "create image"},
      {"get", "workspace [workspace_id]", "get workspace", "get job"},
      {"get", "workspace", "", "get workspace"},
      {"delete", "code_source", "", "delete code_source"},
      // A self-gated command is asked for by its own use line and "".
      {"submit", "", "submit", "start"},
      {"image-sync-job", "", "create image-sync-job", "create image-warmup-job"},
      {"create", "image-sync-job", "", "create image-sync-job"},
      // Commands without a gate are never asked about.
      {"get", "job [JOB_ID]", "", "get job"},
      {"stop", "job", "", "stop job"},
      {"start", "tensorboard [ID]", "", "start tensorboard"},
      {"", "config", "", "config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " / " + c.sub);
    HidesOne edition(c.command, c.sub);
    Context ctx;
    auto root = NewRootCommand(ctx, edition);
    if (*c.hidden != '\0') {
      EXPECT_EQ(At(*root, c.hidden), nullptr);
    }
    EXPECT_NE(At(*root, c.present), nullptr);
  }
}

// A command's setup step runs only when a command line names it, after the
// listings of its parent and the dispatcher may already have read it: what
// they read has to come from the rows, and the step may add only flags and
// the run step.
TEST_F(TreeTest, SetupStepsAddOnlyFlagsAndTheRunStep) {
  Context ctx;
  manager::CommandManagerAll all;
  all.Init();
  auto root = NewRootCommand(ctx, all);
  struct Listed {
    std::string use, short_help, long_help;
    std::vector<std::string> aliases;
    ArgRule args;
    bool hidden, raw_args;
    bool operator==(const Listed&) const = default;
  };
  auto listed = [](const Command& c) {
    return Listed{c.use,  c.short_help, c.long_help, c.aliases,
                  c.args, c.hidden,     c.raw_args};
  };
  std::vector<Command*> todo{root.get()};
  int set_up = 0;
  while (!todo.empty()) {
    Command* cmd = todo.back();
    todo.pop_back();
    SCOPED_TRACE(cmd->Path());
    const Listed before = listed(*cmd);
    if (cmd->setup) ++set_up;
    EXPECT_EQ(cmd->Ready().setup, nullptr);
    EXPECT_TRUE(listed(*cmd) == before);
    // Sibling names never clash: a clash would only show when both are
    // named on one line.
    std::set<std::string> names;
    for (const auto& child : cmd->children) {
      EXPECT_TRUE(names.insert(child->Name()).second) << child->Name();
      for (const auto& a : child->aliases) EXPECT_TRUE(names.insert(a).second) << a;
      todo.push_back(child.get());
    }
  }
  EXPECT_GT(set_up, 50);
}

// Commands that never resolve the global options (help, version,
// completion) read no file: the default file is read on resolving.
TEST_F(TreeTest, DefaultConfigFileIsReadWhenOptionsAreResolved) {
  const auto home = std::filesystem::temp_directory_path() / "oxt-lazy-home";
  std::filesystem::create_directories(home / ".oxt");
  base::SetEnvOverride(std::map<std::string, std::string>{{"HOME", home.string()}});
  std::filesystem::remove(home / ".oxt" / "config");
  Context ctx;
  manager::CommandManagerPublic pub;
  pub.Init();
  auto root = NewRootCommand(ctx, pub);
  // Written after the tree was built, yet read.
  std::ofstream(home / ".oxt" / "config") << "[user]\naccess_id = \"AK-LAZY\"\n";
  ASSERT_TRUE(ResolveGlobalOptions(ctx));
  EXPECT_EQ(ctx.config.AccessId, "AK-LAZY");
  std::filesystem::remove_all(home);
}

TEST_F(TreeTest, ConfigHelpListsItsFlagsByNameAndGlobalFlagsInOrder) {
  Context ctx;
  manager::CommandManagerPublic pub;
  pub.Init();
  auto root = NewRootCommand(ctx, pub);
  EXPECT_EQ(HelpText(*root->Find("config")),
            R"(Update the local config file with your access_id/key and endpoint/info.

Usage:
  oxt config [flags]

Flags:
  -h, --help              help for config
      --password string   The password of your account
      --password_stdin    Read the password of your account from the first line of standard input
      --profile string    Write the settings into this named profile of the config file, keeping the other profiles and the top-level settings; OXT_PROFILE=NAME selects it for every command
      --username string   The user name of you

Global Flags:
  -c, --config string                 config file
  -a, --access_id string              access id for authentication
  -k, --access_key string             access key for authentication
  -e, --endpoint string               endpoint of api server (default "oxt.cn-shanghai.ryl.quvane.cloud")
  -S, --security_token string         security token for authentication
  -r, --region string                 region for quvane authentication (default "cn-shanghai")
      --protocol string               protocol to call backend service, http or https (default "https")
      --http_headers stringToString   the extra http headers will be added to each request
  -I, --ignore_local_config           ignore ak and sk in local config
  -v, --version                       show version
)");
}

}  // namespace
}  // namespace oxt::cli
