/*
 * Declares three fixed credential kinds over the Credential interface: plain access keys, access
 * keys with a security token, and a bearer token. Each keeps its values in private strings set
 * once by the constructor and overrides the same six Credential methods.
 */
#pragma once

#include <string>

#include "credentials/credential.h"

namespace oxt::credentials {

// Fixed kinds: they hold their values and never fail or fetch.

class AccessKeyCredential : public Credential {
 public:
  AccessKeyCredential(std::string access_key_id, std::string access_key_secret);
  Result<std::string> GetAccessKeyId() override;
  Result<std::string> GetAccessKeySecret() override;
  std::string GetBearerToken() override;
  Result<CredentialModel> GetCredential() override;
  Result<std::string> GetSecurityToken() override;
  std::string GetType() override;

 private:
  std::string access_key_id_;
  std::string access_key_secret_;
};

class StsTokenCredential : public Credential {
 public:
  StsTokenCredential(std::string access_key_id, std::string access_key_secret,
                     std::string security_token);
  Result<std::string> GetAccessKeyId() override;
  Result<std::string> GetAccessKeySecret() override;
  std::string GetBearerToken() override;
  Result<CredentialModel> GetCredential() override;
  Result<std::string> GetSecurityToken() override;
  std::string GetType() override;

 private:
  std::string access_key_id_;
  std::string access_key_secret_;
  std::string security_token_;
};

class BearerTokenCredential : public Credential {
 public:
  // explicit stops a plain string from turning into a credential by implicit conversion.
  explicit BearerTokenCredential(std::string bearer_token);
  Result<std::string> GetAccessKeyId() override;
  Result<std::string> GetAccessKeySecret() override;
  std::string GetBearerToken() override;
  Result<CredentialModel> GetCredential() override;
  Result<std::string> GetSecurityToken() override;
  std::string GetType() override;

 private:
  std::string bearer_token_;
};

}  // namespace oxt::credentials
