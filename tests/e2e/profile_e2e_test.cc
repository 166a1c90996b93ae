#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "run_oxt.h"

// Named profiles of ~/.oxt/config: written with `oxt config --profile`,
// chosen with OXT_PROFILE, against an emulator that accepts two key pairs.
namespace oxt::e2e {
namespace {

constexpr const char* kSecondId = "AK-TWO";
constexpr const char* kSecondSecret = "SK-TWO-5e1f";

class ProfileE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(emulator_.ok()) << emulator_.startup_output(); }

  // oxt with nothing but HOME (and OXT_PROFILE when given) in its
  // environment: every setting comes from the file.
  Outcome Run(const std::vector<std::string>& args, const std::string& profile = "") {
    std::map<std::string, std::string> env;
    if (!profile.empty()) env["OXT_PROFILE"] = profile;
    return RunOxt(args, home_.path(), env);
  }
  Outcome Config(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"config"};
    all.insert(all.end(), args.begin(), args.end());
    const Outcome o = Run(all);
    for (const char* secret : {kAccessKeySecret, kSecondSecret, "SK-WRONG"}) {
      EXPECT_EQ((o.out + o.err).find(secret), std::string::npos) << o.out << o.err;
    }
    return o;
  }
  std::string Endpoint() const { return "127.0.0.1:" + std::to_string(emulator_.port()); }

  TempDir home_;
  Emulator emulator_{"", {"--access-key-id", kSecondId, "--access-key-secret", kSecondSecret}};
};

TEST_F(ProfileE2eTest, TwoProfilesUsedInTurnAndAMissingOneFails) {
  // The top level holds a secret the emulator refuses.
  ASSERT_EQ(Config({"-a", kAccessKeyId, "-k", "SK-WRONG", "-e", Endpoint(), "--protocol",
                    "http"}).status, 0);
  const Outcome one = Config({"--profile", "one", "-a", kAccessKeyId, "-k", kAccessKeySecret,
                              "-e", Endpoint(), "--protocol", "http"});
  ASSERT_EQ(one.status, 0) << one.out << one.err;
  EXPECT_EQ(one.out, "[OK] Configuration saved to: " + home_.path() +
                         "/.oxt/config (profile one)\n");
  ASSERT_EQ(Config({"--profile", "two", "-a", kSecondId, "-k", kSecondSecret, "-e", Endpoint(),
                    "--protocol", "http"}).status, 0);

  // Each profile signs with its own key: the emulator records the caller's
  // key id as the code source's owner.
  for (const char* profile : {"one", "two"}) {
    const Outcome made = Run({"create", "cs", "-n", std::string("src-") + profile, "-u",
                              "https://git.oxt.local/ryl/a.git"},
                             profile);
    ASSERT_EQ(made.status, 0) << profile << "\n" << made.out << made.err;
  }
  const Outcome listed = Run({"get", "cs", "--output", "json"}, "two");
  ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
  std::map<std::string, std::string> owners;
  for (const auto& cs : nlohmann::json::parse(listed.out)) {
    owners[cs["DisplayName"]] = cs["UserId"];
  }
  EXPECT_EQ(owners, (std::map<std::string, std::string>{{"src-one", kAccessKeyId},
                                                          {"src-two", kSecondId}}));

  // Without OXT_PROFILE the top level is read as before: its wrong secret
  // is refused.
  const Outcome top = Run({"get", "cs"});
  EXPECT_EQ(top.status, 255) << top.out << top.err;

  const Outcome missing = Run({"get", "cs"}, "three");
  EXPECT_EQ(missing.status, 255);
  EXPECT_EQ(missing.out + missing.err, "[FAILED] OXT_PROFILE: profile \"three\" not found in " +
                                           home_.path() + "/.oxt/config\n");
  // oxt config does not create a profile by way of OXT_PROFILE.
  EXPECT_EQ(Run({"config", "-a", "x"}, "three").status, 255);
  EXPECT_EQ(Config({"--profile", "bad.name"}).status, 255);

  // Writing profiles kept the top level and each other.
  const std::string file = ReadFile(home_.path() + "/.oxt/config");
  for (const char* table : {"[user]", "[profiles.one.user]", "[profiles.two.user]"}) {
    EXPECT_NE(file.find(table), std::string::npos) << table << "\n";
  }
}

}  // namespace
}  // namespace oxt::e2e
