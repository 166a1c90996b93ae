/*
 * Exchanges a user name and password for an access key pair by one of two paths, chosen by the
 * endpoint. A login-proxy endpoint gets a form POST with the password RSA-encrypted under a public
 * key, which comes from the environment or is built in. Any other endpoint gets the service's
 * Login operation through a client from a factory, sent with headers for an empty key pair. Both
 * paths accept an answer only when it holds both a key ID and a secret.
 */
#include "openapi_wrapper/login.h"

#include <utility>

#include "apicore/runtime/transport.h"
#include "apicore/sign/base64.h"
#include "apicore/sign/crypto.h"
#include "apicore/sign/encode.h"
#include "base/env.h"
#include "base/text.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"

namespace oxt::wrapper {
namespace {

// A development key pair of this project's own: the local emulator holds its
// private half (emulator/login-proxy-dev-key.pem). A real login proxy has a
// key of its own, which its users configure through kLoginProxyKeyEnv.
constexpr std::string_view kBuiltInLoginProxyKey =
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAoSzNen05ROq5HRksSBOfoMv0VQfzblucXMxHV1G6"
    "g1feIiUpu46s7AwP4TGoJWOBfRx7UztE6w5EF5bXPFP+BQedxkWKM3HrSd6AUR+XuYq2Vj6t6Kj1VfTBCPIU"
    "aKv/L9xIGQQhzWdhuq2HJiHli9E0PXmj6R4FGs3O27gPglLj+SacMtiqpAFHY4RL1nW1yF+akPmNvwpxK4xn"
    "zUVmoPYBz2JfJUytpMcSakaKxn8XxTw/vfgvkCoyEPbpKhRYskgsV7Hdl21ryc67oy0Caj6E3mbdYK0BB4mi"
    "7DQB4mQP6ppk0n3b7ojUXhaBWgaDcBWh09eWMHvZOQqgASnRMQIDAQAB";

// The shared error for every answer that does not yield a complete key pair.
constexpr const char* kLoginFailed = "login with user/account failed";

// The resolved protocol in lower case; anything but http or https fails as
// building a service client does.
Result<std::string> LoginProtocol(const std::string& protocol) {
  // The comparison ignores case, so "HTTP" works; the lowered form is what builds the URL.
  const std::string lower = base::ToLower(protocol);
  if (lower != "http" && lower != "https") {
    return Fail("protocol[" + protocol + "] is not supported, it should be http or https",
                ErrorKind::kValidation);
  }
  return lower;
}

// Only a pair with both halves replaces working keys.
Result<LoginKeys> IssuedKeys(const std::optional<std::string>& id,
                             const std::optional<std::string>& secret) {
  // A missing or empty half on either side fails, so a partial answer never replaces the keys
  // already configured.
  if (!id || id->empty() || !secret || secret->empty()) return Fail(kLoginFailed);
  return LoginKeys{*id, *secret};
}

Result<LoginKeys> LoginThroughProxy(const util::RootConfiguration& root,
                                    const util::AuthConfiguration& auth) {
  // The protocol is checked before the key and the encryption, so an unsupported protocol fails
  // without any network exchange.
  auto protocol = LoginProtocol(root.Protocol);
  if (!protocol) return Fail(std::move(protocol.error()));
  auto key = LoginProxyPublicKey();
  if (!key) return Fail(std::move(key.error()));
  auto encrypted = apicore::sign::RsaPkcs1Encrypt(*key, auth.Password);
  if (!encrypted) return Fail(std::move(encrypted.error()));
  // The ciphertext travels as base64 in the password field, and the method field is always sent
  // empty.
  auto session = LoginWithAccountAndPassword(*protocol, root.Endpoint, auth.UserName,
                                             apicore::sign::Base64Encode(*encrypted), "");
  if (!session) return Fail(std::move(session.error()));
  return IssuedKeys(session->AccessId, session->AccessKey);
}

Result<LoginKeys> LoginThroughService(const manager::CommandManager& mgr,
                                      const ClientFactory& factory,
                                      const util::AuthConfiguration& auth) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  // No keys exist yet: the headers are those of an empty pair.
  auto headers = mgr.GenerateHttpHeader("", "", kProductName);
  apicore::RuntimeOptions runtime = CallRuntime(mgr);
  // Login limits fill only the timeouts the runtime leaves unset, so configured values win.
  if (!runtime.ConnectTimeout) runtime.SetConnectTimeout(kLoginConnectTimeoutMs);
  if (!runtime.ReadTimeout) runtime.SetReadTimeout(kLoginTimeoutMs);
  auto resp = (*client)->LoginWithOptions(
      sdk::AuthRequest().SetUserName(auth.UserName).SetPassword(auth.Password),
      headers ? std::move(*headers) : sdk::HeaderMap{}, runtime);
  if (!resp) return Fail(std::move(resp.error()));
  // An answer without a body counts as a refused login, not as a transport error.
  if (!resp->Body) return Fail(kLoginFailed);
  return IssuedKeys(resp->Body->AccessId, resp->Body->AccessKey);
}

}  // namespace

Result<std::string> LoginProxyPublicKey() {
  // An unset or empty variable selects the built-in key.
  const std::string configured = base::GetEnvOr(kLoginProxyKeyEnv);
  if (configured.empty()) return apicore::sign::Base64Decode(kBuiltInLoginProxyKey);
  // Surrounding whitespace, such as a trailing newline from a file, is trimmed before decoding.
  auto der = apicore::sign::Base64Decode(base::TrimSpace(configured));
  if (!der) {
    return Fail(std::string(kLoginProxyKeyEnv) + " is not the base64 text of a public key",
                ErrorKind::kValidation);
  }
  return der;
}

Result<LoginKeys> Login(const manager::CommandManager& mgr, const util::RootConfiguration& root,
                        const util::AuthConfiguration& auth) {
  return Login(mgr, [&root] { return NewClient(root); }, root, auth);
}

Result<LoginKeys> Login(const manager::CommandManager& mgr, const ClientFactory& factory,
                        const util::RootConfiguration& root,
                        const util::AuthConfiguration& auth) {
  // The proxy is checked first: its protocol also decides how the
  // password travels, and it needs no service client.
  if (root.Endpoint.starts_with(kLoginProxyPrefix)) return LoginThroughProxy(root, auth);
  return LoginThroughService(mgr, factory, auth);
}

Result<GetSessionResponse> LoginWithAccountAndPassword(const std::string& protocol,
                                                       const std::string& endpoint,
                                                       const std::string& user_name,
                                                       const std::string& password,
                                                       const std::string& method) {
  apicore::TransportSettings settings;
  // These fixed limits apply to every call to this function, whether or not it was reached through
  // Login.
  settings.connect_timeout_ms = kLoginConnectTimeoutMs;
  settings.read_timeout_ms = kLoginTimeoutMs;
  auto transport = apicore::MakeTransport(settings);
  if (!transport) return Fail(std::move(transport.error()));

  apicore::HttpRequest request;
  request.method = "POST";
  request.url = protocol + "://" + endpoint + "/api/v1/users/login";
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                     {"Accept", "application/json"}};
  request.body = apicore::sign::FormEncode(
      {{"userName", user_name}, {"password", password}, {"method", method}});
  auto response = (*transport)->Send(request);
  if (!response) return Fail(std::move(response.error()));
  if (response->status_code != 200) {
    // When the status line carries no text, the numeric code is reported instead, as in "403".
    const std::string status = response->status_message.empty()
                                   ? std::to_string(response->status_code)
                                   : response->status_message;
    return Fail("sso login failed, error: " + status);
  }
  GetSessionResponse session;
  // A body that is not JSON fails with the parser's error.
  if (auto st = apicore::model::FromJson(response->body, session); !st) {
    return Fail(std::move(st.error()));
  }
  // A non-empty Message fails the login even when keys are present, and this check happens before
  // IssuedKeys sees the answer.
  if (session.Message && !session.Message->empty()) {
    return Fail("sso login failed: " + *session.Message);
  }
  return session;
}

}  // namespace oxt::wrapper
