#include "openapi_wrapper/client_wrapper.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "apicore/openapi/models.h"
#include "base/env.h"
#include "credentials/config.h"
#include "manager/command_manager.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"
#include "sdk/ryl-oxt-20201203/client/source_models.h"
#include "util/console/console.h"
#include "base/text.h"

namespace oxt::wrapper {
namespace {

// Forwards every operation of the interface to the service client.
#define OXT_WRAPPER_FWD_R(Name, Req, Resp)                                     \
  Result<sdk::Resp> Name(const sdk::Req& request) override {                   \
    return client_->Name(request);                                             \
  }                                                                            \
  Result<sdk::Resp> Name##WithOptions(const sdk::Req& request,                 \
                                      const sdk::HeaderMap& headers,           \
                                      const sdk::RuntimeOptions& runtime) override { \
    return client_->Name##WithOptions(request, headers, runtime);              \
  }
#define OXT_WRAPPER_FWD_P(Name, P1, Resp)                                      \
  Result<sdk::Resp> Name(const std::string& P1) override {                     \
    return client_->Name(P1);                                                  \
  }                                                                            \
  Result<sdk::Resp> Name##WithOptions(const std::string& P1,                   \
                                      const sdk::HeaderMap& headers,           \
                                      const sdk::RuntimeOptions& runtime) override { \
    return client_->Name##WithOptions(P1, headers, runtime);                   \
  }
#define OXT_WRAPPER_FWD_PR(Name, P1, Req, Resp)                                \
  Result<sdk::Resp> Name(const std::string& P1, const sdk::Req& request) override { \
    return client_->Name(P1, request);                                         \
  }                                                                            \
  Result<sdk::Resp> Name##WithOptions(const std::string& P1, const sdk::Req& request, \
                                      const sdk::HeaderMap& headers,           \
                                      const sdk::RuntimeOptions& runtime) override { \
    return client_->Name##WithOptions(P1, request, headers, runtime);          \
  }
#define OXT_WRAPPER_FWD_PPR(Name, P1, P2, Req, Resp)                           \
  Result<sdk::Resp> Name(const std::string& P1, const std::string& P2,         \
                         const sdk::Req& request) override {                   \
    return client_->Name(P1, P2, request);                                     \
  }                                                                            \
  Result<sdk::Resp> Name##WithOptions(const std::string& P1, const std::string& P2, \
                                      const sdk::Req& request,                 \
                                      const sdk::HeaderMap& headers,           \
                                      const sdk::RuntimeOptions& runtime) override { \
    return client_->Name##WithOptions(P1, P2, request, headers, runtime);      \
  }

class ServiceClient final : public ClientWrapper {
 public:
  explicit ServiceClient(std::unique_ptr<sdk::Client> client)
      : client_(std::move(client)) {}

  Result<void> Init(const apicore::openapi::Config& config) override {
    return client_->Init(config);
  }
  OXT_WRAPPER_OPERATIONS(OXT_WRAPPER_FWD_R, OXT_WRAPPER_FWD_P, OXT_WRAPPER_FWD_PR,
                         OXT_WRAPPER_FWD_PPR)

 private:
  std::unique_ptr<sdk::Client> client_;
};

}  // namespace

Result<std::shared_ptr<credentials::Credential>> ParseCredentialConfigFromEnv() {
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
    err.sdk.reset();
    return Fail(std::move(err));
  }
  return std::shared_ptr<credentials::Credential>(std::move(*cred));
}

Result<std::unique_ptr<sdk::Client>> NewClient(const util::RootConfiguration& config) {
  const std::string protocol = base::ToLower(config.Protocol);
  if (protocol != "http" && protocol != "https") {
    return Fail("protocol[" + config.Protocol +
                    "] is not supported, it should be http or https",
                ErrorKind::kValidation);
  }

  apicore::openapi::Config cfg;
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

sdk::HeaderMap CallHeaders(const util::RootConfiguration& config) {
  auto headers =
      manager::CmdMgr().GenerateHttpHeader(config.AccessId, config.AccessKey, kProductName);
  return headers ? std::move(*headers) : sdk::HeaderMap{};
}

apicore::RuntimeOptions CallRuntime() { return manager::CmdMgr().RuntimeOptions(); }

std::unique_ptr<ClientWrapper> WrapClient(std::unique_ptr<sdk::Client> client) {
  return std::make_unique<ServiceClient>(std::move(client));
}

Result<std::unique_ptr<ClientWrapper>> NewWrappedClient(
    const util::RootConfiguration& config) {
  auto client = NewClient(config);
  if (!client) return Fail(std::move(client.error()));
  return WrapClient(std::move(*client));
}

}  // namespace oxt::wrapper
