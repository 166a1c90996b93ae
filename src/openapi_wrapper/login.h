#pragma once

// Exchanging an account's user name and password for an access key pair,
// through the login proxy or through the service's own Login operation.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "openapi_wrapper/session_models.h"
#include "util/config/root_configuration.h"

namespace oxt::wrapper {

// Endpoints starting with this text are login proxies.
inline constexpr std::string_view kLoginProxyPrefix = "ryl-proxy";

// The environment variable that replaces the built-in public key of the
// login proxy: the standard base64 text (no line breaks) of the key's X.509
// SubjectPublicKeyInfo DER encoding. A deployment whose proxy holds another
// key pair sets it; the built-in key is a development key whose private half
// the local emulator holds.
inline constexpr const char* kLoginProxyKeyEnv = "RYL_OXT_LOGIN_PROXY_PUBLIC_KEY";

// Time limits of every login exchange: opening the connection, and the
// whole exchange.
inline constexpr int64_t kLoginConnectTimeoutMs = 10'000;
inline constexpr int64_t kLoginTimeoutMs = 30'000;

// The access key pair a login issued.
struct LoginKeys {
  std::string AccessId;
  std::string AccessKey;
};

// The login proxy's public key (DER bytes): the environment's replacement
// if set, else the built-in key. A replacement that is not base64 fails.
Result<std::string> LoginProxyPublicKey();

// Logs in with the account of `auth`. An endpoint starting with
// "ryl-proxy" is a login proxy: the password goes to it RSA-encrypted
// (PKCS#1 v1.5) under the proxy's public key. Any other endpoint is the
// service, whose Login operation gets user name and password with the
// edition's headers for an empty key pair. Either path talks over the
// resolved protocol (https unless http was configured) with the login time
// limits, and fails with "login with user/account failed" unless the answer
// holds both a key ID and a secret.
Result<LoginKeys> Login(const manager::CommandManager& mgr, const util::RootConfiguration& root,
                        const util::AuthConfiguration& auth);
// The same with service clients from `factory`.
Result<LoginKeys> Login(const manager::CommandManager& mgr, const ClientFactory& factory,
                        const util::RootConfiguration& root,
                        const util::AuthConfiguration& auth);

// One form POST of `user_name`, the encrypted password (base64) and
// `method` to <protocol>://<endpoint>/api/v1/users/login. A status other
// than 200 fails with "sso login failed, error: <status>", an answer with a
// non-empty Message with "sso login failed: <Message>".
Result<GetSessionResponse> LoginWithAccountAndPassword(const std::string& protocol,
                                                       const std::string& endpoint,
                                                       const std::string& user_name,
                                                       const std::string& password,
                                                       const std::string& method);

}  // namespace oxt::wrapper
