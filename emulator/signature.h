#pragma once

// Verification of the ROA request signature the client computes: the
// emulator rebuilds the string to sign from what arrived and compares
// HMAC-SHA1 signatures under the secret of the claimed access key.

#include <expected>
#include <map>
#include <optional>
#include <string>

#include "request.h"

namespace oxt::emulator {

struct AuthSettings {
  std::map<std::string, std::string> keys;  // access key id -> secret
  // When set, every request must carry this security token.
  std::optional<std::string> security_token;
};

// Why a request was refused, as the service's error answer carries it.
struct Rejection {
  int status = 400;
  std::string code;
  std::string message;
};

// The access key id of an accepted request.
struct Caller {
  std::string access_key_id;
};

// Checks, in order: the date header, the authorization header's form
// ("qrv <id>:<signature>"), the key id, the security token, a content-md5
// header if any, and the signature itself.
std::expected<Caller, Rejection> VerifyRoaSignature(const IncomingRequest& request,
                                                    const AuthSettings& auth);

// The ROA string to sign of an incoming request (lower-cased header names,
// raw path, decoded query values).
std::string StringToSignOf(const IncomingRequest& request);

}  // namespace oxt::emulator
