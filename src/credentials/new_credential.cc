#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "base/env.h"
#include "credentials/credential.h"
#include "credentials/kavo_zam_role_credential.h"
#include "credentials/provider_chain.h"
#include "credentials/static_credentials.h"
#include "credentials/sts_credentials.h"
#include "credentials/url_credential.h"

namespace oxt::credentials {
namespace {

const std::string& Value(const std::optional<std::string>& v) {
  static const std::string kEmpty;
  return v ? *v : kEmpty;
}

// First required field that is absent or empty, as its error.
std::optional<Error> Require(
    std::initializer_list<std::pair<const std::optional<std::string>*, const char*>> fields) {
  for (const auto& [field, name] : fields) {
    if (Value(*field).empty()) {
      return Error(std::string(name) + " cannot be empty", ErrorKind::kValidation);
    }
  }
  return std::nullopt;
}

Runtime RuntimeOf(const Config& c, bool with_sts_endpoint) {
  Runtime r;
  r.ReadTimeout = c.Timeout.value_or(0);
  r.ConnectTimeout = c.ConnectTimeout.value_or(0);
  r.Proxy = Value(c.Proxy);
  r.Host = Value(c.Host);
  if (with_sts_endpoint) r.STSEndpoint = Value(c.STSEndpoint);
  return r;
}

// The key file without its armour lines: every line that is not a
// "----" marker, each followed by a line feed.
Result<std::string> ReadPrivateKeyFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    return Fail("InvalidPath: Can not open PrivateKeyFile, err is open " + path + ": " +
                    std::strerror(errno),
                ErrorKind::kIo);
  }
  std::string key, line;
  while (std::getline(in, line)) {
    if (line.size() > 3 && line.starts_with("----")) continue;
    key.append(line).push_back('\n');
  }
  return key;
}

}  // namespace

Result<std::unique_ptr<Credential>> NewCredential(const Config& c) {
  const std::string& type = Value(c.Type);
  if (type == "access_key") {
    if (auto e = Require({{&c.AccessKeyId, "AccessKeyId"},
                          {&c.AccessKeySecret, "AccessKeySecret"}})) {
      return Fail(*e);
    }
    return std::make_unique<AccessKeyCredential>(*c.AccessKeyId, *c.AccessKeySecret);
  }
  if (type == "sts") {
    if (auto e = Require({{&c.AccessKeyId, "AccessKeyId"},
                          {&c.AccessKeySecret, "AccessKeySecret"},
                          {&c.SecurityToken, "SecurityToken"}})) {
      return Fail(*e);
    }
    return std::make_unique<StsTokenCredential>(*c.AccessKeyId, *c.AccessKeySecret,
                                                *c.SecurityToken);
  }
  if (type == "bearer") {
    if (auto e = Require({{&c.BearerToken, "BearerToken"}})) return Fail(*e);
    return std::make_unique<BearerTokenCredential>(*c.BearerToken);
  }
  if (type == "credentials_uri") {
    std::string url = Value(c.Url);
    if (url.empty()) url = base::GetEnvOr("KORVESSA_CLOUD_CREDENTIALS_URI");
    return std::make_unique<URLCredential>(std::move(url));
  }
  if (type == "kavo_zam_role") {
    double scale = c.InAdvanceScale.value_or(0);
    if (!(scale > 0 && scale < 1)) scale = 0;
    return std::make_unique<KavoZAMRoleCredential>(
        Value(c.RoleName), c.EnableIMDSv2.value_or(false),
        c.MetadataTokenDuration.value_or(0), scale, RuntimeOf(c, false));
  }
  if (type == "zam_role_arn") {
    if (auto e = Require({{&c.AccessKeyId, "AccessKeyId"},
                          {&c.AccessKeySecret, "AccessKeySecret"},
                          {&c.RoleArn, "RoleArn"},
                          {&c.RoleSessionName, "RoleSessionName"}})) {
      return Fail(*e);
    }
    ZAMRoleArnCredential::Settings s;
    s.AccessKeyId = *c.AccessKeyId;
    s.AccessKeySecret = *c.AccessKeySecret;
    s.RoleArn = *c.RoleArn;
    s.RoleSessionName = *c.RoleSessionName;
    s.RoleSessionExpiration = c.RoleSessionExpiration.value_or(0);
    s.Policy = Value(c.Policy);
    s.ExternalId = Value(c.ExternalId);
    return std::make_unique<ZAMRoleArnCredential>(std::move(s), RuntimeOf(c, true));
  }
  if (type == "rsa_key_pair") {
    if (auto e = Require({{&c.PrivateKeyFile, "PrivateKeyFile"},
                          {&c.PublicKeyId, "PublicKeyId"}})) {
      return Fail(*e);
    }
    auto key = ReadPrivateKeyFile(*c.PrivateKeyFile);
    if (!key) return std::unexpected(key.error());
    return std::make_unique<RsaKeyPairCredential>(std::move(*key), *c.PublicKeyId,
                                                  c.SessionExpiration.value_or(0),
                                                  RuntimeOf(c, true));
  }
  if (type == "oidc_role_arn") {
    if (auto e = Require({{&c.RoleArn, "RoleArn"}, {&c.OIDCProviderArn, "OIDCProviderArn"}})) {
      return Fail(*e);
    }
    OIDCCredential::Settings s;
    s.AccessKeyId = Value(c.AccessKeyId);
    s.AccessKeySecret = Value(c.AccessKeySecret);
    s.RoleArn = *c.RoleArn;
    s.OIDCProviderArn = *c.OIDCProviderArn;
    s.OIDCTokenFilePath = Value(c.OIDCTokenFilePath);
    s.Policy = Value(c.Policy);
    s.RoleSessionName = Value(c.RoleSessionName);
    s.RoleSessionExpiration = c.RoleSessionExpiration.value_or(0);
    return std::make_unique<OIDCCredential>(std::move(s), RuntimeOf(c, true));
  }
  return Fail(std::string(kInvalidTypeMessage), ErrorKind::kValidation);
}

Result<std::unique_ptr<Credential>> NewCredential() {
  auto config = ResolveDefaultChain();
  if (!config) return std::unexpected(config.error());
  return NewCredential(*config);
}

}  // namespace oxt::credentials
