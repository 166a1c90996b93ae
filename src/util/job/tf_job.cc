/*
 * Describes the TensorFlow job kind as data and hands it to shared generic code. A table of six
 * role rows drives both flag registration and the building of role specs from flags. A separate
 * index array reorders registration, and a file-layout table drives the reading of a job file.
 * GenerateTfJobConfig chooses between the file path and the flags path through GenerateJobConfig,
 * passing it ReadTfJobFile and an adapter over GetTfJobSpecFromFlags. Every table is a
 * namespace-scope constant, so each call reuses the same rows.
 */
#include "util/job/tf_job.h"

#include <array>

#include "util/job/generator.h"
#include "util/job/job_file_roles.h"
#include "util/job/kind_rows.h"
#include "util/job/role_flags.h"

namespace oxt::util {
namespace {

using Tf = SubmitTfJobConfiguration;


// In request order.
const std::array<RoleFlagsRow<Tf>, 6> kTfRoleFlags = {{
    detail::WorkerFlagsRow<Tf>(
        {"worker_image can not be empty!",
         "the worker number to run the distributed training",
         "the docker image for tensorflow workers",
         "the specific kind of machine for tensorflow workers, which you can "
         "get by 'oxt get spec'"}),
    // The master's spec help really reads "tensorflow workers".
    detail::MasterFlagsRow<Tf>(
        {"master_image can not be empty!",
         "the master number to run the distributed training",
         "the docker image for tensorflow masters",
         "the specific kind of machine for tensorflow workers, which you can "
         "get by 'oxt get spec'"}),
    {.type = "PS", .prefix = "ps", .count_flag = "ps", .count = &Tf::PsCount,
     .image = &Tf::PsImage, .spec = &Tf::PsSpec, .cpu = &Tf::PsCpu,
     .gpu = &Tf::PsGpu, .gpu_type = &Tf::PsGpuType, .memory = &Tf::PsMemory,
     .shared_memory = &Tf::PsSharedMemory,
     .empty_image_message = "ps_image can not be empty!",
     .count_help = "the number of the parameter servers",
     .image_help = "the docker image for tensorflow parameter servers",
     .spec_help = "the specific kind of machine for tensorflow parameter "
                  "servers, which you can get by 'oxt get spec'",
     .resource_subject = "for each ps"},
    {.type = "Evaluator", .prefix = "evaluator", .count_flag = "evaluators",
     .count = &Tf::EvaluatorCount, .image = &Tf::EvaluatorImage,
     .spec = &Tf::EvaluatorSpec, .cpu = &Tf::EvaluatorCpu,
     .gpu = &Tf::EvaluatorGpu, .gpu_type = &Tf::EvaluatorGpuType,
     .memory = &Tf::EvaluatorMemory,
     .shared_memory = &Tf::EvaluatorSharedMemory,
     .empty_image_message = "evaluator_image can not be empty!",
     .count_help = "the evaluator number to run the distributed training",
     .image_help = "the docker image for tensorflow evaluators",
     .spec_help = "the specific kind of machine for tensorflow evaluators, "
                  "which you can get by 'oxt get spec'",
     .resource_subject = "for each evaluator",
     .memory_help = " The memory resource to use for each evaluator, like "
                    "500Mi, 1Gi, 16Gi"},
    {.type = "Chief", .prefix = "chief", .count_flag = "chief",
     .enabled = &Tf::Chief, .image = &Tf::ChiefImage, .spec = &Tf::ChiefSpec,
     .cpu = &Tf::ChiefCpu, .gpu = &Tf::ChiefGpu,
     .gpu_type = &Tf::ChiefGpuType, .memory = &Tf::ChiefMemory,
     .shared_memory = &Tf::ChiefSharedMemory,
     .empty_image_message = "chief_image can not be empty!",
     .count_help = "enable chief, which is required for estimator",
     .image_help = "the docker image for chief node",
     .spec_help = "the specific kind of machine for tensorflow chief, which "
                  "you can get by 'oxt get spec'",
     .resource_subject = "for each chief"},
    {.type = "GraphLearn", .prefix = "graphlearn", .count_flag = "graphlearns",
     .count = &Tf::GraphlearnCount, .image = &Tf::GraphlearnImage,
     .spec = &Tf::GraphlearnSpec, .cpu = &Tf::GraphLearnCpu,
     .gpu = &Tf::GraphLearnGpu, .gpu_type = &Tf::GraphLearnGpuType,
     .memory = &Tf::GraphLearnMemory,
     .shared_memory = &Tf::GraphLearnSharedMemory,
     .empty_image_message = "graphlearn_image can not be empty!",
     .count_help = "the graphlearn number to run the distributed training",
     .image_help = "the docker image for tensorflow graphlearns",
     .spec_help = "the specific kind of machine for tensorflow graphlearns, "
                  "which you can get by 'oxt get spec'",
     .resource_subject = "for each graphlearn"},
}};

// Flags are registered Worker, PS, Chief, Master, Evaluator, GraphLearn.
constexpr size_t kTfFlagOrder[] = {0, 2, 4, 1, 3, 5};

// Pairs the role rows, kept in request order (Worker, Master, PS, Evaluator, Chief, GraphLearn),
// with kTfFlagOrder. Its indices into those rows give the registration order: 0 Worker, 2 PS, 4
// Chief, 1 Master, 3 Evaluator, 5 GraphLearn. The Chief row binds the bool Chief through enabled
// instead of a count. With attach_hyper_node set, the tests show per-role hyper-node entries
// placed on the built specs.
const KindRoleFlags<Tf> kTfFlags = {
    .roles = kTfRoleFlags,
    .flag_order = kTfFlagOrder,
    .no_role_message = "Need worker/ps/master/chief's info to create a TF job",
    .attach_hyper_node = true,
};

// Each file row pairs a role type and a count key with a CountRule and its messages. The PS and
// Evaluator rows carry a "must be larger than 0" message. The Chief and GraphLearn rows leave that
// message empty.
constexpr FileRoleRow kTfFileRoles[] = {
    detail::kFileWorkerRow,
    detail::kFileMasterRow,
    {"PS", "ps", CountRule::kAtLeastOne, "ps must be larger than 0!",
     "ps_image cannot be empty!", "ps"},
    {"Evaluator", "evaluators", CountRule::kAtLeastOne,
     "evaluators must be larger than 0!", "evaluator_image cannot be empty!",
     "evaluator"},
    {"Chief", "chief", CountRule::kSwitch, "", "chief_image cannot be empty!",
     "chief"},
    {"GraphLearn", "graphlearns", CountRule::kSkipBelowOne, "",
     "graphlearn_image can not be empty!", "graphlearn"},
};

// This message also names the evaluator, unlike the flag-side no_role_message, so the two paths
// report a missing role in different words.
constexpr KindFileLayout kTfFileLayout = {
    .roles = kTfFileRoles,
    .no_role_message =
        "Need worker/ps/master/chief/evaluator's info to create a TF job",
    .skip_create_service_roles = true,
};

// Adapts GetTfJobSpecFromFlags to the callback shape GenerateJobConfig takes. The
// job-configuration argument goes unused because the TF roles depend only on the submit and TF
// records.
Result<std::vector<JobSpec>> TfRolesFromFlags(SubmitConfiguration& submit,
                                              const Tf& tf,
                                              CreateJobConfiguration&) {
  return GetTfJobSpecFromFlags(submit, tf);
}

}  // namespace

void SubmitTfJobConfiguration::AddFlags(FlagSet& flags) {
  // Registration follows kTfFlagOrder rather than row order, which is why the tests find the count
  // flags at every eighth name: workers, ps, chief, masters, evaluators, graphlearns.
  AddRoleFlags(kTfFlags, flags, *this);
}

Result<std::vector<JobSpec>> GetTfJobSpecFromFlags(
    SubmitConfiguration& submit, const SubmitTfJobConfiguration& tf) {
  // submit is taken non-const because the lazily parsed hyper-node map in it is filled the first
  // time a role asks for its entry.
  return GetJobSpecsFromFlags(kTfFlags, submit, tf);
}

Result<CreateJobConfiguration> GenerateTfJobConfig(
    SubmitConfiguration& submit, const SubmitTfJobConfiguration& tf,
    const SentrelConfiguration& sentrel) {
  // "TFJob" becomes the configuration's Type and the sentrel arguments land in SentrelArgs. The
  // tests show that a blank job file name selects the flags path.
  return GenerateJobConfig<Tf>("TFJob", submit, tf, &sentrel, &ReadTfJobFile,
                               &TfRolesFromFlags);
}

Result<void> ReadTfJobFile(const std::string& path,
                           CreateJobConfiguration& config) {
  // All TF-specific rules of the file path live in kTfFileLayout; the shared reader does the
  // parsing and fills config.
  return ReadJobFileWithLayout(path, kTfFileLayout, config);
}

}  // namespace oxt::util
