// The kinds with a Head role: Ray (always exactly one head) and Dravix
// (a head only in distributed execution mode).

#include <array>

#include "util/job/generator.h"
#include "util/job/job_file_roles.h"
#include "util/job/job_file_source.h"
#include "util/job/job_file_values.h"
#include "util/job/job_kinds.h"
#include "util/job/kind_rows.h"

namespace oxt::util {
namespace {

using detail::HeadFlagsRow;
using detail::RoleTexts;
using detail::WorkerFlagsRow;

std::unexpected<Error> Invalid(std::string_view message) {
  return Fail(std::string(message), ErrorKind::kValidation);
}

// Help and error texts for the worker rows. Dravix reuses these same texts, so its worker flags
// and messages also speak of ray worker nodes.
constexpr RoleTexts kRayWorkerTexts = {
    "worker_image can not be empty",
    "the worker number to run the ray distributed training",
    "the docker image for ray worker nodes",
    "the specific kind of machine for ray worker nodes, which you can get by "
    "'oxt get spec'"};

// Heads are registered before workers, as the records list them.
constexpr size_t kHeadThenWorker[] = {1, 0};

using Ray = SubmitRayJobConfiguration;
// Row 0 is the worker and row 1 the head. GetRayJobSpecFromFlags reads these two positions
// directly, so reordering the array changes which row it treats as which role.
const std::array<RoleFlagsRow<Ray>, 2> kRayRows = {
    WorkerFlagsRow<Ray>(kRayWorkerTexts), HeadFlagsRow<Ray>(1)};
// Only the flags are registered from this table; the roles follow the
// kind's own rules below.
const KindRoleFlags<Ray> kRayFlags = {.roles = kRayRows,
                                      .flag_order = kHeadThenWorker,
                                      .no_role_message = {}};

using Dravix = SubmitDravixJobConfiguration;
// Uses the same layout as kRayRows (worker at index 0, head at index 1), which
// GetDravixJobSpecFromFlags relies on.
const std::array<RoleFlagsRow<Dravix>, 2> kDravixRows = {
    WorkerFlagsRow<Dravix>(kRayWorkerTexts), HeadFlagsRow<Dravix>(0)};
// Both kinds leave no_role_message empty. The missing-worker checks and their messages are written
// out in GetRayJobSpecFromFlags and GetDravixJobSpecFromFlags instead.
const KindRoleFlags<Dravix> kDravixFlags = {.roles = kDravixRows,
                                            .flag_order = kHeadThenWorker,
                                            .no_role_message = {}};

// The worker row comes before the head row, so the file path returns roles in that order. A file
// with neither count key yields no roles and fails with the layout's no_role_message.
constexpr FileRoleRow kRayFileRoles[] = {detail::kFileRayWorkerRow,
                                         detail::kFileHeadRow};
constexpr KindFileLayout kRayFile = {
    .roles = kRayFileRoles,
    .no_role_message = "need worker/head's info to create a Ray job"};

// These messages are shared by the flag path and the file path, so a bad value reports the same
// text whichever way it was given.
constexpr std::string_view kBadExecutionMode =
    "execution_mode must be standalone or distributed";
constexpr std::string_view kBadCommandType = "command_type must be shell or config";
constexpr std::string_view kStandaloneWorkers =
    "workers must be exactly 1 when execution mode is standalone";
constexpr std::string_view kStandaloneHeads =
    "heads cannot be set when execution mode is standalone";

// Matching is exact and case-sensitive: "Standalone" is rejected. Callers skip the check for an
// empty value.
bool ValidExecutionMode(std::string_view m) {
  return m == "standalone" || m == "distributed";
}
bool ValidCommandType(std::string_view t) { return t == "shell" || t == "config"; }

// The Dravix settings sent with the job: only when either value is given.
void SetDravixConfig(const std::string& mode, const std::string& type,
                     CreateJobConfiguration& config) {
  // If both values are empty, config.DravixConfig is left as it was. If only one is given, for
  // example type "shell", the settings are still set, with ExecutionMode empty.
  if (mode.empty() && type.empty()) return;
  DravixConfig dravix;
  dravix.ExecutionMode = mode;
  dravix.CommandType = type;
  config.DravixConfig = std::move(dravix);
}

// Adapts GetRayJobSpecFromFlags to the RoleFlagsBuilder signature. Ray sets no kind-specific
// fields, so the configuration parameter is ignored.
Result<std::vector<JobSpec>> RayRolesFromFlags(SubmitConfiguration& submit,
                                               const Ray& opts,
                                               CreateJobConfiguration&) {
  return GetRayJobSpecFromFlags(submit, opts);
}

}  // namespace

void SubmitRayJobConfiguration::AddFlags(FlagSet& flags) {
  AddRoleFlags(kRayFlags, flags, *this);
}

void SubmitDravixJobConfiguration::AddFlags(FlagSet& flags) {
  // The flag default is empty, not "standalone". The code treats an empty mode as standalone
  // because only the exact value "distributed" turns distributed mode on.
  flags.String(&ExecutionMode, "execution_mode", "", "",
               "Execution mode of dravix job, standalone or distributed, "
               "default is standalone");
  flags.String(&CommandType, "command_type", "", "",
               "Command type of dravix job, shell or config, default is shell");
  AddRoleFlags(kDravixFlags, flags, *this);
}

// Builds the worker role first, then the head, so the result is always ordered worker then head.
// The head is mandatory for Ray, and every role is built through BuildRoleFromFlags with the same
// submit settings.
Result<std::vector<JobSpec>> GetRayJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitRayJobConfiguration& opts) {
  const auto& worker = kRayRows[0];
  const auto& head = kRayRows[1];
  std::vector<JobSpec> roles;
  if (worker.Wanted(opts)) {
    auto role = BuildRoleFromFlags(worker.Values(opts), submit, true);
    if (!role) return Fail(role.error());
    roles.push_back(std::move(*role));
  }
  // If the worker role is not wanted, this fails here, before the head count is looked at.
  if (roles.empty()) {
    return Invalid("worker spec must be specified to create a Ray job");
  }
  // A head count of 0 or of 2 is rejected. Only exactly one head passes.
  if (opts.HeadCount != 1) return Invalid("heads must be exactly 1");
  auto role = BuildRoleFromFlags(head.Values(opts), submit, true);
  if (!role) return Fail(role.error());
  roles.push_back(std::move(*role));
  return roles;
}

// The mode and type values are checked before any role is built. SetDravixConfig writes into
// config before the role checks, so config keeps the Dravix settings even when a later role check
// fails.
Result<std::vector<JobSpec>> GetDravixJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitDravixJobConfiguration& opts,
    CreateJobConfiguration& config) {
  if (!opts.ExecutionMode.empty() && !ValidExecutionMode(opts.ExecutionMode)) {
    return Invalid(kBadExecutionMode);
  }
  if (!opts.CommandType.empty() && !ValidCommandType(opts.CommandType)) {
    return Invalid(kBadCommandType);
  }
  SetDravixConfig(opts.ExecutionMode, opts.CommandType, config);
  const bool distributed = opts.ExecutionMode == "distributed";

  const auto& worker = kDravixRows[0];
  const auto& head = kDravixRows[1];
  std::vector<JobSpec> roles;
  if (worker.Wanted(opts)) {
    // In standalone mode the worker count must be exactly 1. For example, an empty mode with 2
    // workers fails with kStandaloneWorkers, while distributed mode accepts 2.
    if (!distributed && opts.WorkerCount != 1) return Invalid(kStandaloneWorkers);
    auto role = BuildRoleFromFlags(worker.Values(opts), submit, true);
    if (!role) return Fail(role.error());
    roles.push_back(std::move(*role));
  }
  if (roles.empty()) {
    return Invalid("worker spec must be specified to create a Dravix job");
  }
  // Distributed mode requires exactly one head and builds it after the workers. Standalone mode
  // rejects any positive head count and accepts 0 with no head role.
  if (distributed) {
    if (opts.HeadCount != 1) return Invalid("heads must be exactly 1");
    auto role = BuildRoleFromFlags(head.Values(opts), submit, true);
    if (!role) return Fail(role.error());
    roles.push_back(std::move(*role));
  } else if (opts.HeadCount > 0) {
    return Invalid(kStandaloneHeads);
  }
  return roles;
}

// All of Ray's file rules are expressed by the kRayFile rows and message.
Result<void> ReadRayJobFile(const std::string& path,
                            CreateJobConfiguration& config) {
  return ReadJobFileWithLayout(path, kRayFile, config);
}

// Written by hand, not as a KindFileLayout, because the role rules depend on execution_mode. The
// steps run in this order: load the file, check mode and type, set the Dravix settings, read the
// identity, read the workers, read the heads, then read the common keys.
Result<void> ReadDravixJobFile(const std::string& path,
                               CreateJobConfiguration& config) {
  auto loaded = MustLoadJobFile(path);
  if (!loaded) return Fail(std::move(loaded.error()));
  const Properties& file = *loaded;
  const std::string* mode = file.Find("execution_mode");
  const std::string* type = file.Find("command_type");
  if (mode != nullptr && !ValidExecutionMode(*mode)) {
    return Invalid(kBadExecutionMode);
  }
  if (type != nullptr && !ValidCommandType(*type)) return Invalid(kBadCommandType);
  SetDravixConfig(mode ? *mode : "", type ? *type : "", config);
  // A missing execution_mode key counts as standalone, just as an empty flag does.
  const bool distributed = mode != nullptr && *mode == "distributed";

  if (auto r = ReadJobIdentity(file, config); !r) return r;

  // A missing workers key fails with this Dravix-specific message before the strict reads run.
  if (!file.Contains("workers")) {
    return Invalid("need worker's info to create a Dravix job");
  }
  // Both keys are read strictly before any check, as for every role.
  auto workers_value = MustGetInt64(file, "workers");
  if (!workers_value) return Fail(std::move(workers_value.error()));
  const int64_t workers = *workers_value;
  // The image is only read here, so a missing or malformed key fails first. ReadRoleFromFile reads
  // it again and applies the blank-image check.
  if (auto image = MustGetString(file, "worker_image"); !image) {
    return Fail(std::move(image.error()));
  }
  // For example, workers 0 fails here, and workers 3 in standalone mode fails on the next check.
  if (workers < 1) return Invalid("workers must be larger than 0");
  if (!distributed && workers != 1) return Invalid(kStandaloneWorkers);
  // This kind takes no registry credentials from its file.
  const RegistryCredentials none;
  // The count is already known to be at least 1 by this point. The role is read through the Ray
  // worker row, with no credentials.
  auto worker = ReadRoleFromFile(file, detail::kFileRayWorkerRow, none);
  if (!worker) return Fail(worker.error());
  std::vector<JobSpec> roles = {std::move(**worker)};

  // Whether a head is wanted depends only on the presence of the heads key. The value itself is
  // judged by ReadRoleFromFile under kFileHeadRow.
  if (file.Contains("heads")) {
    if (!distributed) return Invalid(kStandaloneHeads);
    auto head = ReadRoleFromFile(file, detail::kFileHeadRow, none);
    if (!head) return Fail(head.error());
    roles.push_back(std::move(**head));
  } else if (distributed) {
    return Invalid(
        "need head's info to create a Dravix job when execution mode is "
        "distributed");
  }
  // JobSpecs are stored before the common keys are read, so a failure in readCommonParameters
  // leaves the roles already set.
  config.JobSpecs = std::move(roles);
  return readCommonParameters(file, config);
}

// The sentrel argument is null because this kind has no such options. The "RayJob" string must
// match the kJobTypeRoles entry for the hyper-node warnings to run.
Result<CreateJobConfiguration> GenerateRayJobConfig(
    SubmitConfiguration& submit, const SubmitRayJobConfiguration& opts) {
  return GenerateJobConfig<Ray>("RayJob", submit, opts, nullptr,
                                &ReadRayJobFile, &RayRolesFromFlags);
}

// The Dravix flag builder is passed directly because it also fills config.DravixConfig.
Result<CreateJobConfiguration> GenerateDravixJobConfig(
    SubmitConfiguration& submit, const SubmitDravixJobConfiguration& opts) {
  return GenerateJobConfig<Dravix>("DravixJob", submit, opts, nullptr,
                                   &ReadDravixJobFile,
                                   &GetDravixJobSpecFromFlags);
}

}  // namespace oxt::util
