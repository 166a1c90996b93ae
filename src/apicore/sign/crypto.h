#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace oxt::apicore::sign {

// V3 signature algorithm names.
inline constexpr std::string_view kHmacSha256 = "QRV3-HMAC-SHA256";
inline constexpr std::string_view kHmacSm3 = "QRV3-HMAC-SM3";
inline constexpr std::string_view kRsaSha256 = "QRV3-RSA-SHA256";

// Digests and MACs; each returns the raw digest bytes.
std::string Md5(std::string_view data);
std::string Sha1(std::string_view data);
std::string Sha256(std::string_view data);
std::string Sm3(std::string_view data);
std::string HmacSha1(std::string_view key, std::string_view data);
std::string HmacSha256(std::string_view key, std::string_view data);
std::string HmacSm3(std::string_view key, std::string_view data);

// RSA PKCS#1 v1.5 signature over the SHA-256 digest of `data`. `pem` is a
// PKCS#8 private key; the armour lines may be missing (see the .cc file).
// Errors never contain key material.
Result<std::string> RsaSha256Sign(std::string_view pem, std::string_view data);

// RSA PKCS#1 v1.5 encryption (random padding) of `data` under a public key
// given as the DER bytes of an X.509 SubjectPublicKeyInfo. Fails when the
// key is not an RSA public key or `data` is too long for it.
Result<std::string> RsaPkcs1Encrypt(std::string_view public_key_der, std::string_view data);

// Digest of `data` for a V3 algorithm name: SHA-256 or SM3; empty for an
// unknown name.
std::string Hash(std::string_view data, std::string_view algorithm);

// Signature bytes of `text` for a V3 algorithm name, keyed by `secret`.
// Never fails: an unknown name or an unusable RSA key gives empty bytes.
std::string SignatureMethod(std::string_view secret, std::string_view text,
                            std::string_view algorithm);

// Lower-case hex of the bytes.
std::string HexEncode(std::string_view bytes);
void AppendHex(std::string& out, std::string_view bytes);

// Fills `out` from the operating system's secure random source.
void SecureRandom(void* out, size_t n);

}  // namespace oxt::apicore::sign
