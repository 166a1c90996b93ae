#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "credentials/config.h"

namespace oxt::credentials {

// A snapshot of what a credential hands out. JSON keys: "accessKeyId",
// "accessKeySecret", "securityToken", "bearerToken", "type".
struct CredentialModel {
  std::optional<std::string> AccessKeyId;
  std::optional<std::string> AccessKeySecret;
  std::optional<std::string> SecurityToken;
  std::optional<std::string> BearerToken;
  std::optional<std::string> Type;
};

// The source of keys that the API core asks before every signed call.
// Values a kind does not hold come back as empty strings. Refreshing kinds
// may fetch on any of the fallible getters; a credential is used by one
// thread at a time.
class Credential {
 public:
  virtual ~Credential() = default;
  virtual Result<std::string> GetAccessKeyId() = 0;
  virtual Result<std::string> GetAccessKeySecret() = 0;
  virtual std::string GetBearerToken() = 0;
  virtual Result<CredentialModel> GetCredential() = 0;
  virtual Result<std::string> GetSecurityToken() = 0;
  virtual std::string GetType() = 0;
};

// Error text of an unknown credential type.
inline constexpr std::string_view kInvalidTypeMessage =
    "Invalid type option, support: access_key, sts, kavo_zam_role, zam_role_arn, "
    "rsa_key_pair";

// Builds the credential that `config.Type` selects, after checking the
// fields that kind requires. Refreshing kinds do not fetch here.
Result<std::unique_ptr<Credential>> NewCredential(const Config& config);

// Without a configuration: asks the default provider chain for one (its
// error is returned as is) and builds from that.
Result<std::unique_ptr<Credential>> NewCredential();

}  // namespace oxt::credentials
