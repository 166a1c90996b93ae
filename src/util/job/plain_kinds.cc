// The kinds whose rules are only their role rows: PyTorch, XGBoost, flink
// batch, elastic batch, MPI and Ray task.

#include <array>

#include "util/job/generator.h"
#include "util/job/job_file_roles.h"
#include "util/job/job_kinds.h"
#include "util/job/kind_rows.h"

namespace oxt::util {
namespace {

using detail::MasterFlagsRow;
using detail::RoleTexts;
using detail::WorkerFlagsRow;

// Shared count help for the Worker row of PyTorch, XGBoost, flink batch and MPI; elastic batch and
// Ray task pass their own worker wording.
constexpr std::string_view kTrainingWorkers =
    "the worker number to run the distributed training";
constexpr std::string_view kTrainingMasters =
    "the master number to run the distributed training";
// These image messages end in "!"; the Ray task row passes its own message without it, in line
// with the Ray-like wording of kFileRayWorkerRow.
constexpr std::string_view kWorkerImageMessage = "worker_image can not be empty!";
constexpr std::string_view kMasterImageMessage = "master_image can not be empty!";

// Flags are registered in request order.
constexpr size_t kOneRole[] = {0};
// Entries index into a kind's rows array, so {0, 1} registers the Worker flags before the Master
// flags; every index must be below the size of the rows array it is paired with.
constexpr size_t kTwoRoles[] = {0, 1};

// ---- PyTorch ----
using Pytorch = SubmitPytorchJobConfiguration;
// Worker comes first and Master second, so the indexes in kTwoRoles pick them in that order.
// WorkerFlagsRow binds the spec member only when the options record has WorkerSpec; MasterFlagsRow
// always binds MasterSpec.
const std::array<RoleFlagsRow<Pytorch>, 2> kPytorchRows = {
    WorkerFlagsRow<Pytorch>(
        {kWorkerImageMessage, kTrainingWorkers,
         "the docker image for pytorch workers",
         "the specific kind of machine for pytorch workers, which you can get "
         "by 'oxt get spec'"}),
    MasterFlagsRow<Pytorch>(
        {kMasterImageMessage, kTrainingMasters,
         "the docker image for pytorch masters",
         "the specific kind of machine for pytorch workers, which you can get "
         "by 'oxt get spec'"}),
};
// PyTorch, XGBoost, elastic batch and MPI set attach_hyper_node to true; flink batch and Ray task
// set it to false. This no-role message names only the worker, while kPytorchFile's message names
// worker/master.
const KindRoleFlags<Pytorch> kPytorchFlags = {
    .roles = kPytorchRows, .flag_order = kTwoRoles,
    .no_role_message = "Need worker's info to create a PyTorch job",
    .attach_hyper_node = true};

// ---- XGBoost ----
using XGBoost = SubmitXGBoostJobConfiguration;
// Same shape as the PyTorch rows: Worker then Master, sharing the count help and image messages;
// only the image and spec help name xgboost.
const std::array<RoleFlagsRow<XGBoost>, 2> kXGBoostRows = {
    WorkerFlagsRow<XGBoost>(
        {kWorkerImageMessage, kTrainingWorkers,
         "the docker image for xgboost workers",
         "the specific kind of machine for xgboost workers, which you can get "
         "by 'oxt get spec'"}),
    MasterFlagsRow<XGBoost>(
        {kMasterImageMessage, kTrainingMasters,
         "the docker image for xgboost masters",
         "the specific kind of machine for xgboost workers, which you can get "
         "by 'oxt get spec'"}),
};
// XGBoost has flag rows of its own but no job-file layout of its own (see
// GenerateXGBoostJobConfig).
const KindRoleFlags<XGBoost> kXGBoostFlags = {
    .roles = kXGBoostRows, .flag_order = kTwoRoles,
    .no_role_message = "Need worker's info to create a XGBoost job",
    .attach_hyper_node = true};

// ---- flink batch ----
using FlinkBatch = SubmitFlinkBatchJobConfiguration;
// Help texts here name no kind, unlike the PyTorch and XGBoost rows.
const std::array<RoleFlagsRow<FlinkBatch>, 2> kFlinkBatchRows = {
    WorkerFlagsRow<FlinkBatch>(
        {kWorkerImageMessage, kTrainingWorkers, "the docker image for workers",
         "the specific kind of machine for workers, which you can get by 'oxt "
         "get spec'"}),
    MasterFlagsRow<FlinkBatch>(
        {kMasterImageMessage, kTrainingMasters, "the docker image for masters",
         "the specific kind of machine for masters, which you can get by 'oxt "
         "get spec'"}),
};
// Hyper-node scheduling is not attached for flink batch.
const KindRoleFlags<FlinkBatch> kFlinkBatchFlags = {
    .roles = kFlinkBatchRows, .flag_order = kTwoRoles,
    .no_role_message = "Need worker/master's info to create a FlinkBatch job",
    .attach_hyper_node = false};

// ---- elastic batch ----
using ElasticBatch = SubmitElasticBatchJobConfiguration;
// A single Worker row whose count help speaks of inference rather than training.
const std::array<RoleFlagsRow<ElasticBatch>, 1> kElasticBatchRows = {
    WorkerFlagsRow<ElasticBatch>(
        {kWorkerImageMessage,
         "the worker number to run the distributed inference",
         "the docker image for elasticbatch workers",
         "the specific kind of machine for elasticbatch workers, which you can "
         "get by 'oxt get spec'"}),
};
// kOneRole registers just the Worker row at index 0, matching the one-element rows array.
const KindRoleFlags<ElasticBatch> kElasticBatchFlags = {
    .roles = kElasticBatchRows, .flag_order = kOneRole,
    .no_role_message = "Need worker's info to create a ElasticBatch job",
    .attach_hyper_node = true};

// ---- MPI ----
using MPI = SubmitMPIJobConfiguration;
// Like elastic batch, MPI has only a Worker row and reuses the training help and "!" message.
const std::array<RoleFlagsRow<MPI>, 1> kMPIRows = {
    WorkerFlagsRow<MPI>(
        {kWorkerImageMessage, kTrainingWorkers, "the docker image for workers",
         "the specific kind of machine for workers, which you can get by 'oxt "
         "get spec'"}),
};
const KindRoleFlags<MPI> kMPIFlags = {
    .roles = kMPIRows, .flag_order = kOneRole,
    .no_role_message = "Need worker's info to create a MPI job",
    .attach_hyper_node = true};

// ---- Ray task: no spec flag, so always explicit resources ----
using RayTask = SubmitRayTaskJobConfiguration;
// spec_help is empty: the RoleTexts comment says it is unused when the record has no spec field,
// and WorkerFlagsRow leaves spec unset when the record lacks WorkerSpec.
const std::array<RoleFlagsRow<RayTask>, 1> kRayTaskRows = {
    WorkerFlagsRow<RayTask>(
        {"worker_image can not be empty",
         "the worker number to run the ray distributed training",
         "the docker image for ray worker nodes", ""}),
};
// The message speaks of the worker spec, not the worker's info as the other kinds do.
const KindRoleFlags<RayTask> kRayTaskFlags = {
    .roles = kRayTaskRows, .flag_order = kOneRole,
    .no_role_message = "worker spec must be specified to create a Ray job",
    .attach_hyper_node = false};

// ---- job files ----
constexpr FileRoleRow kFileWorkerAndMaster[] = {detail::kFileWorkerRow,
                                                detail::kFileMasterRow};
// Shared by elastic batch and MPI; PyTorch and flink batch share kFileWorkerAndMaster.
constexpr FileRoleRow kFileWorkerOnly[] = {detail::kFileWorkerRow};
// The Ray worker row also needs at least one worker, but its messages lack the closing "!".
constexpr FileRoleRow kFileRayWorkerOnly[] = {detail::kFileRayWorkerRow};

// Besides PyTorch, XGBoost reads its job files with this layout, through ReadPytorchJobFile.
constexpr KindFileLayout kPytorchFile = {
    .roles = kFileWorkerAndMaster,
    .no_role_message = "Need worker/master's info to create a PyTorch job"};
constexpr KindFileLayout kFlinkBatchFile = {
    .roles = kFileWorkerAndMaster,
    .no_role_message = "Need worker/master's info to create a FlinkBatch job"};
// Only a Worker row is read, although the message names worker/master.
constexpr KindFileLayout kElasticBatchFile = {
    .roles = kFileWorkerOnly,
    .no_role_message = "Need worker/master's info to create a ElasticBatch job"};
constexpr KindFileLayout kMPIFile = {
    .roles = kFileWorkerOnly,
    .no_role_message = "Need worker's info to create a MPI job"};
// Only the Ray worker row is read; this layout has no Head row.
constexpr KindFileLayout kRayTaskFile = {
    .roles = kFileRayWorkerOnly,
    .no_role_message = "need worker/head's info to create a Ray job"};

// Adapts a table-only kind to the generator's flags-builder shape.
template <class O, const KindRoleFlags<O>& kKind>
Result<std::vector<JobSpec>> RolesFromFlags(SubmitConfiguration& submit,
                                            const O& opts,
                                            CreateJobConfiguration&) {
  // The CreateJobConfiguration argument is left untouched. The kind's table is a template
  // argument, so each instantiation is a plain function with the signature GenerateJobConfig takes
  // as its flags builder.
  return GetJobSpecsFromFlags(kKind, submit, opts);
}

}  // namespace

// Passing *this lets the member pointers in each row bind the registered flags to this object's
// fields.
void SubmitPytorchJobConfiguration::AddFlags(FlagSet& flags) {
  AddRoleFlags(kPytorchFlags, flags, *this);
}
void SubmitXGBoostJobConfiguration::AddFlags(FlagSet& flags) {
  AddRoleFlags(kXGBoostFlags, flags, *this);
}
void SubmitFlinkBatchJobConfiguration::AddFlags(FlagSet& flags) {
  AddRoleFlags(kFlinkBatchFlags, flags, *this);
}
void SubmitElasticBatchJobConfiguration::AddFlags(FlagSet& flags) {
  AddRoleFlags(kElasticBatchFlags, flags, *this);
}
void SubmitMPIJobConfiguration::AddFlags(FlagSet& flags) {
  AddRoleFlags(kMPIFlags, flags, *this);
}
void SubmitRayTaskJobConfiguration::AddFlags(FlagSet& flags) {
  AddRoleFlags(kRayTaskFlags, flags, *this);
}

// Uses the same table as RolesFromFlags<Pytorch, kPytorchFlags>, so a direct call and the
// generator path validate and build roles identically.
Result<std::vector<JobSpec>> GetPytorchJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitPytorchJobConfiguration& opts) {
  return GetJobSpecsFromFlags(kPytorchFlags, submit, opts);
}
Result<std::vector<JobSpec>> GetXGBoostJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitXGBoostJobConfiguration& opts) {
  return GetJobSpecsFromFlags(kXGBoostFlags, submit, opts);
}
Result<std::vector<JobSpec>> GetFlinkBatchJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitFlinkBatchJobConfiguration& opts) {
  return GetJobSpecsFromFlags(kFlinkBatchFlags, submit, opts);
}
Result<std::vector<JobSpec>> GetElasticBatchJobSpecFromFlags(
    SubmitConfiguration& submit,
    const SubmitElasticBatchJobConfiguration& opts) {
  return GetJobSpecsFromFlags(kElasticBatchFlags, submit, opts);
}
Result<std::vector<JobSpec>> GetMPIJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitMPIJobConfiguration& opts) {
  return GetJobSpecsFromFlags(kMPIFlags, submit, opts);
}
Result<std::vector<JobSpec>> GetRayTaskJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitRayTaskJobConfiguration& opts) {
  return GetJobSpecsFromFlags(kRayTaskFlags, submit, opts);
}

// The Read*JobFile functions only choose the layout; all reading and role checks happen in
// ReadJobFileWithLayout.
Result<void> ReadPytorchJobFile(const std::string& path,
                                CreateJobConfiguration& config) {
  return ReadJobFileWithLayout(path, kPytorchFile, config);
}
Result<void> ReadFlinkBatchJobFile(const std::string& path,
                                   CreateJobConfiguration& config) {
  return ReadJobFileWithLayout(path, kFlinkBatchFile, config);
}
Result<void> ReadElasticBatchJobFile(const std::string& path,
                                     CreateJobConfiguration& config) {
  return ReadJobFileWithLayout(path, kElasticBatchFile, config);
}
Result<void> ReadMPIJobFile(const std::string& path,
                            CreateJobConfiguration& config) {
  return ReadJobFileWithLayout(path, kMPIFile, config);
}
Result<void> ReadRayTaskJobFile(const std::string& path,
                                CreateJobConfiguration& config) {
  return ReadJobFileWithLayout(path, kRayTaskFile, config);
}

// PyTorch, elastic batch and MPI receive a SentrelConfiguration and pass its address; XGBoost,
// flink batch and Ray task pass nullptr. The first argument is the job type string.
Result<CreateJobConfiguration> GeneratePytorchJobConfig(
    SubmitConfiguration& submit, const SubmitPytorchJobConfiguration& opts,
    const SentrelConfiguration& sentrel) {
  return GenerateJobConfig<Pytorch>("PyTorchJob", submit, opts, &sentrel,
                                    &ReadPytorchJobFile,
                                    &RolesFromFlags<Pytorch, kPytorchFlags>);
}
// No sentrel configuration, and job files go through ReadPytorchJobFile, so they are checked
// against kPytorchFile's Worker and Master rows and its PyTorch message.
Result<CreateJobConfiguration> GenerateXGBoostJobConfig(
    SubmitConfiguration& submit, const SubmitXGBoostJobConfiguration& opts) {
  return GenerateJobConfig<XGBoost>("XGBoostJob", submit, opts, nullptr,
                                    &ReadPytorchJobFile,
                                    &RolesFromFlags<XGBoost, kXGBoostFlags>);
}
Result<CreateJobConfiguration> GenerateFlinkBatchJobConfig(
    SubmitConfiguration& submit, const SubmitFlinkBatchJobConfiguration& opts) {
  return GenerateJobConfig<FlinkBatch>(
      "FlinkBatchJob", submit, opts, nullptr, &ReadFlinkBatchJobFile,
      &RolesFromFlags<FlinkBatch, kFlinkBatchFlags>);
}
// Flags give a single Worker role; a job file is read with kElasticBatchFile, which also has only
// the Worker row.
Result<CreateJobConfiguration> GenerateElasticBatchJobConfig(
    SubmitConfiguration& submit, const SubmitElasticBatchJobConfiguration& opts,
    const SentrelConfiguration& sentrel) {
  return GenerateJobConfig<ElasticBatch>(
      "ElasticBatchJob", submit, opts, &sentrel, &ReadElasticBatchJobFile,
      &RolesFromFlags<ElasticBatch, kElasticBatchFlags>);
}
Result<CreateJobConfiguration> GenerateMPIJobConfig(
    SubmitConfiguration& submit, const SubmitMPIJobConfiguration& opts,
    const SentrelConfiguration& sentrel) {
  return GenerateJobConfig<MPI>("MPIJob", submit, opts, &sentrel,
                                &ReadMPIJobFile, &RolesFromFlags<MPI, kMPIFlags>);
}
// Ray task gets no sentrel configuration. Both its flag and file paths describe only the Worker
// role, with no Head row.
Result<CreateJobConfiguration> GenerateRayTaskJobConfig(
    SubmitConfiguration& submit, const SubmitRayTaskJobConfiguration& opts) {
  return GenerateJobConfig<RayTask>("RayTaskJob", submit, opts, nullptr,
                                    &ReadRayTaskJobFile,
                                    &RolesFromFlags<RayTask, kRayTaskFlags>);
}

}  // namespace oxt::util
