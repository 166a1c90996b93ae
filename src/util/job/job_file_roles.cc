/*
 * Reads job identity and roles from a loaded job file. ReadJobFileWithLayout drives the whole
 * read: load, identity, credentials, then the roles through ReadRolesFromFile and
 * ReadRoleFromFile, then the optional skip key and the common keys. Each FileRoleRow names a
 * role's keys and the rule applied to its count.
 */
#include "util/job/job_file_roles.h"

#include "util/job/job_file_source.h"
#include "util/job/job_file_values.h"
#include "util/job/text.h"

namespace oxt::util {
namespace {

// A whitespace-only string counts as blank.
bool IsBlank(const std::string& s) { return detail::TrimSpace(s).empty(); }

}  // namespace

RegistryCredentials ReadRegistryCredentials(const Properties& file) {
  RegistryCredentials r;
  if (const std::string* v = file.Find("image_repo_username")) r.user = *v;
  if (const std::string* v = file.Find("image_repo_password")) r.password = *v;
  return r;
}

// For example, "TRUE" and "On" are on, while "2" and " true" are off.
bool SwitchIsOn(const std::string& value) {
  const std::string v = detail::ToLower(value);
  return v == "1" || v == "true" || v == "yes" || v == "on";
}

Result<std::optional<JobSpec>> ReadRoleFromFile(
    const Properties& file, const FileRoleRow& row,
    const RegistryCredentials& registry) {
  const std::string count_key(row.count_key);
  const std::string prefix(row.prefix);
  // Switch rows never read a count: the key is only a switch, and an on switch means one pod.
  int64_t count = 1;
  if (row.rule != CountRule::kSwitch) {
    auto n = MustGetInt64(file, count_key);
    if (!n) return Fail(std::move(n.error()));
    count = *n;
  }
  // The image is read before the count rules apply. So a missing image key fails even for a
  // kSkipBelowOne role whose count is 0.
  auto image_value = MustGetString(file, prefix + "_image");
  if (!image_value) return Fail(std::move(image_value.error()));
  const std::string& image = *image_value;

  auto fail = [](std::string_view message) {
    return Fail(std::string(message), ErrorKind::kValidation);
  };
  switch (row.rule) {
    case CountRule::kAtLeastOne:
      // For example, a count of 0 fails here; under kExactlyOne, a count of 2 fails as well.
      if (count < 1) return fail(row.count_message);
      break;
    case CountRule::kExactlyOne:
      if (count != 1) return fail(row.count_message);
      break;
    case CountRule::kSkipBelowOne:
    case CountRule::kSwitch:
      break;
  }
  if (IsBlank(image)) return fail(row.image_message);
  // A kSkipBelowOne role with count 0 returns nullopt only after its image has passed the blank
  // check.
  if (row.rule == CountRule::kSkipBelowOne && count < 1) {
    return std::optional<JobSpec>();
  }

  JobSpec role;
  role.Type = std::string(row.type);
  role.Image = std::string(detail::TrimSpace(image));
  role.PodCount = count;
  // The credentials are set only when both are non-blank; otherwise neither is set.
  if (!IsBlank(registry.user) && !IsBlank(registry.password)) {
    role.ImageRepoUserName = registry.user;
    role.ImageRepoPassword = registry.password;
  }
  // The presence of <prefix>_spec decides: when it is present, resources are never read from the
  // file.
  if (const std::string* spec = file.Find(prefix + "_spec")) {
    // A blank specification leaves the role with neither a specification
    // nor resources.
    role.KavoSpec = std::string(detail::TrimSpace(*spec));
  } else {
    role.ResourceConfig = makeResourceConfig(file, prefix);
  }
  return role;
}

Result<std::vector<JobSpec>> ReadRolesFromFile(
    const Properties& file, std::span<const FileRoleRow> rows,
    const RegistryCredentials& registry) {
  std::vector<JobSpec> roles;
  for (const FileRoleRow& row : rows) {
    // Only the key's presence is checked here. ReadRoleFromFile parses the value strictly.
    const std::string* count = file.Find(row.count_key);
    if (count == nullptr) continue;
    if (row.rule == CountRule::kSwitch && !SwitchIsOn(*count)) continue;
    auto role = ReadRoleFromFile(file, row, registry);
    if (!role) return Fail(role.error());
    // A role that returns nullopt is dropped without error.
    if (*role) roles.push_back(std::move(**role));
  }
  return roles;
}

Result<void> ReadJobIdentity(const Properties& file,
                             CreateJobConfiguration& config) {
  const std::string* name = file.Find("name");
  // Only a missing key fails; an empty name is accepted.
  if (name == nullptr) {
    return Fail("name is required to submit a job", ErrorKind::kValidation);
  }
  config.DisplayName = *name;
  if (const std::string* v = file.Find("workspace_id")) config.WorkspaceId = *v;
  if (const std::string* v = file.Find("resource_id")) config.ResourceId = *v;
  return {};
}

Result<void> ReadJobFileWithLayout(const std::string& path,
                                   const KindFileLayout& layout,
                                   CreateJobConfiguration& config) {
  auto loaded = MustLoadJobFile(path);
  if (!loaded) return Fail(std::move(loaded.error()));
  const Properties& file = *loaded;
  if (auto r = ReadJobIdentity(file, config); !r) return r;
  const RegistryCredentials registry = ReadRegistryCredentials(file);
  auto roles = ReadRolesFromFile(file, layout.roles, registry);
  if (!roles) return Fail(roles.error());
  // When no row produced a role, this fails with the kind's message.
  if (roles->empty()) {
    return Fail(std::string(layout.no_role_message), ErrorKind::kValidation);
  }
  config.JobSpecs = std::move(*roles);
  if (layout.skip_create_service_roles) {
    readArrayFromConfigFile("skip_create_service_roles", file,
                            config.SkipCreateServiceRoles);
  }
  // The common keys are read last, after JobSpecs has been stored.
  return readCommonParameters(file, config);
}

}  // namespace oxt::util
