#include "apicore/sign/crypto.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

#include "apicore/sign/signer.h"

namespace oxt::apicore::sign {
namespace {

TEST(Crypto, DigestAndMacKnownAnswers) {
  struct Case {
    const char* name;
    std::string got;
    std::string_view want;
  };
  const Case kCases[] = {
      {"sm3", HexEncode(Sm3("abc")),
       "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
      {"sha256", HexEncode(Sha256("abc")),
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"md5", HexEncode(Md5("")), "d41d8cd98f00b204e9800998ecf8427e"},
      {"sha1", HexEncode(Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"hmac-sm3", HexEncode(HmacSm3("key", "abc")),
       "28e63256e7c5a087b1f073265dc53092163f7b82729735d06f28f10af9d52393"},
      {"hmac-sha256", HexEncode(HmacSha256("key", "The quick brown fox jumps over the lazy dog")),
       "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8"},
      {"hmac-sha1 with empty key", HexEncode(HmacSha1("", "")),
       "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
      // Key shorter than, longer than and one byte short of a block.
      {"hmac-sha1 rfc 2202 case 1", HexEncode(HmacSha1(std::string(20, '\x0b'), "Hi There")),
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"hmac-sha1 rfc 2202 case 6",
       HexEncode(HmacSha1(std::string(80, '\xaa'),
                          "Test Using Larger Than Block-Size Key - Hash Key First")),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {"hmac-sha1 with a 63-byte key", HexEncode(HmacSha1(std::string(63, 'k'), "abc")),
       "34a874d443f3f9020f57db3e5e40b8bdb3e52041"},
      {"md5 of abc", HexEncode(Md5("abc")), "900150983cd24fb0d6963f7d28e17f72"},
      {"hash by algorithm sm3", HexEncode(Hash("abc", kHmacSm3)),
       "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
      {"hash by algorithm rsa", HexEncode(Hash("abc", kRsaSha256)),
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"hash by unknown algorithm", HexEncode(Hash("abc", "HMAC-SHA1")), ""},
      {"signature by unknown algorithm", SignatureMethod("k", "abc", "x"), ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.got, c.want) << c.name;
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::string ToPem(EVP_PKEY* key, bool traditional = false) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  int ok = traditional
               ? PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr,
                                                      nullptr, 0, nullptr, nullptr)
               : PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0,
                                          nullptr, nullptr);
  EXPECT_EQ(ok, 1);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

// The base64 body of a PEM text, armour lines removed.
std::string PemBody(std::string_view pem) {
  std::string body;
  size_t pos = 0;
  while (pos < pem.size()) {
    size_t eol = pem.find('\n', pos);
    std::string_view line = pem.substr(pos, eol - pos);
    if (!line.starts_with("-----")) body.append(line).push_back('\n');
    pos = eol == std::string_view::npos ? pem.size() : eol + 1;
  }
  return body;
}

bool Verify(EVP_PKEY* key, std::string_view data, std::string_view sig) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                              EVP_MD_CTX_free);
  return EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()),
                          sig.size(),
                          reinterpret_cast<const unsigned char*>(data.data()),
                          data.size()) == 1;
}

class RsaSigning : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rsa_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048});
    ec_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    ASSERT_NE(rsa_, nullptr);
    ASSERT_NE(ec_, nullptr);
  }
  static void TearDownTestSuite() {
    EVP_PKEY_free(rsa_);
    EVP_PKEY_free(ec_);
  }
  static EVP_PKEY* rsa_;
  static EVP_PKEY* ec_;
};
EVP_PKEY* RsaSigning::rsa_ = nullptr;
EVP_PKEY* RsaSigning::ec_ = nullptr;

TEST_F(RsaSigning, AcceptedKeyForms) {
  const std::string pem = ToPem(rsa_);
  ASSERT_TRUE(pem.starts_with("-----BEGIN PRIVATE KEY-----\n"));
  const std::string body = PemBody(pem);
  struct Case {
    const char* name;
    std::string secret;
  };
  const Case kCases[] = {
      {"full PKCS#8 PEM", pem},
      {"bare base64 body", body},
      {"bare body without final line feed", body.substr(0, body.size() - 1)},
      {"PKCS#8 body under RSA armour",
       "-----BEGIN RSA PRIVATE KEY-----\n" + body + "-----END RSA PRIVATE KEY-----"},
  };
  for (const auto& c : kCases) {
    auto sig = RsaSha256Sign(c.secret, "string to sign");
    ASSERT_TRUE(sig.has_value()) << c.name << ": " << sig.error().Text();
    EXPECT_EQ(sig->size(), 256u) << c.name;
    EXPECT_TRUE(Verify(rsa_, "string to sign", *sig)) << c.name;
    EXPECT_FALSE(Verify(rsa_, "other text", *sig)) << c.name;
  }
}

TEST_F(RsaSigning, RejectedKeysGiveErrorsWithoutKeyMaterial) {
  const std::string ec_pem = ToPem(ec_);
  const std::string pkcs1 = ToPem(rsa_, /*traditional=*/true);
  ASSERT_TRUE(pkcs1.starts_with("-----BEGIN RSA PRIVATE KEY-----\n"));
  struct Case {
    const char* name;
    std::string secret;
    std::string_view error;
  };
  const Case kCases[] = {
      {"not PEM at all", "not a key", "PrivateKey is invalid"},
      {"empty secret", "", "private key is not a PKCS#8 key"},
      {"PKCS#1 key", pkcs1, "private key is not a PKCS#8 key"},
      {"EC key", ec_pem, "private key is not an RSA key"},
  };
  for (const auto& c : kCases) {
    auto sig = RsaSha256Sign(c.secret, "x");
    ASSERT_FALSE(sig.has_value()) << c.name;
    EXPECT_EQ(sig.error().Text(), c.error) << c.name;
    EXPECT_EQ(SignatureMethod(c.secret, "x", kRsaSha256), "") << c.name;
  }
}

TEST_F(RsaSigning, AuthorizationCarriesVerifiableSignature) {
  StringMap headers = {{"host", "h"}};
  StringMap query;
  SignedRequest req{.Method = "GET", .Pathname = "/", .Headers = headers, .Query = query};
  const std::string auth =
      GetAuthorization(req, kRsaSha256, "ph", "AKID", PemBody(ToPem(rsa_)));
  const std::string prefix =
      "QRV3-RSA-SHA256 Credential=AKID,SignedHeaders=host,Signature=";
  ASSERT_TRUE(auth.starts_with(prefix)) << auth;
  std::string hex = auth.substr(prefix.size());
  ASSERT_EQ(hex.size(), 512u);
  std::string sig;
  for (size_t i = 0; i < hex.size(); i += 2) {
    sig.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  const std::string sts =
      "QRV3-RSA-SHA256\n" + HexEncode(Sha256("GET\n/\n\nhost:h\n\nhost\nph"));
  EXPECT_TRUE(Verify(rsa_, sts, sig));
}

std::string PublicDer(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int n = i2d_PUBKEY(key, &der);
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n > 0 ? n : 0));
  OPENSSL_free(der);
  return out;
}

std::string Decrypt(EVP_PKEY* key, const std::string& cipher) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new(key, nullptr), &EVP_PKEY_CTX_free);
  size_t len = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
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
  out.resize(len);
  return out;
}

// Encryption under the public key decrypts with the private one; the random
// padding makes two encryptions of the same text differ.
TEST_F(RsaSigning, EncryptionUnderThePublicKeyDecryptsWithThePrivateKey) {
  const std::string der = PublicDer(rsa_);
  auto a = RsaPkcs1Encrypt(der, "pa55 w\xC3\xB6rd");
  auto b = RsaPkcs1Encrypt(der, "pa55 w\xC3\xB6rd");
  ASSERT_TRUE(a.has_value()) << a.error().text;
  ASSERT_TRUE(b.has_value()) << b.error().text;
  EXPECT_EQ(a->size(), 256u);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(Decrypt(rsa_, *a), "pa55 w\xC3\xB6rd");
  EXPECT_EQ(Decrypt(rsa_, *b), "pa55 w\xC3\xB6rd");
  EXPECT_EQ(Decrypt(rsa_, RsaPkcs1Encrypt(der, "").value()), "");
}

TEST_F(RsaSigning, EncryptionRefusesUnusableKeysAndTooLongData) {
  const std::string der = PublicDer(rsa_);
  struct Case {
    const char* name;
    std::string key;
    std::string data;
    const char* error;
  };
  const Case cases[] = {
      {"EC key", PublicDer(ec_), "x", "public key is not an RSA key"},
      {"not DER", "not a key", "x", "public key is not an X.509 public key"},
      {"trailing bytes", der + "!", "x", "public key is not an X.509 public key"},
      {"truncated", der.substr(0, der.size() - 1), "x",
       "public key is not an X.509 public key"},
      // PKCS#1 v1.5 padding takes 11 bytes of the 256-byte block.
      {"too long", der, std::string(246, 'a'),
       "RSA encryption failed: the data is too long for the key"},
  };
  for (const Case& c : cases) {
    auto got = RsaPkcs1Encrypt(c.key, c.data);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().text, c.error) << c.name;
  }
  EXPECT_TRUE(RsaPkcs1Encrypt(der, std::string(245, 'a')).has_value());
}

}  // namespace
}  // namespace oxt::apicore::sign
