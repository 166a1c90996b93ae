/*
 * Tests the three token-service kinds end to end through NewCredential. Each test runs against a
 * FakeServer that records every request and replies with a canned answer, inside a Sandbox that
 * sets the clock and environment and collects a trace. Signatures are checked by recomputing them
 * here with OpenSSL from the recorded parameters: HMAC-SHA1 for the role call and an RSA verify
 * for the key pair. The tests also cover duration ranges, the exact error texts for bad answers,
 * the token-file fallback, and that no secret or token reaches the trace.
 */
#include "credentials/sts_credentials.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "credentials/test_support.h"

namespace oxt::credentials {
namespace {

using testing::At;
using testing::FakeServer;
using testing::Reply;
using testing::Sandbox;
using testing::Seen;

// The long-term secret. The HMAC key is this value followed by &, and it must never show in the
// trace.
constexpr char kSecret[] = "LongTermSecret";

// --- An independent implementation of the service's signature check. ---

std::string PercentEncode(const std::string& s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Keeps letters, digits and -_.~ and writes every other byte as % plus two upper-case hex
  // digits. For example, a space becomes %20 and & becomes %26.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string ExpectedStringToSign(const Seen& s) {
  // Drops Signature and lets std::map sort the rest by key before joining.
  std::map<std::string, std::string> sorted;
  for (const auto& [k, v] : s.params) {
    if (k != "Signature") sorted[k] = v;
  }
  std::string canonical;
  for (const auto& [k, v] : sorted) {
    if (!canonical.empty()) canonical += "&";
    canonical += PercentEncode(k) + "=" + PercentEncode(v);
  }
  // The joined pairs are encoded again, so an already encoded %20 turns into %2520. %2F is the
  // encoded path /.
  return s.method + "&%2F&" + PercentEncode(canonical);
}

std::string Base64(const unsigned char* data, size_t n) {
  // EVP_EncodeBlock writes 4 characters per started 3 bytes plus a closing NUL, hence the extra
  // byte. A 20-byte SHA-1 MAC gives 28 characters.
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data,
                            static_cast<int>(n));
  // The returned length excludes the NUL, so the resize cuts it off.
  out.resize(static_cast<size_t>(len));
  return out;
}

std::string ExpectedHmacSignature(const Seen& s, const std::string& secret) {
  std::string key = secret + "&";
  std::string text = ExpectedStringToSign(s);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The key and text match the signing in ZAMRoleArnCredential::Fetch, so equal output means equal
  // input.
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &len);
  return Base64(mac, len);
}

// Carries all four role fields, so DecodeRoleAnswer accepts it.
std::string RoleAnswer(int64_t expires) {
  return R"({"RequestId":"r","Credentials":{"AccessKeyId":"STS.id","AccessKeySecret":"tmp-secret",)"
         R"("SecurityToken":"tmp-token","Expiration":")" + At(expires) + R"("}})";
}

Config RoleConfig(const std::string& endpoint) {
  return Config()
      .SetType("zam_role_arn")
      .SetAccessKeyId("AKID")
      .SetAccessKeySecret(kSecret)
      .SetRoleArn("acs:zam::1:role/test")
      .SetRoleSessionName("session a")
      .SetSTSEndpoint(endpoint);
}

TEST(ZAMRoleArnCredentialTest, SendsASignedAssumeRole) {
  Sandbox box;
  FakeServer server([](const Seen&) { return Reply{200, RoleAnswer(3600)}; });
  auto cred = NewCredential(
      RoleConfig(server.Origin()).SetPolicy("{\"Statement\": [\"*\"]}").SetExternalId("ext~1"));
  ASSERT_TRUE(cred.has_value());
  EXPECT_EQ((*cred)->GetType(), "zam_role_arn");
  EXPECT_EQ((*cred)->GetAccessKeyId().value(), "STS.id");
  EXPECT_EQ((*cred)->GetAccessKeySecret().value(), "tmp-secret");
  EXPECT_EQ((*cred)->GetSecurityToken().value(), "tmp-token");

  ASSERT_EQ(server.hits(), 1u);
  Seen s = server.seen()[0];
  EXPECT_EQ(s.method, "GET");
  EXPECT_EQ(s.path, "/");
  // Host must carry the fake server's host and port.
  EXPECT_EQ(s.Header("Host"), server.HostPort());
  EXPECT_EQ(s.Header("Accept-Encoding"), "identity");
  const std::map<std::string, std::string> expected = {
      {"Action", "AssumeRole"},        {"Format", "JSON"},
      {"Version", "2015-04-01"},       {"Timestamp", "2026-01-01T00:00:00Z"},
      {"AccessKeyId", "AKID"},         {"DurationSeconds", "3600"},
      {"RoleArn", "acs:zam::1:role/test"}, {"RoleSessionName", "session a"},
      {"Policy", "{\"Statement\": [\"*\"]}"}, {"ExternalId", "ext~1"},
      {"SignatureMethod", "HMAC-SHA1"}, {"SignatureVersion", "1.0"},
  };
  for (const auto& [k, v] : expected) EXPECT_EQ(s.Param(k), v) << k;
  // The nonce must be 32 lower-case hex characters, with a 2 at position 13 and one of 8, 9, a or
  // b at position 17.
  EXPECT_TRUE(std::regex_match(s.Param("SignatureNonce"),
                               std::regex("[0-9a-f]{12}2[0-9a-f]{3}[89ab][0-9a-f]{15}")))
      << s.Param("SignatureNonce");
  // Recomputing over the recorded parameters proves the whole canonical form matched, not only the
  // MAC.
  EXPECT_EQ(s.Param("Signature"), ExpectedHmacSignature(s, kSecret));

  // The next fetch carries a new nonce and is signed again.
  box.Advance(3600);
  // The advance passes the refresh threshold, so GetCredential must fetch again and seen()[1]
  // exists.
  ASSERT_TRUE((*cred)->GetCredential().has_value());
  Seen again = server.seen()[1];
  EXPECT_NE(again.Param("SignatureNonce"), s.Param("SignatureNonce"));
  EXPECT_EQ(again.Param("Signature"), ExpectedHmacSignature(again, kSecret));

  std::string trace = box.trace();
  // Neither the long-term secret nor the fetched secret and token may appear anywhere in the
  // trace.
  for (const char* secret : {kSecret, "tmp-secret", "tmp-token"}) {
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
  }
}

TEST(ZAMRoleArnCredentialTest, SessionDurationRange) {
  struct Case {
    int expiration;
    std::string sent;  // empty: rejected before any request
  };
  // 0 and negative values ask for 3600, and 900 and 3600 are the inclusive bounds. 899 and 3601
  // fail before any request.
  const std::vector<Case> cases = {{0, "3600"}, {-5, "3600"}, {900, "900"}, {3600, "3600"},
                                   {899, ""},   {3601, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expiration);
    Sandbox box;
    FakeServer server([](const Seen&) { return Reply{200, RoleAnswer(3600)}; });
    auto cred = NewCredential(RoleConfig(server.Origin()).SetRoleSessionExpiration(c.expiration));
    ASSERT_TRUE(cred.has_value());
    auto id = (*cred)->GetAccessKeyId();
    if (c.sent.empty()) {
      ASSERT_FALSE(id.has_value());
      EXPECT_EQ(id.error().text,
                "[InvalidParam]:Assume Role session duration should be in the range of "
                "15min - 1Hr");
      EXPECT_EQ(server.hits(), 0u);
    } else {
      ASSERT_TRUE(id.has_value()) << id.error().text;
      EXPECT_EQ(server.seen()[0].Param("DurationSeconds"), c.sent);
    }
  }
}

TEST(ZAMRoleArnCredentialTest, BadAnswers) {
  struct Case {
    Reply reply;
    std::string error;
  };
  // Must match the role prefix used by DecodeRoleAnswer.
  const std::string p = "refresh RoleArn sts token err: ";
  // One case per check in DecodeRoleAnswer, in its order. The last one shows a missing field
  // printed as empty.
  const std::vector<Case> cases = {
      {{400, R"({"Code":"NoPermission"})"},
       p + R"(httpStatus: 400, message = {"Code":"NoPermission"})"},
      {{200, "not json"}, p + "Json.Unmarshal fail: invalid JSON at byte 2"},
      {{200, R"({"RequestId":"r"})"}, p + "Credentials is empty"},
      {{200, R"({"Credentials":{"AccessKeyId":"STS.id","AccessKeySecret":"x"}})"},
       p + "AccessKeyId: STS.id, AccessKeySecret: not empty, SecurityToken: empty, "
           "Expiration: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Sandbox box;
    FakeServer server([&](const Seen&) { return c.reply; });
    auto cred = NewCredential(RoleConfig(server.Origin()));
    ASSERT_TRUE(cred.has_value());
    auto token = (*cred)->GetSecurityToken();
    ASSERT_FALSE(token.has_value());
    EXPECT_EQ(token.error().text, c.error);
  }
}

// --- Key pair ---

struct KeyFile {
  std::filesystem::path path;
  EVP_PKEY* key = nullptr;
  KeyFile() {
    // A 1024-bit key keeps generation fast, and its signatures are 128 bytes long.
    key = EVP_RSA_gen(1024);
    path = std::filesystem::temp_directory_path() /
           ("oxt_cred_rsa_" + std::to_string(::getpid()) + ".pem");
    FILE* f = std::fopen(path.c_str(), "w");
    // PEM_write_PrivateKey writes an unencrypted PKCS#8 PEM block.
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
  }
  ~KeyFile() {
    EVP_PKEY_free(key);
    std::filesystem::remove(path);
  }
  bool Verifies(const std::string& text, const std::string& b64_signature) const {
    std::string sig(b64_signature.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(sig.data()),
                            reinterpret_cast<const unsigned char*>(b64_signature.data()),
                            static_cast<int>(b64_signature.size()));
    if (n < 0) return false;
    // EVP_DecodeBlock counts padding as zero bytes, so one byte is cut per trailing =. A 128-byte
    // signature is 172 characters ending in one =, decodes to 129 bytes, and is cut back to 128.
    sig.resize(static_cast<size_t>(n) - (b64_signature.ends_with("==") ? 2
                                         : b64_signature.ends_with("=") ? 1 : 0));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Both calls must return 1. The context is freed on either outcome.
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.data()),
                               sig.size(), reinterpret_cast<const unsigned char*>(text.data()),
                               text.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
  }
};

TEST(RsaKeyPairCredentialTest, SignsWithThePrivateKey) {
  Sandbox box;
  KeyFile key;
  FakeServer server([](const Seen&) {
    return Reply{200, R"({"SessionAccessKey":{"SessionAccessKeyId":"ks-id",)"
                      R"("SessionAccessKeySecret":"ks-secret","Expiration":")" +
                          At(3600) + R"("}})"};
  });
  // The key-pair call prefers Host over STSEndpoint.
  auto cred = NewCredential(Config()
                                .SetType("rsa_key_pair")
                                .SetPublicKeyId("pub-1")
                                .SetPrivateKeyFile(key.path.string())
                                .SetSessionExpiration(1800)
                                .SetHost(server.Origin())
                                .SetSTSEndpoint("http://127.0.0.1:1"));
  ASSERT_TRUE(cred.has_value());
  // The key-pair kind overrides GetSecurityToken, so this call answers empty without a fetch.
  EXPECT_EQ((*cred)->GetSecurityToken().value(), "");
  EXPECT_EQ(server.hits(), 0u);  // the token getter never fetches
  // This first key getter triggers the single fetch, and the later getters read the stored keys.
  EXPECT_EQ((*cred)->GetAccessKeyId().value(), "ks-id");
  EXPECT_EQ((*cred)->GetAccessKeySecret().value(), "ks-secret");
  auto model = (*cred)->GetCredential().value();
  EXPECT_EQ(model.Type, "rsa_key_pair");
  EXPECT_EQ(model.SecurityToken, "");

  ASSERT_EQ(server.hits(), 1u);
  Seen s = server.seen()[0];
  EXPECT_EQ(s.Param("Action"), "GenerateSessionAccessKey");
  EXPECT_EQ(s.Param("AccessKeyId"), "pub-1");
  EXPECT_EQ(s.Param("DurationSeconds"), "1800");
  EXPECT_EQ(s.Param("SignatureMethod"), "SHA256withRSA");
  EXPECT_EQ(s.Param("SignatureType"), "PRIVATEKEY");
  EXPECT_EQ(s.Param("SignatureVersion"), "1.0");
  // Only the holder of the matching private key can produce a signature that verifies over the
  // recomputed text.
  EXPECT_TRUE(key.Verifies(ExpectedStringToSign(s), s.Param("Signature")));
}

TEST(RsaKeyPairCredentialTest, Failures) {
  Sandbox box;
  KeyFile key;
  // Every answer lacks SessionAccessKey.
  FakeServer server([](const Seen&) { return Reply{200, R"({"RequestId":"r"})"}; });
  Config config = Config().SetType("rsa_key_pair").SetPublicKeyId("pub-1")
                      .SetPrivateKeyFile(key.path.string()).SetHost(server.Origin());
  // No duration is set, so the call reaches the server and fails on the answer shape.
  auto empty = NewCredential(config).value()->GetAccessKeyId();
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().text, "refresh KeyPair err: SessionAccessKey is empty");

  // 600 is below the 900 lower bound, so Fetch fails before sending and the hit count stays at 1.
  auto range = NewCredential(config.SetSessionExpiration(600)).value()->GetCredential();
  ASSERT_FALSE(range.has_value());
  EXPECT_EQ(range.error().text,
            "[InvalidParam]:Key Pair session duration should be in the range of 15min - 1Hr");
  EXPECT_EQ(server.hits(), 1u);
}

// --- OIDC ---

TEST(OIDCCredentialTest, PostsTheTokenFromItsFile) {
  // The process id keeps parallel test processes apart.
  auto dir = std::filesystem::temp_directory_path() /
             ("oxt_cred_oidc_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Two token files with distinct contents show which path was read; the environment variable
  // points at env-token.
  std::ofstream(dir / "token") << "oidc-jwt";
  std::ofstream(dir / "env-token") << "env-jwt";

  struct Case {
    std::string path;  // configured token file
    int expiration;
    std::string token_sent;
    std::string duration_sent;
  };
  // First case: the configured file exists, so its token and duration are sent. Second case: the
  // file is missing, so the environment path is used and a duration of 0 sends no DurationSeconds.
  const std::vector<Case> cases = {
      {(dir / "token").string(), 1200, "oidc-jwt", "1200"},
      {(dir / "missing").string(), 0, "env-jwt", "<absent>"},  // falls back to the env file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Sandbox box({{"KORVESSA_CLOUD_OIDC_TOKEN_FILE", (dir / "env-token").string()}});
    FakeServer server([](const Seen&) { return Reply{200, RoleAnswer(3600)}; });
    auto cred = NewCredential(Config()
                                  .SetType("oidc_role_arn")
                                  .SetRoleArn("role-arn")
                                  .SetOIDCProviderArn("provider-arn")
                                  .SetOIDCTokenFilePath(c.path)
                                  .SetRoleSessionName("sess")
                                  .SetRoleSessionExpiration(c.expiration)
                                  .SetSTSEndpoint(server.Origin()));
    ASSERT_TRUE(cred.has_value());
    EXPECT_EQ((*cred)->GetType(), "oidc_role_arn");
    EXPECT_EQ((*cred)->GetSecurityToken().value(), "tmp-token");
    Seen s = server.seen()[0];
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(s.Param("Action"), "AssumeRoleWithOIDC");
    EXPECT_EQ(s.Param("RoleSessionName"), "sess");
    // A parameter that was not sent reads as <absent>.
    EXPECT_EQ(s.Param("DurationSeconds"), c.duration_sent);
    // The OIDC call is unsigned, so no Signature parameter may appear.
    EXPECT_EQ(s.Param("Signature"), "<absent>");
    EXPECT_NE(s.body.find("OIDCToken=" + c.token_sent), std::string::npos) << s.body;
    EXPECT_NE(s.body.find("RoleArn=role-arn"), std::string::npos) << s.body;
    EXPECT_NE(s.body.find("OIDCProviderArn=provider-arn"), std::string::npos) << s.body;
    // The OIDC token sent in the body must not appear in the trace.
    EXPECT_EQ(box.trace().find(c.token_sent), std::string::npos);
  }
  // Removes both token files together with their directory.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace oxt::credentials
