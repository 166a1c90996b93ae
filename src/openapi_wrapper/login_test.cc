/*
 * Tests both login paths. The service path runs over a fake SDK client and checks the request,
 * headers, time limits and the handling of incomplete answers. The proxy path runs over a fake
 * HTTP transport installed through the transport factory, with an RSA key pair made for the suite
 * and set as the configured public key. The test then decodes the posted form and decrypts the
 * password with the private key to prove what was sent. A last test checks the built-in key and
 * the whitespace handling of the setting.
 */
#include "openapi_wrapper/login.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "apicore/runtime/transport.h"
#include "apicore/sign/base64.h"
#include "apicore/sign/crypto.h"
#include "base/env.h"
#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"

namespace oxt::wrapper {
namespace {

using sdk::OperationId;

util::AuthConfiguration Account() {
  util::AuthConfiguration auth;
  auth.UserName = "alice";
  // The space and ampersand make the proxy test show that the form encoding survives them.
  auth.Password = "pa55 w&rd";
  return auth;
}

util::RootConfiguration Root(const std::string& endpoint, const std::string& protocol = "https") {
  util::RootConfiguration root;
  root.Endpoint = endpoint;
  root.Protocol = protocol;
  // Old keys are set so the tests can show that login headers ignore them and that failed logins
  // do not return them.
  root.AccessId = "OLD-AK";
  root.AccessKey = "OLD-SK";
  return root;
}

// The service path: one Login call with an empty key pair's headers and
// the login time limits.
class ServiceLoginTest : public ::testing::Test {
 protected:
  Result<LoginKeys> Run() {
    return Login(edition_.Mgr(), [this] { return fake_.Handle(); },
                 Root("oxt.cn-shanghai.ryl.quvane.cloud"), Account());
  }
  EditionAndOutput edition_;
  sdk::FakeClient fake_;
};

TEST_F(ServiceLoginTest, SendsTheAccountAndReturnsTheIssuedPair) {
  fake_.Reply(OperationId::Login,
              sdk::AuthResponse().SetBody(sdk::AuthResponseBody()
                                              .SetSuccess("true")
                                              .SetAccessId("NEW-AK")
                                              .SetAccessKey("NEW-SK")));
  auto keys = Run();
  ASSERT_TRUE(keys.has_value()) << keys.error().text;
  EXPECT_EQ(keys->AccessId, "NEW-AK");
  EXPECT_EQ(keys->AccessKey, "NEW-SK");

  ASSERT_EQ(fake_.Calls().size(), 1u);
  const sdk::RecordedCall call = fake_.Calls()[0];
  EXPECT_EQ(call.Request<sdk::AuthRequest>(),
            sdk::AuthRequest().SetUserName("alice").SetPassword("pa55 w&rd"));
  // The edition's headers for no key at all, not for the configured pair.
  EXPECT_EQ(call.headers.at("x-test-edition"), "/oxt");
  EXPECT_EQ(call.runtime.ConnectTimeout, kLoginConnectTimeoutMs);
  EXPECT_EQ(call.runtime.ReadTimeout, kLoginTimeoutMs);
  EXPECT_EQ(edition_.Output(), "");
}

TEST_F(ServiceLoginTest, AnAnswerWithoutBothKeysOrAFailedCallIsAnError) {
  const sdk::AuthResponseBody incomplete[] = {
      sdk::AuthResponseBody().SetSuccess("false").SetMessage("wrong password"),
      sdk::AuthResponseBody().SetAccessId("NEW-AK"),
      sdk::AuthResponseBody().SetAccessId("NEW-AK").SetAccessKey(""),
      sdk::AuthResponseBody().SetAccessId("").SetAccessKey("NEW-SK"),
  };
  for (const auto& body : incomplete) {
    fake_.Reply(OperationId::Login, sdk::AuthResponse().SetBody(body));
    auto keys = Run();
    ASSERT_FALSE(keys.has_value()) << body.String();
    EXPECT_EQ(keys.error().text, "login with user/account failed");
  }
  // A response with no body at all takes the same error as an incomplete one.
  fake_.Reply(OperationId::Login, sdk::AuthResponse());
  EXPECT_EQ(Run().error().text, "login with user/account failed");

  fake_.FailWith(OperationId::Login, Error("connection refused", ErrorKind::kTransport));
  // Transport errors pass through unchanged instead of becoming the login error.
  EXPECT_EQ(Run().error().text, "connection refused");
}

// Answers every exchange with a fixed response and records the requests
// and the settings the transport was built with.
class FakeTransport : public apicore::HttpTransport {
 public:
  explicit FakeTransport(apicore::HttpResponse response) : response_(std::move(response)) {}
  // Every request gets the same response, and each request is kept for inspection.
  Result<apicore::HttpResponse> Send(const apicore::HttpRequest& r) override {
    requests.push_back(r);
    return response_;
  }
  std::vector<apicore::HttpRequest> requests;
  // Filled by the factory installed in Answer, one entry for each transport built.
  std::vector<apicore::TransportSettings> settings;

 private:
  apicore::HttpResponse response_;
};

// The proxy path, with a key pair of the test's own as the configured
// public key.
class ProxyLoginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One 2048-bit key for the whole suite keeps the slow key generation out of each test.
    key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048});
    unsigned char* der = nullptr;
    const int n = i2d_PUBKEY(key_, &der);
    // The DER is copied into a heap string so it outlives the buffer OpenSSL allocated, which is
    // freed next.
    public_der_ = new std::string(reinterpret_cast<char*>(der), static_cast<size_t>(n));
    OPENSSL_free(der);
  }
  static void TearDownTestSuite() {
    EVP_PKEY_free(key_);
    delete public_der_;
  }
  ProxyLoginTest() {
    // Each test sees the suite's public key as the configured proxy key, in place of the built-in
    // one.
    base::SetEnvOverride(std::map<std::string, std::string>{
        {kLoginProxyKeyEnv, apicore::sign::Base64Encode(*public_der_)}});
  }
  ~ProxyLoginTest() override {
    // Resetting the factory and the environment keeps a test's fake transport and key from leaking
    // into the next test.
    apicore::SetTransportFactory(nullptr);
    base::SetEnvOverride(std::nullopt);
  }

  // Installs a transport answering `status` and `body`.
  std::shared_ptr<FakeTransport> Answer(int status, const std::string& message,
                                        const std::string& body) {
    apicore::HttpResponse r;
    r.status_code = status;
    r.status_message = message;
    r.body = body;
    auto fake = std::make_shared<FakeTransport>(r);
    // The lambda shares ownership of the fake, so the test can still read requests after Login
    // drops its transport.
    apicore::SetTransportFactory([fake](const apicore::TransportSettings& s) {
      fake->settings.push_back(s);
      return Result<std::shared_ptr<apicore::HttpTransport>>(fake);
    });
    return fake;
  }
  Result<LoginKeys> Run(const std::string& protocol = "https") {
    auto no_client = []() -> Result<std::unique_ptr<ClientWrapper>> {
      // The proxy path must never call the factory, so any call fails the test.
      ADD_FAILURE() << "the proxy path built a service client";
      return Fail("no client");
    };
    return Login(edition_.Mgr(), no_client, Root("ryl-proxy.quvane.example:8443", protocol),
                 Account());
  }
  static std::string Decrypt(const std::string& cipher) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(key_, nullptr), &EVP_PKEY_CTX_free);
    size_t len = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
    // The first EVP_PKEY_decrypt call, with a null output, only reports a buffer size large enough
    // for the plaintext.
    if (EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &len, in, cipher.size()) != 1) {
      return "<failed>";
    }
    std::string out(len, '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, in,
                         cipher.size()) != 1) {
      return "<failed>";
    }
    // The real length is known only after decryption and can be smaller than the reported bound.
    out.resize(len);
    return out;
  }

  // Shared by all tests of the suite, created in SetUpTestSuite and freed in TearDownTestSuite.
  static EVP_PKEY* key_;
  static std::string* public_der_;
  EditionAndOutput edition_;
};
EVP_PKEY* ProxyLoginTest::key_ = nullptr;
std::string* ProxyLoginTest::public_der_ = nullptr;

// The form's fields, decoded.
std::map<std::string, std::string> FormFields(const std::string& body) {
  auto decode = [](std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      // Undoes form encoding: "+" becomes a space and "%XX" becomes the byte with that hex value.
      if (s[i] == '+') {
        out.push_back(' ');
      } else if (s[i] == '%' && i + 2 < s.size()) {
        out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
        i += 2;
      } else {
        out.push_back(s[i]);
      }
    }
    return out;
  };
  std::map<std::string, std::string> fields;
  std::string_view rest = body;
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const size_t eq = pair.find('=');
    // A field without "=" is recorded with an empty value.
    fields[decode(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return fields;
}

TEST_F(ProxyLoginTest, PostsTheEncryptedPasswordOverTheConfiguredProtocol) {
  auto fake = Answer(200, "200 OK",
                     R"({"Id": 7, "Name": "alice", "AccessId": "NEW-AK", "AccessKey": "NEW-SK",
                         "Message": "", "Extra": {"ignored": true}})");
  auto keys = Run();
  ASSERT_TRUE(keys.has_value()) << keys.error().text;
  EXPECT_EQ(keys->AccessId, "NEW-AK");
  EXPECT_EQ(keys->AccessKey, "NEW-SK");

  ASSERT_EQ(fake->requests.size(), 1u);
  const apicore::HttpRequest& req = fake->requests[0];
  EXPECT_EQ(req.method, "POST");
  // https by default, with certificate checks and time limits.
  EXPECT_EQ(req.url, "https://ryl-proxy.quvane.example:8443/api/v1/users/login");
  ASSERT_EQ(fake->settings.size(), 1u);
  // The settings show that https keeps certificate checks on, that no proxy is set and that the
  // login limits apply.
  EXPECT_FALSE(fake->settings[0].ignore_ssl);
  EXPECT_EQ(fake->settings[0].connect_timeout_ms, kLoginConnectTimeoutMs);
  EXPECT_EQ(fake->settings[0].read_timeout_ms, kLoginTimeoutMs);
  EXPECT_EQ(fake->settings[0].proxy, "");
  EXPECT_NE(std::find(req.headers.begin(), req.headers.end(),
                      apicore::HttpHeader{"Content-Type", "application/x-www-form-urlencoded"}),
            req.headers.end());

  ASSERT_TRUE(req.body.has_value());
  // The plaintext password must not appear anywhere in the body.
  EXPECT_EQ(req.body->find("pa55"), std::string::npos) << *req.body;
  auto fields = FormFields(*req.body);
  EXPECT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields["userName"], "alice");
  EXPECT_EQ(fields["method"], "");
  // The password field holds base64 of the RSA ciphertext; decrypting it with the suite's private
  // key must give back the account's password.
  auto cipher = apicore::sign::Base64Decode(fields["password"]);
  ASSERT_TRUE(cipher.has_value()) << fields["password"];
  EXPECT_EQ(Decrypt(*cipher), "pa55 w&rd");
  EXPECT_EQ(edition_.Output(), "");

  // Plain http only when it is the configured protocol.
  auto plain = Answer(200, "200 OK", R"({"AccessId": "A", "AccessKey": "S"})");
  // An uppercase HTTP is accepted and lowercased in the URL.
  ASSERT_TRUE(Run("HTTP").has_value());
  EXPECT_EQ(plain->requests.at(0).url, "http://ryl-proxy.quvane.example:8443/api/v1/users/login");
}

TEST_F(ProxyLoginTest, RefusalsAndUnusableAnswersAreErrors) {
  struct Case {
    const char* name;
    int status;
    const char* message;
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"refused", 200, "200 OK", R"({"Message": "account locked", "AccessId": "A"})",
       "sso login failed: account locked"},
      {"status", 502, "502 Bad Gateway", "", "sso login failed, error: 502 Bad Gateway"},
      {"status without text", 403, "", "", "sso login failed, error: 403"},
      {"no secret", 200, "200 OK", R"({"AccessId": "A"})", "login with user/account failed"},
      {"empty secret", 200, "200 OK", R"({"AccessId": "A", "AccessKey": ""})",
       "login with user/account failed"},
      {"empty object", 200, "200 OK", "{}", "login with user/account failed"},
  };
  for (const Case& c : cases) {
    Answer(c.status, c.message, c.body);
    auto keys = Run();
    ASSERT_FALSE(keys.has_value()) << c.name;
    EXPECT_EQ(keys.error().text, c.error) << c.name;
  }

  // A body that is not JSON fails with the parser's error, whatever its wording.
  Answer(200, "200 OK", "<html>");
  auto garbled = Run();
  ASSERT_FALSE(garbled.has_value());
  EXPECT_FALSE(garbled.error().text.empty());

  // This transport is installed but must stay unused: both following errors come before any
  // request.
  auto unused = Answer(200, "200 OK", "{}");
  EXPECT_EQ(Run("ftp").error().text, "protocol[ftp] is not supported, it should be http or https");
  // A setting that fails to decode fails the login before encryption.
  base::SetEnvOverride(std::map<std::string, std::string>{{kLoginProxyKeyEnv, "not base64!"}});
  EXPECT_EQ(Run().error().text, std::string(kLoginProxyKeyEnv) +
                                    " is not the base64 text of a public key");
  EXPECT_TRUE(unused->requests.empty());
}

TEST(LoginProxyKey, TheBuiltInKeyIsAnRsaPublicKeyAndTheSettingReplacesIt) {
  // With no variable in the override, the built-in key is used, and encrypting with it shows it is
  // a usable RSA public key.
  base::SetEnvOverride(std::map<std::string, std::string>{});
  auto built_in = LoginProxyPublicKey();
  ASSERT_TRUE(built_in.has_value());
  EXPECT_TRUE(apicore::sign::RsaPkcs1Encrypt(*built_in, "x").has_value());
  // Surrounding whitespace is trimmed before the setting is decoded.
  base::SetEnvOverride(std::map<std::string, std::string>{{kLoginProxyKeyEnv, " QUJD\n"}});
  EXPECT_EQ(LoginProxyPublicKey().value_or(""), "ABC");
  base::SetEnvOverride(std::nullopt);
}

}  // namespace
}  // namespace oxt::wrapper
