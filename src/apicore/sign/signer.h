#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "apicore/sign/encode.h"

namespace oxt::apicore::sign {

// The parts of an outgoing request that the signatures cover. Pathname is
// already encoded; query values are not.
struct SignedRequest {
  std::string_view Method;
  std::optional<std::string_view> Pathname;
  const StringMap& Headers;
  const StringMap& Query;
};

// ROA string to sign: method, the accept, content-md5, content-type and date
// headers, the x-qrv-* headers and the canonical resource, one per line.
std::string GetStringToSign(const SignedRequest& request);

// Base64 of HMAC-SHA1 over the ROA string to sign, keyed with the secret.
std::string GetROASignature(std::string_view string_to_sign,
                            std::string_view secret);

// RPC signature of the signed parameters (absent values as empty texts):
// base64 of HMAC-SHA1 keyed with secret + "&" over
// method + "&%2F&" + the doubly escaped sorted parameter list.
std::string GetRPCSignature(const StringMap& params, std::string_view method,
                            std::string_view secret);

// The RPC string to sign on its own.
std::string GetRPCStringToSign(const StringMap& params,
                               std::string_view method);

// V3 canonical request (method, URI, query, headers, signed headers and
// payload hash, one per line).
std::string GetCanonicalRequest(const SignedRequest& request,
                                std::string_view payload_hash);

// V3 authorization header value:
// "<algorithm> Credential=<id>,SignedHeaders=<names>,Signature=<hex>".
// An unknown algorithm or unusable RSA key gives an empty signature.
std::string GetAuthorization(const SignedRequest& request,
                             std::string_view algorithm,
                             std::string_view payload_hash,
                             std::string_view access_key_id,
                             std::string_view secret);

}  // namespace oxt::apicore::sign
