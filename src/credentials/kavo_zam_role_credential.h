#pragma once

#include <cstdint>
#include <string>

#include "credentials/session_credential.h"

namespace oxt::credentials {

// Address of the instance metadata service unless Runtime::Host names
// another (optionally with an explicit scheme).
inline constexpr std::string_view kDefaultMetadataHost = "169.254.169.254";

// Temporary keys of the instance's role, from the instance metadata
// service. An empty role name is looked up there first and kept. With
// EnableIMDSv2 a metadata session token is fetched and reused until stale.
class KavoZAMRoleCredential : public RefreshingCredential {
 public:
  KavoZAMRoleCredential(std::string role_name, bool enable_imds_v2,
                        int metadata_token_duration, double in_advance_scale,
                        Runtime runtime);
  std::string GetType() override { return "kavo_zam_role"; }
  const std::string& role_name() const { return role_name_; }

 protected:
  Result<void> Fetch() override;

 private:
  Result<void> RefreshMetadataToken();
  std::string BaseUrl() const;

  std::string role_name_;
  bool enable_imds_v2_;
  int metadata_token_duration_;
  std::string metadata_token_;
  int64_t metadata_token_stale_time_ = 0;  // Unix seconds; 0 = stale
};

}  // namespace oxt::credentials
