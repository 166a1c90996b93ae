/*
 * Turns the global options into an initialised training-job service client and supplies the
 * per-call extras. NewClient checks the protocol and picks either the configured key pair or a
 * credential from ParseCredentialConfigFromEnv. It then sets region, endpoint, protocol and
 * headers before Init. CallHeaders and CallRuntime ask the edition that is handed down anew for
 * each call.
 */
#include "openapi_wrapper/client_wrapper.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "apicore/openapi/models.h"
#include "base/env.h"
#include "credentials/config.h"
#include "manager/command_manager.h"
#include "util/console/console.h"
#include "base/text.h"

namespace oxt::wrapper {
Result<std::shared_ptr<credentials::Credential>> ParseCredentialConfigFromEnv() {
  // Printed before the attempt, so the notice appears even when the credential cannot be made.
  util::Info(std::string("Using config file from env [") + kCredentialsUriEnv + "]");
  // An empty URL makes the library read it from the variable itself.
  auto cred = credentials::NewCredential(
      credentials::Config().SetType("credentials_uri").SetURLCredential(""));
  if (!cred) {
    Error err = std::move(cred.error());
    err.text = std::string("Failed to get credential from env ") + kCredentialsUriEnv +
               ", err: " + util::SDKErrorMsg(err);
    // The message above is what the command layer shows, whatever the cause.
    err.kind = ErrorKind::kOther;
    // Cleared so the error carries only the message built above; the SDK detail survives only
    // inside that text.
    err.sdk.reset();
    return Fail(std::move(err));
  }
  return std::shared_ptr<credentials::Credential>(std::move(*cred));
}

Result<std::unique_ptr<sdk::Client>> NewClient(const util::RootConfiguration& config) {
  // Lowercased only for the check; SetProtocol later gets the value as given, so "HTTPS" passes
  // and stays "HTTPS".
  const std::string protocol = base::ToLower(config.Protocol);
  if (protocol != "http" && protocol != "https") {
    return Fail("protocol[" + config.Protocol +
                    "] is not supported, it should be http or https",
                ErrorKind::kValidation);
  }

  apicore::openapi::Config cfg;
  // The key pair is used whenever AccessId is set or the variable is unset or empty, even if both
  // keys are empty. Only an empty AccessId together with a set variable takes the credentials-URI
  // path.
  if (!config.AccessId.empty() || base::GetEnvOr(kCredentialsUriEnv).empty()) {
    cfg.SetAccessKeyId(config.AccessId);
    cfg.SetAccessKeySecret(config.AccessKey);
    cfg.SetSecurityToken(config.SecurityToken);
  } else {
    auto cred = ParseCredentialConfigFromEnv();
    if (!cred) return Fail(std::move(cred.error()));
    cfg.SetCredential(std::move(*cred));
  }
  cfg.SetRegionId(config.Region);
  cfg.SetEndpoint(config.Endpoint);
  cfg.SetProtocol(config.Protocol);

  // Without local configuration and without the flag there is no headers
  // map at all; otherwise every request carries its entries.
  if (!config.IgnoreLocalConfig || !config.HTTPHeaders.empty()) {
    cfg.SetGlobalParameters(
        apicore::openapi::GlobalParameters().SetHeaders(config.HTTPHeaders));
  }

  auto client = std::make_unique<sdk::Client>();
  if (auto st = client->Init(cfg); !st) return Fail(std::move(st.error()));
  return client;
}

sdk::HeaderMap CallHeaders(const manager::CommandManager& mgr,
                           const util::RootConfiguration& config) {
  auto headers = mgr.GenerateHttpHeader(config.AccessId, config.AccessKey, kProductName);
  // An edition without headers gives nullopt, which becomes an empty map.
  return headers ? std::move(*headers) : sdk::HeaderMap{};
}

apicore::RuntimeOptions CallRuntime(const manager::CommandManager& mgr) {
  return mgr.RuntimeOptions();
}

}  // namespace oxt::wrapper
