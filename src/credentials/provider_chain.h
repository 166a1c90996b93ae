#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "credentials/config.h"

namespace oxt::credentials {

// One source of a credentials configuration. `resolve` yields a
// configuration (use it), nothing (ask the next provider) or an error
// (stop with it).
class Provider {
 public:
  virtual ~Provider() = default;
  virtual Result<std::optional<Config>> resolve() = 0;
};

// KORVESSA_CLOUD_ACCESS_KEY_ID (or _Id) and KORVESSA_CLOUD_ACCESS_KEY_SECRET.
class EnvProvider : public Provider {
 public:
  Result<std::optional<Config>> resolve() override;
};

// KORVESSA_CLOUD_ROLE_ARN, KORVESSA_CLOUD_OIDC_PROVIDER_ARN and
// KORVESSA_CLOUD_OIDC_TOKEN_FILE, all set.
class OIDCProvider : public Provider {
 public:
  Result<std::optional<Config>> resolve() override;
};

// One section of the INI credentials profile file: the file named by
// KORVESSA_CLOUD_CREDENTIALS_FILE, else ~/.korvessacloud/credentials.
class ProfileProvider : public Provider {
 public:
  explicit ProfileProvider(std::string profile) : profile_(std::move(profile)) {}
  Result<std::optional<Config>> resolve() override;

 private:
  std::string profile_;
};

// KORVESSA_CLOUD_KAVO_METADATA names the instance role.
class InstanceProvider : public Provider {
 public:
  Result<std::optional<Config>> resolve() override;
};

// Asks its providers in order: the first configuration wins, the first
// error stops; when none yields one it fails with "No credential found".
class ProviderChain {
 public:
  explicit ProviderChain(std::vector<std::unique_ptr<Provider>> providers)
      : providers_(std::move(providers)) {}
  Result<Config> resolve();

 private:
  std::vector<std::unique_ptr<Provider>> providers_;
};

// The default chain: environment, OIDC, profile "default", instance.
Result<Config> ResolveDefaultChain();

}  // namespace oxt::credentials
