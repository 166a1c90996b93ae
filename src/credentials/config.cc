/*
 * Defines Config's chainable setters. Each one stores its argument in the field of the same name,
 * which makes that optional present, and returns the Config so that calls can be chained.
 * SetURLCredential is the one setter that can put an environment value in place of an empty
 * argument.
 */
#include "credentials/config.h"

#include <utility>

#include "base/env.h"

namespace oxt::credentials {

// Expands to one setter per field. Assigning the moved argument makes the optional present even
// for an empty string or a zero, so a set empty value stays distinct from an absent one.
#define OXT_CRED_SETTER(Field, T)         \
  Config& Config::Set##Field(T v) {       \
    Field = std::move(v);                 \
    return *this;                         \
  }

OXT_CRED_SETTER(Type, std::string)
OXT_CRED_SETTER(AccessKeyId, std::string)
OXT_CRED_SETTER(AccessKeySecret, std::string)
OXT_CRED_SETTER(OIDCProviderArn, std::string)
OXT_CRED_SETTER(OIDCTokenFilePath, std::string)
OXT_CRED_SETTER(RoleArn, std::string)
OXT_CRED_SETTER(RoleSessionName, std::string)
OXT_CRED_SETTER(PublicKeyId, std::string)
OXT_CRED_SETTER(RoleName, std::string)
OXT_CRED_SETTER(EnableIMDSv2, bool)
OXT_CRED_SETTER(MetadataTokenDuration, int)
OXT_CRED_SETTER(SessionExpiration, int)
OXT_CRED_SETTER(PrivateKeyFile, std::string)
OXT_CRED_SETTER(BearerToken, std::string)
OXT_CRED_SETTER(SecurityToken, std::string)
OXT_CRED_SETTER(RoleSessionExpiration, int)
OXT_CRED_SETTER(Policy, std::string)
OXT_CRED_SETTER(Host, std::string)
OXT_CRED_SETTER(Timeout, int)
OXT_CRED_SETTER(ConnectTimeout, int)
OXT_CRED_SETTER(Proxy, std::string)
OXT_CRED_SETTER(InAdvanceScale, double)
OXT_CRED_SETTER(STSEndpoint, std::string)
OXT_CRED_SETTER(ExternalId, std::string)

#undef OXT_CRED_SETTER

Config& Config::SetURLCredential(std::string v) {
  // An empty argument is replaced by the environment value. Url still becomes present, holding ""
  // when both the argument and the variable are empty.
  if (v.empty()) v = base::GetEnvOr("KORVESSA_CLOUD_CREDENTIALS_URI");
  Url = std::move(v);
  return *this;
}

}  // namespace oxt::credentials
