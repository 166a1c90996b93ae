#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace oxt::credentials {

// What a credential is built from. Every field is optional: absent differs
// from empty. `Type` selects the kind (see NewCredential).
struct Config {
  std::optional<std::string> Type;
  std::optional<std::string> AccessKeyId;
  std::optional<std::string> AccessKeySecret;
  std::optional<std::string> OIDCProviderArn;
  std::optional<std::string> OIDCTokenFilePath;
  std::optional<std::string> RoleArn;
  std::optional<std::string> RoleSessionName;
  std::optional<std::string> PublicKeyId;
  std::optional<std::string> RoleName;
  std::optional<bool> EnableIMDSv2;
  std::optional<int> MetadataTokenDuration;  // seconds
  std::optional<int> SessionExpiration;      // seconds, rsa_key_pair
  std::optional<std::string> PrivateKeyFile;
  std::optional<std::string> BearerToken;
  std::optional<std::string> SecurityToken;
  std::optional<int> RoleSessionExpiration;  // seconds, role kinds
  std::optional<std::string> Policy;
  // Host override: the key-pair call's security token service host, and the
  // instance metadata service address of kavo_zam_role. A value may carry an
  // explicit "http://" or "https://" scheme.
  std::optional<std::string> Host;
  std::optional<int> Timeout;         // read time limit of fetches, seconds
  std::optional<int> ConnectTimeout;  // connect time limit of fetches, seconds
  std::optional<std::string> Proxy;
  std::optional<double> InAdvanceScale;
  std::optional<std::string> Url;
  // Security token service host; may carry an explicit scheme like Host.
  std::optional<std::string> STSEndpoint;
  std::optional<std::string> ExternalId;

  Config& SetType(std::string v);
  Config& SetAccessKeyId(std::string v);
  Config& SetAccessKeySecret(std::string v);
  Config& SetOIDCProviderArn(std::string v);
  Config& SetOIDCTokenFilePath(std::string v);
  Config& SetRoleArn(std::string v);
  Config& SetRoleSessionName(std::string v);
  Config& SetPublicKeyId(std::string v);
  Config& SetRoleName(std::string v);
  Config& SetEnableIMDSv2(bool v);
  Config& SetMetadataTokenDuration(int v);
  Config& SetSessionExpiration(int v);
  Config& SetPrivateKeyFile(std::string v);
  Config& SetBearerToken(std::string v);
  Config& SetSecurityToken(std::string v);
  Config& SetRoleSessionExpiration(int v);
  Config& SetPolicy(std::string v);
  Config& SetHost(std::string v);
  Config& SetTimeout(int v);
  Config& SetConnectTimeout(int v);
  Config& SetProxy(std::string v);
  Config& SetInAdvanceScale(double v);
  // Stores the URL; the empty string stores the value of
  // KORVESSA_CLOUD_CREDENTIALS_URI instead ("" when unset).
  Config& SetURLCredential(std::string v);
  Config& SetSTSEndpoint(std::string v);
  Config& SetExternalId(std::string v);
};

}  // namespace oxt::credentials
