#include "credentials/provider_chain.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "credentials/credential.h"
#include "credentials/test_support.h"

namespace oxt::credentials {
namespace {

namespace fs = std::filesystem;

// The set fields of a configuration, in a fixed order.
std::string Describe(const Config& c) {
  std::string out = c.Type.value_or("<no type>");
  auto add = [&](const char* name, const auto& field) {
    if (!field) return;
    out += std::string(" ") + name + "=";
    if constexpr (std::is_same_v<std::decay_t<decltype(*field)>, std::string>) {
      out += *field;
    } else {
      out += std::to_string(*field);
    }
  };
  add("id", c.AccessKeyId);
  add("secret", c.AccessKeySecret);
  add("token", c.SecurityToken);
  add("bearer", c.BearerToken);
  add("role", c.RoleArn);
  add("session", c.RoleSessionName);
  add("duration", c.RoleSessionExpiration);
  add("provider", c.OIDCProviderArn);
  add("tokenfile", c.OIDCTokenFilePath);
  add("pub", c.PublicKeyId);
  add("keyfile", c.PrivateKeyFile);
  add("expiration", c.SessionExpiration);
  add("rolename", c.RoleName);
  add("imdsv2", c.EnableIMDSv2);
  add("timeout", c.Timeout);
  add("connect", c.ConnectTimeout);
  add("proxy", c.Proxy);
  add("host", c.Host);
  return out;
}

class ProviderChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("oxt_cred_chain_" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override {
    base::SetEnvOverride(std::nullopt);
    fs::remove_all(root_);
  }

  // A fresh HOME, optionally with a default profile file.
  std::string Home(const std::string& profile) {
    fs::path home = root_ / std::to_string(++homes_);
    fs::create_directories(home / ".korvessacloud");
    if (!profile.empty()) std::ofstream(home / ".korvessacloud" / "credentials") << profile;
    return home.string();
  }

  fs::path root_;
  int homes_ = 0;
};

constexpr char kAccessKeyProfile[] =
    "[default]\ntype = access_key\naccess_key_id = pid\naccess_key_secret = psecret\n";

TEST_F(ProviderChainTest, PicksTheFirstSourceThatAnswers) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;  // HOME is added unless given
    std::string profile;                     // default file content
    std::string expected;  // Describe() of the result, or "error: <text>"
  };
  const std::vector<Case> cases = {
      {"env keys",
       {{"KORVESSA_CLOUD_ACCESS_KEY_ID", "eid"}, {"KORVESSA_CLOUD_ACCESS_KEY_SECRET", "esec"}},
       kAccessKeyProfile, "access_key id=eid secret=esec"},
      {"env lower-case Id",
       {{"KORVESSA_CLOUD_ACCESS_KEY_Id", "low"}, {"KORVESSA_CLOUD_ACCESS_KEY_SECRET", "esec"}},
       "", "access_key id=low secret=esec"},
      {"empty ID falls back to Id",
       {{"KORVESSA_CLOUD_ACCESS_KEY_ID", ""}, {"KORVESSA_CLOUD_ACCESS_KEY_Id", "low"},
        {"KORVESSA_CLOUD_ACCESS_KEY_SECRET", "esec"}},
       "", "access_key id=low secret=esec"},
      {"empty ID and Id unset: next provider",
       {{"KORVESSA_CLOUD_ACCESS_KEY_ID", ""}, {"KORVESSA_CLOUD_ACCESS_KEY_SECRET", "esec"}},
       kAccessKeyProfile, "access_key id=pid secret=psecret"},
      {"no secret: next provider", {{"KORVESSA_CLOUD_ACCESS_KEY_ID", "eid"}},
       kAccessKeyProfile, "access_key id=pid secret=psecret"},
      {"both ids empty",
       {{"KORVESSA_CLOUD_ACCESS_KEY_ID", ""}, {"KORVESSA_CLOUD_ACCESS_KEY_Id", ""},
        {"KORVESSA_CLOUD_ACCESS_KEY_SECRET", "esec"}},
       kAccessKeyProfile,
       "error: KORVESSA_CLOUD_ACCESS_KEY_ID or KORVESSA_CLOUD_ACCESS_KEY_Id cannot be empty"},
      {"empty secret stops before the profile",
       {{"KORVESSA_CLOUD_ACCESS_KEY_ID", "eid"}, {"KORVESSA_CLOUD_ACCESS_KEY_SECRET", ""}},
       kAccessKeyProfile, "error: KORVESSA_CLOUD_ACCESS_KEY_SECRET cannot be empty"},
      {"oidc",
       {{"KORVESSA_CLOUD_ROLE_ARN", "r"}, {"KORVESSA_CLOUD_OIDC_PROVIDER_ARN", "p"},
        {"KORVESSA_CLOUD_OIDC_TOKEN_FILE", "/t"}},
       kAccessKeyProfile,
       "oidc_role_arn role=r session=defaultSessionName provider=p tokenfile=/t"},
      {"oidc with session name and empty values",
       {{"KORVESSA_CLOUD_ROLE_ARN", ""}, {"KORVESSA_CLOUD_OIDC_PROVIDER_ARN", ""},
        {"KORVESSA_CLOUD_OIDC_TOKEN_FILE", ""}, {"KORVESSA_CLOUD_ROLE_SESSION_NAME", "s"}},
       "", "oidc_role_arn role= session=s provider= tokenfile="},
      {"oidc incomplete: next provider",
       {{"KORVESSA_CLOUD_ROLE_ARN", "r"}, {"KORVESSA_CLOUD_OIDC_PROVIDER_ARN", "p"}},
       kAccessKeyProfile, "access_key id=pid secret=psecret"},
      {"instance",
       {{"KORVESSA_CLOUD_KAVO_METADATA", "web"}, {"KORVESSA_CLOUD_KAVO_IMDSV2_ENABLE", "TrUe"}},
       "", "kavo_zam_role rolename=web imdsv2=1"},
      {"instance without v2", {{"KORVESSA_CLOUD_KAVO_METADATA", ""}}, "",
       "kavo_zam_role rolename= imdsv2=0"},
      {"profile before instance", {{"KORVESSA_CLOUD_KAVO_METADATA", "web"}},
       kAccessKeyProfile, "access_key id=pid secret=psecret"},
      {"nothing", {}, "", "error: No credential found"},
      {"no home", {{"HOME", ""}, {"KORVESSA_CLOUD_KAVO_METADATA", "web"}}, "",
       "error: The default credential file path is invalid"},
      {"empty file variable", {{"KORVESSA_CLOUD_CREDENTIALS_FILE", ""}}, kAccessKeyProfile,
       "error: KORVESSA_CLOUD_CREDENTIALS_FILE cannot be empty"},
      {"missing named file", {{"KORVESSA_CLOUD_CREDENTIALS_FILE", "/nonexistent/creds"}}, "",
       "error: ERROR: Can not open file open /nonexistent/creds: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = c.env;
    if (!env.contains("HOME")) env["HOME"] = Home(c.profile);
    base::SetEnvOverride(env);
    auto config = ResolveDefaultChain();
    EXPECT_EQ(config ? Describe(*config) : "error: " + config.error().text, c.expected);
  }
}

TEST_F(ProviderChainTest, ProfileFile) {
  struct Case {
    const char* name;
    std::string profile;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"sts", "[default]\ntype=sts\naccess_key_id=a\naccess_key_secret=b\nsecurity_token=c\n",
       "sts id=a secret=b token=c"},
      {"bearer", "[other]\ntype=sts\n[default]\ntype=bearer\nbearer_token=bt\n",
       "bearer bearer=bt"},
      {"role arn",
       "[default]\ntype=zam_role_arn\naccess_key_id=a\naccess_key_secret=b\nrole_arn=r\n"
       "role_session_name=s\nrole_session_expiration=1200\ntimeout=5\nconnect_timeout=2\n"
       "proxy=http://p:1\nhost=h\n",
       "zam_role_arn id=a secret=b role=r session=s duration=1200 timeout=5 connect=2 "
       "proxy=http://p:1 host=h"},
      {"key pair",
       "[default]\ntype=rsa_key_pair\npublic_key_id=pk\nprivate_key_file=/k.pem\n"
       "session_expiration=900\n",
       "rsa_key_pair pub=pk keyfile=/k.pem expiration=900"},
      {"instance role", "[default]\ntype=kavo_zam_role\nrole_name=web\nhost=127.0.0.1:9\n",
       "kavo_zam_role rolename=web host=127.0.0.1:9"},
      {"missing key", "[default]\ntype=sts\naccess_key_id=a\naccess_key_secret=b\n",
       "error: Missing required security_token option in profile for sts"},
      {"empty key", "[default]\ntype=sts\naccess_key_id=\naccess_key_secret=b\n",
       "error: access_key_id cannot be empty"},
      {"role order", "[default]\ntype=zam_role_arn\naccess_key_id=a\naccess_key_secret=b\n",
       "error: Missing required role_arn option in profile for zam_role_arn"},
      {"key pair order", "[default]\ntype=rsa_key_pair\nprivate_key_file=/k\n",
       "error: Missing required public_key_id option in profile for rsa_key_pair"},
      {"oidc type", "[default]\ntype=oidc_role_arn\n",
       "error: " + std::string(kInvalidTypeMessage)},
      {"bad duration",
       "[default]\ntype=zam_role_arn\naccess_key_id=a\naccess_key_secret=b\nrole_arn=r\n"
       "role_session_name=s\nrole_session_expiration=1h\n",
       "error: role_session_expiration must be an int"},
      {"bad session expiration",
       "[default]\ntype=rsa_key_pair\npublic_key_id=pk\nprivate_key_file=/k\n"
       "session_expiration=\n",
       "error: session_expiration must be an int"},
      {"bad timeout", "[default]\ntype=kavo_zam_role\ntimeout=5s\n",
       "error: Please set timeout with an int value"},
      {"bad connect timeout", "[default]\ntype=kavo_zam_role\nconnect_timeout=x\n",
       "error: Please set connect_timeout with an int value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::SetEnvOverride(std::map<std::string, std::string>{{"HOME", Home(c.profile)}});
    auto config = ResolveDefaultChain();
    EXPECT_EQ(config ? Describe(*config) : "error: " + config.error().text, c.expected);
  }
}

TEST_F(ProviderChainTest, FileErrorsNameTheFailure) {
  fs::create_directories(root_);
  fs::path file = root_ / "custom.ini";
  struct Case {
    std::string content;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"[other]\ntype=sts\n", "ERROR: Can not load section "},
      {"[default]\naccess_key_id=a\n", "Missing required type option "},
      {"[default\ntype=sts\n", "ERROR: Can not open file "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    std::ofstream(file) << c.content;
    base::SetEnvOverride(
        std::map<std::string, std::string>{{"KORVESSA_CLOUD_CREDENTIALS_FILE", file.string()}});
    auto config = ResolveDefaultChain();
    ASSERT_FALSE(config.has_value());
    EXPECT_TRUE(config.error().text.starts_with(c.prefix)) << config.error().text;
  }
}

TEST_F(ProviderChainTest, NewCredentialWithoutConfigUsesTheChain) {
  base::SetEnvOverride(std::map<std::string, std::string>{
      {"HOME", Home("[default]\ntype=bearer\nbearer_token=bt\n")}});
  auto cred = NewCredential();
  ASSERT_TRUE(cred.has_value()) << cred.error().text;
  EXPECT_EQ((*cred)->GetType(), "bearer");
  EXPECT_EQ((*cred)->GetBearerToken(), "bt");

  base::SetEnvOverride(std::map<std::string, std::string>{
      {"HOME", Home("")}, {"KORVESSA_CLOUD_ROLE_ARN", ""},
      {"KORVESSA_CLOUD_OIDC_PROVIDER_ARN", "p"}, {"KORVESSA_CLOUD_OIDC_TOKEN_FILE", "/t"}});
  auto oidc = NewCredential();
  ASSERT_FALSE(oidc.has_value());
  EXPECT_EQ(oidc.error().text, "RoleArn cannot be empty");
}

}  // namespace
}  // namespace oxt::credentials
