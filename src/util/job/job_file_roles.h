#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "util/job/job_model.h"
#include "util/job/properties.h"

// Roles and job identity read from a job file. Each kind describes its
// roles as rows; one generic routine reads them.
namespace oxt::util {

// How a role's count key is judged.
enum class CountRule {
  kAtLeastOne,    // below 1 fails with the count message
  kExactlyOne,    // anything but 1 fails with the count message
  kSkipBelowOne,  // below 1 leaves the role out (the image is still checked)
  kSwitch,        // the key is an on/off switch; on means one pod
};

struct FileRoleRow {
  std::string_view type;       // role name sent to the service
  std::string_view count_key;  // "workers", or the switch key "chief"
  CountRule rule = CountRule::kAtLeastOne;
  std::string_view count_message;
  std::string_view image_message;
  std::string_view prefix;  // <prefix>_image, <prefix>_spec, <prefix>_cpu ...
};

// The private registry credentials a job file gives for all roles.
struct RegistryCredentials {
  std::string user;
  std::string password;
};

// Reads image_repo_username and image_repo_password (empty when absent).
RegistryCredentials ReadRegistryCredentials(const Properties& file);

// Whether a switch value is on: "1", "true", "yes" or "on" in any case, not
// trimmed.
bool SwitchIsOn(const std::string& value);

// Reads one role whose count key is present: the count strictly as an
// integer and the image key strictly (both fatal when missing or
// malformed), then the count and image checks, the registry credentials
// (only when both are non-blank), and the machine specification or the
// explicit resources.
// Returns nullopt when the role is left out.
Result<std::optional<JobSpec>> ReadRoleFromFile(
    const Properties& file, const FileRoleRow& row,
    const RegistryCredentials& registry);

// Reads every row in order, skipping roles whose count key is absent (or
// whose switch is off). The first failure ends the reading.
Result<std::vector<JobSpec>> ReadRolesFromFile(
    const Properties& file, std::span<const FileRoleRow> rows,
    const RegistryCredentials& registry);

// `name` is required and becomes DisplayName as written; `workspace_id` and
// `resource_id`, when present, replace the flag values as written.
Result<void> ReadJobIdentity(const Properties& file,
                             CreateJobConfiguration& config);

// The whole job file of a kind whose rules are only its role rows.
struct KindFileLayout {
  std::span<const FileRoleRow> roles;
  std::string_view no_role_message;
  bool skip_create_service_roles = false;  // read that key after the roles
};

// Loads the file (fatal on failure), reads the identity, the registry
// credentials, the roles, the optional skip_create_service_roles and the
// common keys, in that order.
Result<void> ReadJobFileWithLayout(const std::string& path,
                                   const KindFileLayout& layout,
                                   CreateJobConfiguration& config);

}  // namespace oxt::util
