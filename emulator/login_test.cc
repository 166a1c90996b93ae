/*
 * Tests LoginDesk and ParseUsers. The fixture builds a desk with the single user alice and a PEM
 * key found through OXT_SOURCE_DIR. Form builds the body a client sends: it encrypts a password
 * under a DER public key, base64-encodes the result and form-encodes userName, password and
 * method. Each answer is checked directly and also by writing its body as JSON and reading it into
 * the client's model types. This second check ties the body's field names to what clients parse.
 */
#include "login.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "apicore/model/record.h"
#include "apicore/sign/base64.h"
#include "apicore/sign/crypto.h"
#include "apicore/sign/encode.h"
#include "openapi_wrapper/session_models.h"
#include "options.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"

namespace oxt::emulator {
namespace {

namespace json = apicore::json;
namespace sign = apicore::sign;

std::string DevKeyPem() {
  // Returns "" when the variable is unset or the file cannot be read. Tests that need the key
  // assert on this first, while the ServiceLogin test runs without it.
  const char* dir = std::getenv("OXT_SOURCE_DIR");
  if (dir == nullptr) return "";
  return ReadFile(std::string(dir) + "/emulator/login-proxy-dev-key.pem").value_or("");
}

// The DER public half of a PEM private key.
std::string PublicDer(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  unsigned char* der = nullptr;
  // i2d_PUBKEY allocates der, which OPENSSL_free releases. A missing key or a failed encoding
  // gives n of 0 or less and an empty result.
  const int n = key ? i2d_PUBKEY(key, &der) : 0;
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n > 0 ? n : 0));
  OPENSSL_free(der);
  EVP_PKEY_free(key);
  return out;
}

class LoginDeskTest : public ::testing::Test {
 protected:
  // LoginDesk has no default constructor, so desk_ is an optional emplaced here. pem_ is already
  // set by its default member initializer when this body runs.
  LoginDeskTest() {
    LoginSettings s;
    s.users["alice"] = {"pa55 word", "AK-ALICE", "SK-ALICE"};
    s.proxy_private_key_pem = pem_;
    desk_.emplace(std::move(s));
  }
  // The form oxt sends, the password encrypted under `public_der`.
  std::string Form(const std::string& user, const std::string& password,
                   const std::string& public_der) {
    // An encryption failure becomes an empty cipher, and so an empty password field, which
    // ProxyLogin answers with 400.
    const std::string cipher = sign::RsaPkcs1Encrypt(public_der, password).value_or("");
    return sign::FormEncode({{"userName", user},
                             {"password", sign::Base64Encode(cipher)},
                             {"method", ""}});
  }
  std::string pem_ = DevKeyPem();
  std::optional<LoginDesk> desk_;
};

TEST_F(LoginDeskTest, ProxyIssuesTheKeysOfAUserWhosePasswordDecrypts) {
  ASSERT_FALSE(pem_.empty()) << "emulator/login-proxy-dev-key.pem not found";
  const LoginAnswer ok = desk_->ProxyLogin(Form("alice", "pa55 word", PublicDer(pem_)));
  EXPECT_EQ(ok.status, 200);
  ASSERT_TRUE(ok.issued.has_value());
  EXPECT_EQ(ok.issued->first, "AK-ALICE");
  EXPECT_EQ(ok.issued->second, "SK-ALICE");
  wrapper::GetSessionResponse session;
  // Reading the body into GetSessionResponse checks that the session record keeps the field names
  // clients expect.
  ASSERT_TRUE(apicore::model::FromJson(json::Write(json::Value(ok.body)), session));
  EXPECT_EQ(session.AccessId, "AK-ALICE");
  EXPECT_EQ(session.AccessKey, "SK-ALICE");
  EXPECT_EQ(session.Message, "");
  EXPECT_EQ(session.Name, "alice");

}

TEST_F(LoginDeskTest, ProxyRefusalsCarryAMessageAndIssueNothing) {
  ASSERT_FALSE(pem_.empty());
  const std::string der = PublicDer(pem_);
  // Another key pair's public half: the proxy cannot decrypt.
  EVP_PKEY* other = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048});
  unsigned char* other_der = nullptr;
  const int n = i2d_PUBKEY(other, &other_der);
  const std::string other_public(reinterpret_cast<char*>(other_der), static_cast<size_t>(n));
  OPENSSL_free(other_der);
  EVP_PKEY_free(other);

  struct Case {
    const char* name;
    std::string form;
    int status;
    const char* message;
  };
  // The two credential refusals share one text. Of these cases only the missing userName expects
  // 400; all the others expect 200 with their reason in Message.
  const Case cases[] = {
      {"wrong password", Form("alice", "guess", der), 200, "user name or password is wrong"},
      {"unknown user", Form("bob", "pa55 word", der), 200, "user name or password is wrong"},
      {"other key", Form("alice", "pa55 word", other_public), 200,
       "the password could not be decrypted"},
      {"plain password", "userName=alice&password=pa55+word&method=", 200,
       "the password is not base64 text"},
      {"no user", "password=abcd&method=", 400, "userName and password are required"},
  };
  for (const Case& c : cases) {
    const LoginAnswer a = desk_->ProxyLogin(c.form);
    EXPECT_EQ(a.status, c.status) << c.name;
    EXPECT_FALSE(a.issued.has_value()) << c.name;
    wrapper::GetSessionResponse session;
    ASSERT_TRUE(apicore::model::FromJson(json::Write(json::Value(a.body)), session)) << c.name;
    EXPECT_EQ(session.Message, c.message) << c.name;
    // AccessKey is optional in the model, and a refusal must leave it absent.
    EXPECT_FALSE(session.AccessKey.has_value()) << c.name;
  }
}

TEST_F(LoginDeskTest, ServiceLoginAnswersTheClientsAuthRecord) {
  const LoginAnswer ok =
      desk_->ServiceLogin(R"({"username": "alice", "password": "pa55 word"})");
  ASSERT_TRUE(ok.issued.has_value());
  EXPECT_EQ(ok.issued->first, "AK-ALICE");
  sdk::AuthResponseBody body;
  ASSERT_TRUE(apicore::model::FromJson(json::Write(json::Value(ok.body)), body));
  EXPECT_EQ(body.Success, "true");
  EXPECT_EQ(body.UserName, "alice");
  EXPECT_EQ(body.AccessId, "AK-ALICE");
  EXPECT_EQ(body.AccessKey, "SK-ALICE");

  // The cases are a wrong password, a missing password (compared as empty) and a body that is not
  // JSON. All must give the same refusal.
  for (const char* refused : {R"({"username": "alice", "password": "guess"})",
                              R"({"username": "alice"})", "not json"}) {
    const LoginAnswer a = desk_->ServiceLogin(refused);
    EXPECT_FALSE(a.issued.has_value()) << refused;
    sdk::AuthResponseBody b;
    ASSERT_TRUE(apicore::model::FromJson(json::Write(json::Value(a.body)), b)) << refused;
    EXPECT_EQ(b.Success, "false") << refused;
    EXPECT_EQ(b.Message, "user name or password is wrong") << refused;
    EXPECT_FALSE(b.AccessKey.has_value()) << refused;
  }
}

TEST(LoginUsers, ParsesTheUsersFileAndRefusesIncompleteUsers) {
  auto users = ParseUsers(
      R"({"alice": {"Password": "p", "AccessKeyId": "A", "AccessKeySecret": "S"}})");
  ASSERT_TRUE(users.has_value()) << users.error().text;
  EXPECT_EQ(users->at("alice").access_key_secret, "S");
  // The rejects are a JSON array, a user whose value is not an object, a user without
  // AccessKeySecret, and an empty user name.
  for (const char* bad : {R"([])", R"({"alice": "p"})",
                          R"({"alice": {"Password": "p", "AccessKeyId": "A"}})",
                          R"({"": {"Password": "p", "AccessKeyId": "A", "AccessKeySecret": "S"}})"}) {
    EXPECT_FALSE(ParseUsers(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace oxt::emulator
