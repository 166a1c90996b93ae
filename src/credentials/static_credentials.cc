/*
 * Implements the three fixed kinds. Each getter returns the value given to the constructor, or an
 * empty string where the kind has no such value, and none of them fetches or returns an error.
 * GetCredential copies the held values into a CredentialModel and sets Type from GetType, leaving
 * the fields the kind lacks at their defaults.
 */
#include "credentials/static_credentials.h"

#include <utility>

namespace oxt::credentials {

AccessKeyCredential::AccessKeyCredential(std::string access_key_id,
                                         std::string access_key_secret)
    : access_key_id_(std::move(access_key_id)),
      access_key_secret_(std::move(access_key_secret)) {}

Result<std::string> AccessKeyCredential::GetAccessKeyId() { return access_key_id_; }
Result<std::string> AccessKeyCredential::GetAccessKeySecret() {
  return access_key_secret_;
}
std::string AccessKeyCredential::GetBearerToken() { return ""; }
// An access key carries no session token, so callers get an empty string rather than an error.
Result<std::string> AccessKeyCredential::GetSecurityToken() { return ""; }
std::string AccessKeyCredential::GetType() { return "access_key"; }
// SecurityToken and BearerToken are left unset here.
Result<CredentialModel> AccessKeyCredential::GetCredential() {
  CredentialModel m;
  m.AccessKeyId = access_key_id_;
  m.AccessKeySecret = access_key_secret_;
  m.Type = GetType();
  return m;
}

StsTokenCredential::StsTokenCredential(std::string access_key_id,
                                       std::string access_key_secret,
                                       std::string security_token)
    : access_key_id_(std::move(access_key_id)),
      access_key_secret_(std::move(access_key_secret)),
      security_token_(std::move(security_token)) {}

Result<std::string> StsTokenCredential::GetAccessKeyId() { return access_key_id_; }
Result<std::string> StsTokenCredential::GetAccessKeySecret() {
  return access_key_secret_;
}
std::string StsTokenCredential::GetBearerToken() { return ""; }
Result<std::string> StsTokenCredential::GetSecurityToken() { return security_token_; }
// These type strings are what GetCredential puts in Type.
std::string StsTokenCredential::GetType() { return "sts"; }
Result<CredentialModel> StsTokenCredential::GetCredential() {
  CredentialModel m;
  m.AccessKeyId = access_key_id_;
  m.AccessKeySecret = access_key_secret_;
  m.SecurityToken = security_token_;
  m.Type = GetType();
  return m;
}

BearerTokenCredential::BearerTokenCredential(std::string bearer_token)
    : bearer_token_(std::move(bearer_token)) {}

Result<std::string> BearerTokenCredential::GetAccessKeyId() { return ""; }
Result<std::string> BearerTokenCredential::GetAccessKeySecret() { return ""; }
std::string BearerTokenCredential::GetBearerToken() { return bearer_token_; }
Result<std::string> BearerTokenCredential::GetSecurityToken() { return ""; }
std::string BearerTokenCredential::GetType() { return "bearer"; }
// Only the bearer token and Type are set, and the key fields stay at their defaults.
Result<CredentialModel> BearerTokenCredential::GetCredential() {
  CredentialModel m;
  m.BearerToken = bearer_token_;
  m.Type = GetType();
  return m;
}

}  // namespace oxt::credentials
