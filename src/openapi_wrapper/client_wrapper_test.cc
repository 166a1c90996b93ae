/*
 * Tests NewClient's protocol check and credential choice, and the per-call extras. The environment
 * is swapped through base::SetEnvOverride and output is captured by the test edition fixture.
 * Nothing is sent, so the loopback endpoint never has to answer.
 */
#include "openapi_wrapper/client_wrapper.h"

#include <gtest/gtest.h>

#include "base/env.h"
#include "openapi_wrapper/test_edition.h"

namespace oxt::wrapper {
namespace {

util::RootConfiguration Root(std::string protocol, std::string access_id = "AK") {
  util::RootConfiguration root;
  root.AccessId = std::move(access_id);
  root.AccessKey = "SK";
  root.Endpoint = "127.0.0.1:1";
  root.Region = "cn-test";
  root.Protocol = std::move(protocol);
  return root;
}

class NewClientTest : public ::testing::Test {
 protected:
  // Dropping the override after each test keeps one test's variables from leaking into the next.
  void TearDown() override { base::SetEnvOverride(std::nullopt); }
  EditionAndOutput edition_;
};

TEST_F(NewClientTest, ProtocolIsCheckedIgnoringCase) {
  // An empty environment, so the credentials-URI variable cannot send these clients down the URI
  // path.
  base::SetEnvOverride(std::map<std::string, std::string>{});
  for (const char* ok : {"http", "https", "HTTPS", "Http"}) {
    auto client = NewClient(Root(ok));
    ASSERT_TRUE(client) << ok << ": " << client.error().text;
    // Passed on as given, case included.
    EXPECT_EQ((*client)->Protocol, ok);
  }
  // There is no trimming, so the trailing space in "https " fails the check, as does the empty
  // string.
  for (const char* bad : {"ftp", "", "https "}) {
    auto client = NewClient(Root(bad));
    ASSERT_FALSE(client) << bad;
    EXPECT_EQ(client.error().text,
              "protocol[" + std::string(bad) + "] is not supported, it should be http or https");
  }
  EXPECT_EQ(edition_.Output(), "");
}

TEST_F(NewClientTest, CredentialsUriIsUsedOnlyWithoutAnAccessId) {
  struct Case {
    std::string access_id;
    std::string uri;
    bool uri_path;
    std::string credential_type;  // "" for none
  };
  const Case cases[] = {
      {"", "http://127.0.0.1:1/creds", true, "credential_uri"},
      {"AK", "http://127.0.0.1:1/creds", false, "access_key"},
      {"", "", false, ""},  // empty key pair: the service rejects the call
  };
  for (const Case& c : cases) {
    // A variable set to "" counts as unset, which is why the third case falls back to the empty
    // key pair.
    base::SetEnvOverride(std::map<std::string, std::string>{{kCredentialsUriEnv, c.uri}});
    std::ostringstream out;
    util::SetOutput(&out);
    auto client = NewClient(Root("http", c.access_id));
    ASSERT_TRUE(client) << client.error().text;
    EXPECT_EQ(out.str(), c.uri_path ? "[OK] Using config file from env "
                                      "[KORVESSA_CLOUD_CREDENTIALS_URI]\n"
                                    : "");
    const auto& cred = (*client)->Credential;
    EXPECT_EQ(cred ? cred->GetType() : "", c.credential_type);
  }
}

TEST_F(NewClientTest, PerCallExtrasComeFromTheEditionHandedDown) {
  EXPECT_EQ(CallHeaders(edition_.Mgr(), Root("http", "AK-1")),
            (sdk::HeaderMap{{"x-test-edition", "AK-1/oxt"}}));
  const manager::CommandManagerPublic public_edition;
  // The public edition adds no headers, even without Init.
  EXPECT_TRUE(CallHeaders(public_edition, Root("http")).empty());
  EXPECT_EQ(CallRuntime(public_edition), public_edition.RuntimeOptions());
}

}  // namespace
}  // namespace oxt::wrapper
