#pragma once

#include <string>

#include "credentials/session_credential.h"

namespace oxt::credentials {

// Kinds whose temporary keys come from the security token service.

// AssumeRole, signed with a long-term key pair (HMAC-SHA1).
class ZAMRoleArnCredential : public RefreshingCredential {
 public:
  struct Settings {
    std::string AccessKeyId;
    std::string AccessKeySecret;
    std::string RoleArn;
    std::string RoleSessionName;
    int RoleSessionExpiration = 0;  // seconds; <= 0 asks for one hour
    std::string Policy;
    std::string ExternalId;
  };
  ZAMRoleArnCredential(Settings settings, Runtime runtime);
  std::string GetType() override { return "zam_role_arn"; }

 protected:
  Result<void> Fetch() override;

 private:
  Settings s_;
};

// GenerateSessionAccessKey, signed with an RSA private key (SHA256withRSA).
// Its sessions carry no security token.
class RsaKeyPairCredential : public RefreshingCredential {
 public:
  // `private_key` is the base64 body of a PKCS#8 key (armour lines removed).
  RsaKeyPairCredential(std::string private_key, std::string public_key_id,
                       int session_expiration, Runtime runtime);
  Result<std::string> GetSecurityToken() override { return std::string(); }
  std::string GetType() override { return "rsa_key_pair"; }

 protected:
  Result<void> Fetch() override;

 private:
  std::string private_key_;
  std::string public_key_id_;
  int session_expiration_;
};

// AssumeRoleWithOIDC: unsigned; the OIDC token from a file goes in the body.
class OIDCCredential : public RefreshingCredential {
 public:
  struct Settings {
    std::string AccessKeyId;
    std::string AccessKeySecret;
    std::string RoleArn;
    std::string OIDCProviderArn;
    std::string OIDCTokenFilePath;
    std::string Policy;
    std::string RoleSessionName;
    int RoleSessionExpiration = 0;  // seconds; sent only when > 0
  };
  OIDCCredential(Settings settings, Runtime runtime);
  std::string GetType() override { return "oidc_role_arn"; }

 protected:
  Result<void> Fetch() override;

 private:
  Settings s_;
};

}  // namespace oxt::credentials
