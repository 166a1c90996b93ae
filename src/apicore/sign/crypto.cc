#include "apicore/sign/crypto.h"

// MD5 and SHA-1 (the digests every signed call needs) use OpenSSL's direct
// functions, deprecated in favour of EVP but kept through OpenSSL 3: they
// skip the provider set-up of the first EVP fetch, which would otherwise be
// a fifth of a short command's work.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "apicore/sign/base64.h"
#include "base/openssl/openssl_library.h"

namespace oxt::apicore::sign {
namespace {

// Algorithm objects are fetched once per process and kept for its lifetime;
// fetching is the costly part of a digest or MAC in OpenSSL 3.
const EVP_MD* FetchMd(const char* name) {
  return EVP_MD_fetch(nullptr, name, nullptr);
}
const EVP_MD* Sha256Md() {
  static const EVP_MD* md = FetchMd("SHA256");
  return md;
}
const EVP_MD* Sm3Md() {
  static const EVP_MD* md = FetchMd("SM3");
  return md;
}
struct MacCtxFree {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};
using MacCtx = std::unique_ptr<EVP_MAC_CTX, MacCtxFree>;

// An HMAC context with its digest already chosen; each call duplicates it,
// which skips the digest lookup that setting the parameter costs.
MacCtx HmacTemplate(const char* digest) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (mac == nullptr) return nullptr;
  MacCtx ctx(EVP_MAC_CTX_new(mac));
  EVP_MAC_free(mac);  // the context holds its own reference
  if (!ctx) return nullptr;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                       const_cast<char*>(digest), 0),
      OSSL_PARAM_construct_end()};
  if (EVP_MAC_CTX_set_params(ctx.get(), params) != 1) return nullptr;
  return ctx;
}

std::string Digest(const EVP_MD* md, std::string_view data) {
  if (md == nullptr) return {};
  unsigned char buf[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), buf, &len, md, nullptr) != 1) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(buf), len);
}

std::string Hmac(const EVP_MAC_CTX* tmpl, std::string_view key,
                 std::string_view data) {
  if (tmpl == nullptr) return {};
  MacCtx ctx(EVP_MAC_CTX_dup(tmpl));
  if (!ctx) return {};
  // A null key means "keep the previous key" to OpenSSL, so an empty key
  // is passed as a valid pointer with length zero.
  static const unsigned char kEmpty = 0;
  const auto* k = key.empty()
                      ? &kEmpty
                      : reinterpret_cast<const unsigned char*>(key.data());
  if (EVP_MAC_init(ctx.get(), k, key.size(), nullptr) != 1) return {};
  if (EVP_MAC_update(ctx.get(),
                     reinterpret_cast<const unsigned char*>(data.data()),
                     data.size()) != 1) {
    return {};
  }
  unsigned char buf[EVP_MAX_MD_SIZE];
  size_t len = 0;
  if (EVP_MAC_final(ctx.get(), buf, &len, sizeof buf) != 1) return {};
  return std::string(reinterpret_cast<const char*>(buf), len);
}

// One digest through OpenSSL's direct init/update/final functions.
template <class Ctx, std::size_t kSize>
std::string DirectDigest(int (*init)(Ctx*), int (*update)(Ctx*, const void*, size_t),
                         int (*final)(unsigned char*, Ctx*), std::string_view data) {
  Ctx ctx;
  unsigned char out[kSize];
  init(&ctx);
  update(&ctx, data.data(), data.size());
  final(out, &ctx);
  return std::string(reinterpret_cast<const char*>(out), kSize);
}

std::string DirectMd5(std::string_view data) {
  return DirectDigest<MD5_CTX, MD5_DIGEST_LENGTH>(MD5_Init, MD5_Update, MD5_Final, data);
}

std::string DirectSha1(std::string_view data) {
  return DirectDigest<SHA_CTX, SHA_DIGEST_LENGTH>(SHA1_Init, SHA1_Update, SHA1_Final, data);
}

// HMAC (RFC 2104) over the direct SHA-1: the key, hashed first when longer
// than a block, is padded to one block and mixed into an inner and an outer
// hash. Key-derived buffers are wiped.
std::string DirectHmacSha1(std::string_view key, std::string_view data) {
  constexpr std::size_t kBlock = SHA_CBLOCK;  // 64
  unsigned char block[kBlock] = {};
  if (key.size() > kBlock) {
    const std::string hashed = DirectSha1(key);
    std::memcpy(block, hashed.data(), hashed.size());
  } else {
    std::memcpy(block, key.data(), key.size());
  }
  unsigned char pad[kBlock];
  unsigned char inner[SHA_DIGEST_LENGTH];
  unsigned char out[SHA_DIGEST_LENGTH];
  SHA_CTX ctx;
  for (std::size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x36;
  SHA1_Init(&ctx);
  SHA1_Update(&ctx, pad, kBlock);
  SHA1_Update(&ctx, data.data(), data.size());
  SHA1_Final(inner, &ctx);
  for (std::size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x5c;
  SHA1_Init(&ctx);
  SHA1_Update(&ctx, pad, kBlock);
  SHA1_Update(&ctx, inner, sizeof inner);
  SHA1_Final(out, &ctx);
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(pad, sizeof pad);
  OPENSSL_cleanse(&ctx, sizeof ctx);
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

// Wipes a buffer that held key material when it goes out of scope.
struct Cleanse {
  std::string& s;
  ~Cleanse() { OPENSSL_cleanse(s.data(), s.size()); }
};

constexpr std::string_view kPemBegin = "-----BEGIN RSA PRIVATE KEY-----";
constexpr std::string_view kPemEnd = "-----END RSA PRIVATE KEY-----";

// Returns the decoded body of the first well-formed PEM block of `text`.
// A block whose body is not valid base64 is skipped, so a fully armoured
// key still decodes after the RSA armour lines were put around it.
Result<std::string> FirstPemBlock(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  constexpr std::string_view kDashes = "-----";
  size_t from = 0;
  while (true) {
    size_t begin = text.find(kBegin, from);
    if (begin == std::string_view::npos) break;
    from = begin + 1;
    size_t type_start = begin + kBegin.size();
    size_t line_end = text.find('\n', type_start);
    if (line_end == std::string_view::npos) break;
    std::string_view line = text.substr(type_start, line_end - type_start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.ends_with(kDashes)) continue;
    std::string_view type = line.substr(0, line.size() - kDashes.size());
    std::string end_marker = "-----END ";
    end_marker.append(type).append(kDashes);
    size_t body_start = line_end + 1;
    size_t end = text.find(end_marker, body_start);
    if (end == std::string_view::npos) continue;
    if (end != body_start && text[end - 1] != '\n') continue;
    std::string compact;
    compact.reserve(end - body_start);
    for (char c : text.substr(body_start, end - body_start)) {
      if (c != '\n' && c != '\r' && c != ' ' && c != '\t') compact.push_back(c);
    }
    Cleanse wipe{compact};
    if (auto der = Base64Decode(compact)) return std::move(*der);
  }
  return Fail("PrivateKey is invalid");
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct P8Free {
  void operator()(PKCS8_PRIV_KEY_INFO* p) const {
    PKCS8_PRIV_KEY_INFO_free(p);
  }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

// The digests and MACs give "" when OpenSSL cannot be loaded, as when it
// fails; a request signed that way is refused by the service, and the
// request path reports the load failure itself before signing.
std::string Md5(std::string_view data) {
  if (!base::LoadLibCrypto()) return {};
  return DirectMd5(data);
}
std::string Sha1(std::string_view data) {
  if (!base::LoadLibCrypto()) return {};
  return DirectSha1(data);
}
std::string Sha256(std::string_view data) {
  if (!base::LoadLibCrypto()) return {};
  return Digest(Sha256Md(), data);
}
std::string Sm3(std::string_view data) {
  if (!base::LoadLibCrypto()) return {};
  return Digest(Sm3Md(), data);
}

std::string HmacSha1(std::string_view key, std::string_view data) {
  if (!base::LoadLibCrypto()) return {};
  return DirectHmacSha1(key, data);
}
std::string HmacSha256(std::string_view key, std::string_view data) {
  if (!base::LoadLibCrypto()) return {};
  static const EVP_MAC_CTX* const tmpl = HmacTemplate("SHA256").release();
  return Hmac(tmpl, key, data);
}
std::string HmacSm3(std::string_view key, std::string_view data) {
  if (!base::LoadLibCrypto()) return {};
  static const EVP_MAC_CTX* const tmpl = HmacTemplate("SM3").release();
  return Hmac(tmpl, key, data);
}

Result<std::string> RsaSha256Sign(std::string_view pem,
                                  std::string_view data) {
  if (auto loaded = base::LoadLibCrypto(); !loaded) return std::unexpected(loaded.error());
  std::string text;
  Cleanse wipe_text{text};
  text.reserve(pem.size() + kPemBegin.size() + kPemEnd.size() + 2);
  if (!(pem.starts_with(kPemBegin) && pem.substr(kPemBegin.size()).starts_with('\n'))) {
    text.append(kPemBegin).push_back('\n');
  }
  text.append(pem);
  if (!(pem.ends_with(kPemEnd) &&
        pem.substr(0, pem.size() - kPemEnd.size()).ends_with('\n'))) {
    text.push_back('\n');
    text.append(kPemEnd);
  }
  auto der = FirstPemBlock(text);
  if (!der) return std::unexpected(der.error());
  Cleanse wipe_der{*der};

  const auto* p = reinterpret_cast<const unsigned char*>(der->data());
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, P8Free> p8(
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der->size())));
  if (!p8) return Fail("private key is not a PKCS#8 key");
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKCS82PKEY(p8.get()));
  if (!key) return Fail("private key is not a PKCS#8 key");
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    return Fail("private key is not an RSA key");
  }

  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  size_t len = 0;
  if (!ctx || Sha256Md() == nullptr ||
      EVP_DigestSignInit(ctx.get(), nullptr, Sha256Md(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &len,
                     reinterpret_cast<const unsigned char*>(data.data()),
                     data.size()) != 1) {
    return Fail("RSA signing failed");
  }
  std::string sig(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()),
                     &len, reinterpret_cast<const unsigned char*>(data.data()),
                     data.size()) != 1) {
    return Fail("RSA signing failed");
  }
  sig.resize(len);
  return sig;
}

Result<std::string> RsaPkcs1Encrypt(std::string_view public_key_der, std::string_view data) {
  if (auto loaded = base::LoadLibCrypto(); !loaded) return std::unexpected(loaded.error());
  const auto* p = reinterpret_cast<const unsigned char*>(public_key_der.data());
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      d2i_PUBKEY(nullptr, &p, static_cast<long>(public_key_der.size())));
  if (!key || p != reinterpret_cast<const unsigned char*>(public_key_der.data()) +
                        public_key_der.size()) {
    return Fail("public key is not an X.509 public key");
  }
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    return Fail("public key is not an RSA key");
  }
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  size_t len = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &len, in, data.size()) != 1) {
    return Fail("RSA encryption failed");
  }
  std::string out(len, '\0');
  if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, in,
                       data.size()) != 1) {
    return Fail("RSA encryption failed: the data is too long for the key");
  }
  out.resize(len);
  return out;
}

std::string Hash(std::string_view data, std::string_view algorithm) {
  if (algorithm == kHmacSha256 || algorithm == kRsaSha256) return Sha256(data);
  if (algorithm == kHmacSm3) return Sm3(data);
  return {};
}

std::string SignatureMethod(std::string_view secret, std::string_view text,
                            std::string_view algorithm) {
  if (algorithm == kHmacSha256) return HmacSha256(secret, text);
  if (algorithm == kHmacSm3) return HmacSm3(secret, text);
  if (algorithm == kRsaSha256) return RsaSha256Sign(secret, text).value_or("");
  return {};
}

void AppendHex(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  size_t start = out.size();
  out.resize(start + bytes.size() * 2);
  char* o = out.data() + start;
  for (unsigned char c : bytes) {
    *o++ = kDigits[c >> 4];
    *o++ = kDigits[c & 15];
  }
}

std::string HexEncode(std::string_view bytes) {
  std::string out;
  AppendHex(out, bytes);
  return out;
}

void SecureRandom(void* out, size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < n) {
    ssize_t got = getrandom(p + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<size_t>(got);
  }
  // getrandom is missing only on very old kernels; OpenSSL's generator is
  // seeded from the same source.
  if (done < n && base::LoadLibCrypto()) RAND_bytes(p + done, static_cast<int>(n - done));
}

}  // namespace oxt::apicore::sign
