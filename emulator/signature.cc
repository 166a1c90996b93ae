/*
 * Checks an incoming request's signature and returns either the caller's access key id or a
 * Rejection carrying an HTTP status, an error code and a message. VerifyRoaSignature tests the
 * request step by step and returns at the first failure, so a request with several faults is
 * refused for the earliest one only. StringToSignOf rebuilds the string to sign through the shared
 * signer, so client and verifier agree when both pass it the same method, raw path, lower-cased
 * headers and decoded query. Signatures and security tokens are compared with CRYPTO_memcmp.
 */
#include "signature.h"

#include <openssl/crypto.h>

#include <string_view>

#include "apicore/sign/base64.h"
#include "apicore/sign/crypto.h"
#include "apicore/sign/signer.h"
#include "base/text.h"

namespace oxt::emulator {
namespace {

namespace sign = oxt::apicore::sign;

// Wraps a Rejection as the error side of std::expected, so each check can return it straight from
// a function that returns expected<Caller, Rejection>.
std::unexpected<Rejection> Reject(int status, std::string code, std::string message) {
  return std::unexpected(Rejection{status, std::move(code), std::move(message)});
}

// CRYPTO_memcmp compares a given count of bytes and needs both buffers to hold that many, so
// unequal lengths are settled first; for equal lengths its running time does not depend on where
// the bytes differ.
bool SameBytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string StringToSignOf(const IncomingRequest& request) {
  sign::StringMap headers;
  // Header names are lower-cased before signing, so "X-Qrv-Action" and "x-qrv-action" give the
  // same string to sign.
  for (const auto& [name, value] : request.headers) headers.emplace(base::ToLower(name), value);
  // The path is kept raw while query values come decoded from the parsed target, so "a%2Fb" is
  // signed as sent but "my+job" is signed as "my job".
  const ParsedTarget target = ParseTarget(request.target);
  sign::StringMap query;
  for (const auto& [key, value] : target.query) query.emplace(key, value);
  return sign::GetStringToSign(
      sign::SignedRequest{request.method, target.raw_path, headers, query});
}

std::expected<Caller, Rejection> VerifyRoaSignature(const IncomingRequest& request,
                                                    const AuthSettings& auth) {
  // The date is only required to be present and non-empty; its value is never checked against a
  // clock, only carried into the string to sign.
  const auto date = request.Header("date");
  if (!date || date->empty()) {
    return Reject(400, "MissingDate", "The request must carry a date header.");
  }
  const auto authorization = request.Header("authorization");
  if (!authorization || authorization->empty()) {
    return Reject(400, "MissingAuthorization",
                  "The request must carry an authorization header.");
  }
  // The scheme includes its trailing space and starts_with is case-sensitive, so "QRV AK1:x" and
  // "qrvAK1:x" fail the form check.
  constexpr std::string_view kScheme = "qrv ";
  const std::string_view value = *authorization;
  // rfind takes the last colon, so everything between the scheme and that colon is the key id; for
  // "qrv AK1:abc" the colon is at 7, giving key id "AK1" and signature "abc".
  const size_t colon = value.rfind(':');
  if (!value.starts_with(kScheme) || colon == std::string_view::npos ||
      colon < kScheme.size()) {
    return Reject(400, "InvalidAuthorization",
                  "The authorization header must read \"qrv <AccessKeyId>:<Signature>\".");
  }
  // "qrv :abc" gives an empty key id and "qrv AK1:" an empty signature; both are refused just
  // below with the same form message.
  const std::string key_id(value.substr(kScheme.size(), colon - kScheme.size()));
  const std::string_view signature = value.substr(colon + 1);
  if (key_id.empty() || signature.empty()) {
    return Reject(400, "InvalidAuthorization",
                  "The authorization header must read \"qrv <AccessKeyId>:<Signature>\".");
  }
  // An unknown key is refused with 403 before any signature work, and the id is echoed in the
  // message.
  const auto key = auth.keys.find(key_id);
  if (key == auth.keys.end()) {
    return Reject(403, "InvalidAccessKeyId.NotFound",
                  "The access key id \"" + key_id + "\" is not known.");
  }
  // With no token configured, any x-qrv-security-token header is not checked here, though it still
  // enters the string to sign like any other x-qrv-* header.
  if (auth.security_token) {
    const auto token = request.Header("x-qrv-security-token");
    if (!token || token->empty()) {
      return Reject(403, "InvalidSecurityToken.Missing",
                    "The request must carry a security token.");
    }
    // The mismatch message names neither token, so the configured token never leaves the emulator.
    if (!SameBytes(*token, *auth.security_token)) {
      return Reject(403, "InvalidSecurityToken.Mismatch",
                    "The security token is not valid.");
    }
  }
  // Content-MD5 is checked only when the header is present; the comparison is an exact string
  // match against the base64 of the body's MD5 digest.
  if (const auto md5 = request.Header("content-md5")) {
    if (*md5 != sign::Base64Encode(sign::Md5(request.body))) {
      return Reject(400, "InvalidContentMD5",
                    "The content-md5 header does not match the body.");
    }
  }
  // The string to sign is not echoed back: its x-qrv-* lines may hold the
  // security token.
  const std::string to_sign = StringToSignOf(request);
  // The signature is checked last, after all header checks, and is compared as base64 text against
  // what GetROASignature yields for the claimed key's secret.
  if (!SameBytes(signature, sign::GetROASignature(to_sign, key->second))) {
    return Reject(403, "SignatureDoesNotMatch",
                  "The request signature does not match the emulator's calculation.");
  }
  // Only the key id reaches the handlers; the secret stays in AuthSettings.
  return Caller{key_id};
}

}  // namespace oxt::emulator
