#include "oxt_cli/cli/tree.h"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "base/env.h"
#include "oxt_cli/cli/help.h"

namespace oxt::cli {
namespace {

// An edition that hides nothing.
class Everything : public manager::CommandManagerPublic {
 public:
  bool IsCommandEnabled(const std::string&, const std::string&) const override {
    return true;
  }
};

struct Expected {
  const char* path;
  const char* aliases;
  bool is_public;
};

// Every command in registration order, with whether the public edition has it.
const Expected kTree[] = {
    {"config", "", true},
    {"create", "add", true},
    {"create code_source", "cs", true},
    {"create data_source", "ds", true},
    {"create tensorboard", "tb", true},
    {"create quota", "", false},
    {"create image", "", false},
    {"create job", "", false},
    {"create debugger_config", "", false},
    {"create pipeline-run", "", false},
    {"create workspace", "", false},
    {"create image-sync-job", "", true},
    {"create image-warmup-job", "", true},
    {"delete", "", true},
    {"delete code_source", "cs", true},
    {"delete data_source", "ds", true},
    {"delete tensorboard", "tb", true},
    {"delete quota", "", false},
    {"delete image", "", false},
    {"delete workspace", "", false},
    {"delete job", "", false},
    {"delete jobs", "", false},
    {"delete debugger_config", "", false},
    {"get", "", true},
    {"get images", "", true},
    {"get specs", "", true},
    {"get code_source", "cs", true},
    {"get data_source", "ds", true},
    {"get job", "", true},
    {"get pod", "", true},
    {"get workspace", "", false},
    {"get tensorboard", "tb", true},
    {"get quota", "", false},
    {"get cluster-info", "", false},
    {"get debugger_config_templates", "", false},
    {"get debugger_configs", "", false},
    {"get debugger_config", "", false},
    {"get job_debugger_config", "", false},
    {"get debugger_result", "", false},
    {"logs", "", true},
    {"stop", "", true},
    {"stop job", "kill", true},
    {"stop tensorboard", "tb", true},
    {"stop debugger_stop", "", false},
    {"start", "", true},
    {"start tensorboard", "tb", true},
    {"submit", "", true},
    {"submit tfjob", "tf", true},
    {"submit pytorchjob", "pytorch", true},
    {"submit xgboostjob", "xgboost", true},
    {"submit elasticbatchjob", "elasticbatch", true},
    {"submit flinkbatchjob", "flinkbatch", true},
    {"submit mpijob", "mpi", true},
    {"submit rayjob", "ray", true},
    {"submit raytaskjob", "", true},
    {"submit dravixjob", "dravix,dx", true},
    {"open-terminal", "", true},
    {"list-quotas", "", true},
    {"update-quota", "", true},
    {"sync-image", "", true},
    {"completion", "", true},
    {"help", "", true},
    {"__complete", "", true},
};

void Flatten(const Command& cmd, std::vector<std::string>& out) {
  for (const auto& c : cmd.children) {
    std::string aliases;
    for (const auto& a : c->aliases) aliases += (aliases.empty() ? "" : ",") + a;
    out.push_back(c->Path().substr(4) + "|" + aliases);
    Flatten(*c, out);
  }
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

TEST_F(TreeTest, EditionDecidesWhichRowsAreRegisteredInOrder) {
  for (bool everything : {false, true}) {
    SCOPED_TRACE(everything ? "all enabled" : "public");
    Context ctx;
    manager::CommandManagerPublic pub;
    pub.Init();
    Everything all;
    auto root = NewRootCommand(ctx, everything ? static_cast<manager::CommandManager&>(all) : pub);
    std::vector<std::string> got;
    Flatten(*root, got);
    std::vector<std::string> want;
    for (const auto& e : kTree) {
      if (everything || e.is_public) want.push_back(std::string(e.path) + "|" + e.aliases);
    }
    EXPECT_EQ(got, want);
  }
}

TEST_F(TreeTest, SelfGatedCommandsCanBeHiddenByAnEdition) {
  class NoSubmit : public manager::CommandManagerPublic {
   public:
    bool IsCommandEnabled(const std::string& cmd,
                          const std::string& sub) const override {
      if (sub.empty() && (cmd == "submit" || cmd == "image-sync-job")) return false;
      return CommandManagerPublic::IsCommandEnabled(cmd, sub);
    }
  } edition;
  edition.Init();
  Context ctx;
  auto root = NewRootCommand(ctx, edition);
  EXPECT_EQ(root->Find("submit"), nullptr);
  ASSERT_NE(root->Find("create"), nullptr);
  EXPECT_EQ(root->Find("create")->Find("image-sync-job"), nullptr);
  EXPECT_NE(root->Find("create")->Find("image-warmup-job"), nullptr);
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
