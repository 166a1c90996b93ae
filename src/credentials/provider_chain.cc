#include "credentials/provider_chain.h"

#include <utility>

#include "base/env.h"
#include "base/text.h"
#include "credentials/credential.h"

namespace oxt::credentials {

Result<std::optional<Config>> EnvProvider::resolve() {
  std::optional<std::string> id = base::GetEnv("KORVESSA_CLOUD_ACCESS_KEY_ID");
  if (!id || id->empty()) id = base::GetEnv("KORVESSA_CLOUD_ACCESS_KEY_Id");
  std::optional<std::string> secret = base::GetEnv("KORVESSA_CLOUD_ACCESS_KEY_SECRET");
  if (!id || !secret) return std::optional<Config>();
  if (id->empty()) {
    return Fail("KORVESSA_CLOUD_ACCESS_KEY_ID or KORVESSA_CLOUD_ACCESS_KEY_Id cannot be empty",
                ErrorKind::kValidation);
  }
  if (secret->empty()) {
    return Fail("KORVESSA_CLOUD_ACCESS_KEY_SECRET cannot be empty", ErrorKind::kValidation);
  }
  return Config().SetType("access_key").SetAccessKeyId(*id).SetAccessKeySecret(*secret);
}

Result<std::optional<Config>> OIDCProvider::resolve() {
  auto role_arn = base::GetEnv("KORVESSA_CLOUD_ROLE_ARN");
  auto provider_arn = base::GetEnv("KORVESSA_CLOUD_OIDC_PROVIDER_ARN");
  auto token_file = base::GetEnv("KORVESSA_CLOUD_OIDC_TOKEN_FILE");
  if (!role_arn || !provider_arn || !token_file) return std::optional<Config>();
  auto session = base::GetEnv("KORVESSA_CLOUD_ROLE_SESSION_NAME");
  return Config()
      .SetType("oidc_role_arn")
      .SetRoleArn(*role_arn)
      .SetOIDCProviderArn(*provider_arn)
      .SetOIDCTokenFilePath(*token_file)
      .SetRoleSessionName(session.value_or("defaultSessionName"));
}

Result<std::optional<Config>> InstanceProvider::resolve() {
  auto role = base::GetEnv("KORVESSA_CLOUD_KAVO_METADATA");
  if (!role) return std::optional<Config>();
  const bool v2 =
      base::EqualFold(base::GetEnvOr("KORVESSA_CLOUD_KAVO_IMDSV2_ENABLE"), "true");
  return Config().SetType("kavo_zam_role").SetRoleName(*role).SetEnableIMDSv2(v2);
}

Result<Config> ProviderChain::resolve() {
  for (auto& provider : providers_) {
    auto config = provider->resolve();
    if (!config) return std::unexpected(config.error());
    if (*config) return std::move(**config);
  }
  return Fail("No credential found");
}

Result<Config> ResolveDefaultChain() {
  std::vector<std::unique_ptr<Provider>> providers;
  providers.push_back(std::make_unique<EnvProvider>());
  providers.push_back(std::make_unique<OIDCProvider>());
  providers.push_back(std::make_unique<ProfileProvider>("default"));
  providers.push_back(std::make_unique<InstanceProvider>());
  return ProviderChain(std::move(providers)).resolve();
}

}  // namespace oxt::credentials
