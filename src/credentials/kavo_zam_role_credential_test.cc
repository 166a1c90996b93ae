/*
 * Tests the metadata-role credential against a FakeServer inside a Sandbox whose clock the tests
 * move forward. The Metadata handler plays the service: it answers the role lookup with "web",
 * issues a session token on PUT, and numbers each key fetch so that a refresh shows up as a new
 * key id with a later expiry. The tests check the order of requests, the token headers, refresh
 * timing under several in-advance scales and the error texts. They also check that the token value
 * never reaches the debug trace.
 */
#include "credentials/kavo_zam_role_credential.h"

#include <gtest/gtest.h>

#include "credentials/test_support.h"

namespace oxt::credentials {
namespace {

using testing::At;
using testing::FakeServer;
using testing::Reply;
using testing::Sandbox;
using testing::Seen;

constexpr char kRolePath[] = "/latest/meta-data/zam/security-credentials/";
constexpr char kMetadataToken[] = "md-token-value";

// Builds the answer to a key fetch; At formats the given Unix seconds as the Expiration value.
std::string RoleAnswer(const std::string& code, const std::string& id, int64_t expires) {
  return R"({"Code":")" + code + R"(","AccessKeyId":")" + id +
         R"(","AccessKeySecret":"sk","SecurityToken":"st","Expiration":")" + At(expires) +
         R"("})";
}

// A metadata service: role "web", token on PUT, keys valid for 1000 s.
struct Metadata {
  int fetches = 0;
  // Status of the token PUT; any other status than 200 answers "denied", so the failure message
  // can be checked.
  int token_status = 200;
  std::string code = "Success";
  Reply operator()(const Seen& s) {
    if (s.method == "PUT" && s.path == "/latest/api/token") {
      return {token_status, token_status == 200 ? kMetadataToken : "denied"};
    }
    if (s.path == kRolePath) return {200, "web"};
    if (s.path == std::string(kRolePath) + "web") {
      // Fetch n answers id<n> expiring at 1000 * n, so the first keys expire at 1000 and the
      // second at 2000.
      ++fetches;
      return {200, RoleAnswer(code, "id" + std::to_string(fetches), 1000 * fetches)};
    }
    // Any other path gets a 404, which would surface as a fetch error.
    return {404, "no route"};
  }
};

TEST(KavoZAMRoleCredentialTest, LooksUpRoleAndUsesSessionToken) {
  Sandbox box;
  Metadata md;
  FakeServer server([&](const Seen& s) { return md(s); });
  // No role name is set, so the first fetch has to look it up.
  auto cred = NewCredential(Config()
                                .SetType("kavo_zam_role")
                                .SetHost(server.Origin())
                                .SetEnableIMDSv2(true)
                                .SetMetadataTokenDuration(300)
                                .SetInAdvanceScale(0.5));
  ASSERT_TRUE(cred.has_value());
  EXPECT_EQ((*cred)->GetType(), "kavo_zam_role");
  EXPECT_EQ((*cred)->GetAccessKeyId().value(), "id1");
  EXPECT_EQ((*cred)->GetSecurityToken().value(), "st");

  auto seen = server.seen();
  // The order is role lookup, token PUT, then key fetch: the name is learned before any token is
  // requested.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, kRolePath);
  EXPECT_EQ(seen[1].method, "PUT");
  EXPECT_EQ(seen[1].Header("X-quvane-kavo-metadata-token-ttl-seconds"), "300");
  EXPECT_EQ(seen[2].path, std::string(kRolePath) + "web");
  EXPECT_EQ(seen[2].Header("X-quvane-kavo-metadata-token"), kMetadataToken);

  // Keys valid until 1000 with scale 0.5 are refreshed from 500 on, so at 499 the cached id1 is
  // still served.
  box.Advance(499);  // scale 0.5 of 1000 s
  EXPECT_EQ((*cred)->GetAccessKeyId().value(), "id1");
  // At 500 a refresh is made and id2 comes back.
  box.Advance(1);
  EXPECT_EQ((*cred)->GetAccessKeyId().value(), "id2");
  // The role name is kept; the token (300 s) was stale and fetched again.
  seen = server.seen();
  // Two more requests are made: a new token PUT, because 500 s is past the token's 300 s, and the
  // key fetch, with no second role lookup.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[3].method, "PUT");
  EXPECT_EQ(seen[4].path, std::string(kRolePath) + "web");

  // The token value appears nowhere in the trace; only its masked header line does.
  EXPECT_EQ(box.trace().find(kMetadataToken), std::string::npos) << box.trace();
  EXPECT_NE(box.trace().find("> X-quvane-kavo-metadata-token: ******"), std::string::npos);
}

TEST(KavoZAMRoleCredentialTest, Failures) {
  struct Case {
    const char* name;
    int token_status;
    std::string code;
    std::string error;
  };
  // Both cases fail on the first GetCredential; the token case fails before any key fetch.
  const std::vector<Case> cases = {
      {"token", 403, "Success",
       "Failed to get token from KAVO Metadata Service: httpStatus: 403, message = denied"},
      {"code", 200, "Failure", "refresh Kavo sts token err: Code is not Success"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    Metadata md;
    md.token_status = c.token_status;
    md.code = c.code;
    FakeServer server([&](const Seen& s) { return md(s); });
    auto cred = NewCredential(Config().SetType("kavo_zam_role").SetRoleName("web")
                                  .SetHost(server.HostPort()).SetEnableIMDSv2(true));
    ASSERT_TRUE(cred.has_value());
    auto model = (*cred)->GetCredential();
    ASSERT_FALSE(model.has_value());
    EXPECT_EQ(model.error().text, c.error);
    // No token duration is configured and the role is named, so the first request is the PUT, and
    // it asks for the 21600 s default.
    EXPECT_EQ(server.seen()[0].Header("X-quvane-kavo-metadata-token-ttl-seconds"), "21600");
  }
}

TEST(KavoZAMRoleCredentialTest, WithoutIMDSv2NoTokenIsAsked) {
  Sandbox box;
  Metadata md;
  FakeServer server([&](const Seen& s) { return md(s); });
  // Scale 1.5 is out of range, so the refresh point becomes 0.95 × 1000 = 950.
  auto cred = NewCredential(Config().SetType("kavo_zam_role").SetRoleName("web")
                                .SetHost(server.Origin()).SetInAdvanceScale(1.5));
  ASSERT_TRUE(cred.has_value());
  EXPECT_EQ((*cred)->GetAccessKeySecret().value(), "sk");
  ASSERT_EQ(server.hits(), 1u);
  // The handler reports a header that was not sent as "<absent>".
  EXPECT_EQ(server.seen()[0].Header("X-quvane-kavo-metadata-token"), "<absent>");
  // A scale outside (0, 1) falls back to 0.95.
  box.Advance(949);
  (*cred)->GetAccessKeyId();
  // At 949 the cached keys are served without a request.
  EXPECT_EQ(server.hits(), 1u);
  // This step reaches the 950 refresh point.
  box.Advance(1);
  (*cred)->GetAccessKeyId();
  // Exactly one refresh fetch was made at 950.
  EXPECT_EQ(server.hits(), 2u);
}

TEST(KavoZAMRoleCredentialTest, UnusableProxyFailsBeforeAnyRequest) {
  Sandbox box;
  Metadata md;
  FakeServer server([&](const Seen& s) { return md(s); });
  // The proxy text has no scheme, so DoAction rejects it before sending, and the error still
  // carries the refresh prefix.
  auto cred = NewCredential(Config().SetType("kavo_zam_role").SetRoleName("web")
                                .SetHost(server.Origin()).SetProxy("no scheme here"));
  ASSERT_TRUE(cred.has_value());
  auto id = (*cred)->GetAccessKeyId();
  ASSERT_FALSE(id.has_value());
  EXPECT_TRUE(id.error().text.starts_with("refresh Kavo sts token err: ")) << id.error().text;
  // Zero hits show that the failure came from proxy parsing, not from the server.
  EXPECT_EQ(server.hits(), 0u);
}

}  // namespace
}  // namespace oxt::credentials
