/*
 * Turns the two hyper-node scheduling options, each a "Role=Value,..." string, into a per-role map
 * stored on SubmitConfiguration, copies a role's entry onto its JobSpec, and warns about role
 * names a job type lacks. setHyperNodeSchedulingConfig parses lazily: the first call made while
 * the map is absent and either raw string is non-empty does the parsing.
 * validateHyperNodeRolesForJobType only reads a map that has already been parsed. A fixed table
 * maps job type names to their roles.
 */
#include "util/job/hyper_node.h"

#include <array>
#include <map>
#include <optional>

#include "util/console/console.h"
#include "util/job/text.h"

namespace oxt::util {
namespace {

// One table row: a job type name and the role names it accepts.
struct JobTypeRoles {
  std::string_view job_type;
  std::span<const std::string_view> roles;
};

constexpr std::string_view kTfRoles[] = {"Worker", "PS",       "Master",
                                         "Chief",  "Evaluator", "GraphLearn"};
constexpr std::string_view kWorkerMasterRoles[] = {"Worker", "Master"};
constexpr std::string_view kWorkerRoles[] = {"Worker"};
constexpr std::string_view kWorkerHeadRoles[] = {"Worker", "Head"};

// Rows are found by exact job type string. Each role list's order is the order the warning text
// shows.
constexpr std::array<JobTypeRoles, 9> kJobTypeRoles = {{
    {"TFJob", kTfRoles},
    {"PyTorchJob", kWorkerMasterRoles},
    {"XGBoostJob", kWorkerMasterRoles},
    {"FlinkBatchJob", kWorkerMasterRoles},
    {"MPIJob", kWorkerRoles},
    {"ElasticBatchJob", kWorkerRoles},
    {"RayTaskJob", kWorkerRoles},
    {"RayJob", kWorkerHeadRoles},
    {"DravixJob", kWorkerHeadRoles},
}};

// The accepted policy values, matched exactly and case-sensitively.
constexpr std::string_view kQualityPolicies[] = {
    "AlwaysRequire", "InitialRequireThenPrefer", "AlwaysPrefer"};

// One "Role=Value,..." option: its flag name for messages and how to check
// a value.
struct RawOption {
  std::string_view flag;
  // Returns the error tail for a bad value, or nullopt when it is good.
  std::optional<std::string> (*check)(std::string_view value);
};

// Splits a "Role=Value,Role2=Value2" string; later items for the same role
// replace earlier ones.
Result<std::map<std::string, std::string>> ParseRoleValues(
    const std::string& raw, const RawOption& option) {
  // A std::map keeps roles sorted by name and lets a later item for the same role overwrite an
  // earlier one.
  std::map<std::string, std::string> out;
  for (const std::string& piece : detail::Split(raw, ',')) {
    const std::string item(detail::TrimSpace(piece));
    // Empty pieces are skipped, so "Worker=3, ,PS=2" yields two entries.
    if (item.empty()) continue;
    // The item splits at the first '='. For example, "a=b=c" gives role "a" and value "b=c", and
    // that value is then checked.
    const size_t eq = item.find('=');
    if (eq == std::string::npos) {
      return Fail("invalid " + std::string(option.flag) + " format: " + item +
                      ", expected format: RoleName=Value,RoleName2=Value2",
                  ErrorKind::kValidation);
    }
    const std::string role(detail::TrimSpace(std::string_view(item).substr(0, eq)));
    const std::string value(detail::TrimSpace(std::string_view(item).substr(eq + 1)));
    if (role.empty()) {
      return Fail("invalid " + std::string(option.flag) +
                      ": role name cannot be empty in " + item,
                  ErrorKind::kValidation);
    }
    // The check runs on the trimmed value. Its message is embedded in the error together with the
    // whole item.
    if (auto bad = option.check(value)) {
      return Fail("invalid " + std::string(option.flag) + ": " + *bad +
                      " in " + item,
                  ErrorKind::kValidation);
    }
    // Keys are case-sensitive. " Worker = 3 ,Worker=5" ends with Worker 5, while "worker" would be
    // a separate key.
    out[role] = value;
  }
  return out;
}

// Only the success of ParseInt32 is tested. A value it cannot parse, for example "3000000000", is
// rejected.
std::optional<std::string> CheckMinAvailable(std::string_view value) {
  if (detail::ParseInt32(value)) return std::nullopt;
  return "value must be an integer";
}

std::optional<std::string> CheckQualityPolicy(std::string_view value) {
  for (std::string_view p : kQualityPolicies) {
    if (value == p) return std::nullopt;
  }
  return "QualityPolicy must be one of AlwaysRequire, "
         "InitialRequireThenPrefer, AlwaysPrefer";
}

}  // namespace

std::span<const std::string_view> SupportedRolesForJobType(
    std::string_view job_type) {
  for (const auto& row : kJobTypeRoles) {
    if (row.job_type == job_type) return row.roles;
  }
  return {};
}

Result<void> parseHyperNodeSchedulingConfigs(SubmitConfiguration& submit) {
  // The map is created or reset before parsing. A failed parse therefore leaves an empty map in
  // place, and setHyperNodeSchedulingConfig will not parse again.
  auto& configs = submit.HyperNodeSchedulingConfigs.emplace();
  auto min_available = ParseRoleValues(
      submit.HyperNodeSchedulingMinAvailableRaw,
      {"hyper_node_scheduling_min_available", &CheckMinAvailable});
  // The minimum string is parsed first, so its error is reported even when the policy string is
  // also bad.
  if (!min_available) return Fail(min_available.error());
  auto policies = ParseRoleValues(
      submit.HyperNodeSchedulingQualityPolicyRaw,
      {"hyper_node_scheduling_quality_policy", &CheckQualityPolicy});
  if (!policies) return Fail(policies.error());

  std::map<std::string, HyperNodeSchedulingConfig> merged;
  for (const auto& [role, value] : *min_available) {
    // CheckMinAvailable already parsed this value successfully, so dereferencing gives the same
    // number.
    merged[role].MinAvailable = *detail::ParseInt32(value);
  }
  for (const auto& [role, value] : *policies) {
    merged[role].QualityPolicy = value;
  }
  // Entries are kept only when MinAvailable > 0 or a policy is set. "Worker=0" alone is dropped;
  // "Worker=0" with a policy is kept with MinAvailable 0.
  for (auto& [role, config] : merged) {
    if (config.MinAvailable > 0 || !config.QualityPolicy.empty()) {
      configs.emplace(role, std::move(config));
    }
  }
  return {};
}

Result<void> setHyperNodeSchedulingConfig(JobSpec& role,
                                          SubmitConfiguration& submit) {
  // Parses only when no map exists yet and at least one raw string is non-empty.
  if (!submit.HyperNodeSchedulingConfigs &&
      (!submit.HyperNodeSchedulingMinAvailableRaw.empty() ||
       !submit.HyperNodeSchedulingQualityPolicyRaw.empty())) {
    if (auto parsed = parseHyperNodeSchedulingConfigs(submit); !parsed) {
      return parsed;
    }
  }
  // Without parsed options, the role is left unchanged.
  if (!submit.HyperNodeSchedulingConfigs) return {};
  // The lookup uses role.Type exactly, so the case must match.
  auto it = submit.HyperNodeSchedulingConfigs->find(role.Type);
  if (it != submit.HyperNodeSchedulingConfigs->end()) {
    role.HyperNodeSchedulingConfig = it->second;
  }
  return {};
}

void validateHyperNodeRolesForJobType(const SubmitConfiguration& submit,
                                      std::string_view job_type) {
  // Returns without output when the options were never parsed or no entry survived.
  if (!submit.HyperNodeSchedulingConfigs ||
      submit.HyperNodeSchedulingConfigs->empty()) {
    return;
  }
  const auto supported = SupportedRolesForJobType(job_type);
  // An unknown job type has no role list, so it produces no warnings.
  if (supported.empty()) return;
  std::vector<std::string> names(supported.begin(), supported.end());
  const std::string list = detail::Join(names, ", ");
  for (const auto& [role, config] : *submit.HyperNodeSchedulingConfigs) {
    bool known = false;
    // A case-sensitive linear scan: "worker" under TFJob produces a warning.
    for (std::string_view s : supported) known = known || s == role;
    if (!known) {
      WARN("Role '" + role + "' is not a valid role for job type '" +
           std::string(job_type) + "'. Supported roles: " + list +
           ". This configuration will be ignored.");
    }
  }
}

}  // namespace oxt::util
