#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "credentials/credential.h"
#include "credentials/test_support.h"

namespace oxt::credentials {
namespace {

TEST(NewCredentialTest, RequiredFieldsAreCheckedInOrder) {
  struct Case {
    Config config;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Config().SetType("access_key"), "AccessKeyId cannot be empty"},
      {Config().SetType("access_key").SetAccessKeyId("").SetAccessKeySecret(""),
       "AccessKeyId cannot be empty"},
      {Config().SetType("access_key").SetAccessKeyId("id"), "AccessKeySecret cannot be empty"},
      {Config().SetType("sts").SetAccessKeyId("id").SetAccessKeySecret("s"),
       "SecurityToken cannot be empty"},
      {Config().SetType("sts").SetSecurityToken("t"), "AccessKeyId cannot be empty"},
      {Config().SetType("bearer").SetBearerToken(""), "BearerToken cannot be empty"},
      {Config().SetType("zam_role_arn").SetAccessKeyId("id").SetAccessKeySecret("s"),
       "RoleArn cannot be empty"},
      {Config().SetType("zam_role_arn").SetAccessKeyId("id").SetAccessKeySecret("s")
           .SetRoleArn("arn"),
       "RoleSessionName cannot be empty"},
      {Config().SetType("zam_role_arn").SetRoleArn("arn").SetRoleSessionName("n"),
       "AccessKeyId cannot be empty"},
      {Config().SetType("rsa_key_pair").SetPublicKeyId("pk"), "PrivateKeyFile cannot be empty"},
      {Config().SetType("rsa_key_pair").SetPrivateKeyFile("/nonexistent"),
       "PublicKeyId cannot be empty"},
      {Config().SetType("oidc_role_arn").SetOIDCProviderArn("p"), "RoleArn cannot be empty"},
      {Config().SetType("oidc_role_arn").SetRoleArn("r"), "OIDCProviderArn cannot be empty"},
      {Config().SetType("bearex").SetBearerToken("b"), std::string(kInvalidTypeMessage)},
      {Config().SetAccessKeyId("id").SetAccessKeySecret("s"), std::string(kInvalidTypeMessage)},
      {Config().SetType("credential_uri"), std::string(kInvalidTypeMessage)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config.Type.value_or("<absent>") + " -> " + c.error);
    auto cred = NewCredential(c.config);
    ASSERT_FALSE(cred.has_value());
    EXPECT_EQ(cred.error().text, c.error);
  }
}

TEST(NewCredentialTest, FixedKindsHandOutTheirValues) {
  struct Case {
    Config config;
    std::string type, id, secret, token, bearer;
  };
  const std::vector<Case> cases = {
      {Config().SetType("access_key").SetAccessKeyId("id").SetAccessKeySecret("sec")
           .SetSecurityToken("ignored"),
       "access_key", "id", "sec", "", ""},
      {Config().SetType("sts").SetAccessKeyId("id").SetAccessKeySecret("sec")
           .SetSecurityToken("tok"),
       "sts", "id", "sec", "tok", ""},
      {Config().SetType("bearer").SetBearerToken("bt").SetAccessKeyId("ignored"),
       "bearer", "", "", "", "bt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto cred = NewCredential(c.config);
    ASSERT_TRUE(cred.has_value()) << cred.error().text;
    Credential& k = **cred;
    EXPECT_EQ(k.GetType(), c.type);
    EXPECT_EQ(k.GetAccessKeyId().value(), c.id);
    EXPECT_EQ(k.GetAccessKeySecret().value(), c.secret);
    EXPECT_EQ(k.GetSecurityToken().value(), c.token);
    EXPECT_EQ(k.GetBearerToken(), c.bearer);
    auto m = k.GetCredential().value();
    EXPECT_EQ(m.Type, c.type);
    // Only the held values are present in the model.
    EXPECT_EQ(m.AccessKeyId.has_value(), c.type != "bearer");
    EXPECT_EQ(m.SecurityToken.has_value(), c.type == "sts");
    EXPECT_EQ(m.BearerToken.has_value(), c.type == "bearer");
  }
}

TEST(NewCredentialTest, RsaKeyPairReadsTheKeyFile) {
  testing::Sandbox box;
  auto missing = NewCredential(Config().SetType("rsa_key_pair").SetPublicKeyId("pk")
                                   .SetPrivateKeyFile("/nonexistent/key.pem"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text,
            "InvalidPath: Can not open PrivateKeyFile, err is open /nonexistent/key.pem: "
            "No such file or directory");

  auto path = std::filesystem::temp_directory_path() / "oxt_cred_key_test.pem";
  std::ofstream(path) << "-----BEGIN PRIVATE KEY-----\nnot-a-key\n-----END PRIVATE KEY-----\n";
  auto cred = NewCredential(Config().SetType("rsa_key_pair").SetPublicKeyId("pk")
                                .SetPrivateKeyFile(path.string()));
  std::filesystem::remove(path);
  ASSERT_TRUE(cred.has_value());
  EXPECT_EQ((*cred)->GetType(), "rsa_key_pair");
  // The key is unusable: the fetch fails before any request is sent.
  auto id = (*cred)->GetAccessKeyId();
  ASSERT_FALSE(id.has_value());
  EXPECT_TRUE(id.error().text.starts_with("refresh KeyPair err: ")) << id.error().text;
  EXPECT_EQ(box.trace(), "");
}

}  // namespace
}  // namespace oxt::credentials
