#pragma once

#include <string>

#include "credentials/session_credential.h"

namespace oxt::credentials {

// Temporary keys from a credentials URI: a plain GET of the URL answers
// JSON with AccessKeyId, AccessKeySecret, SecurityToken and Expiration.
class URLCredential : public RefreshingCredential {
 public:
  explicit URLCredential(std::string url);
  std::string GetType() override { return "credential_uri"; }
  const std::string& url() const { return url_; }

 protected:
  Result<void> Fetch() override;

 private:
  std::string url_;
};

}  // namespace oxt::credentials
