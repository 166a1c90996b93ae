#pragma once

#include <string_view>

#include "util/job/job_file_roles.h"
#include "util/job/role_flags.h"

// Rows of the role-flags table for the roles the kinds share (Worker,
// Master, Head), bound to the identically named fields of any kind's
// options record.
namespace oxt::util::detail {

// The texts that differ between kinds for one role.
struct RoleTexts {
  std::string_view empty_image_message;
  std::string_view count_help;
  std::string_view image_help;
  std::string_view spec_help;  // unused when the record has no spec field
};

template <class O>
RoleFlagsRow<O> WorkerFlagsRow(const RoleTexts& t) {
  RoleFlagsRow<O> row{
      .type = "Worker", .prefix = "worker", .count_flag = "workers",
      .count = &O::WorkerCount, .image = &O::WorkerImage,
      .cpu = &O::WorkerCpu, .gpu = &O::WorkerGpu,
      .gpu_type = &O::WorkerGpuType, .memory = &O::WorkerMemory,
      .shared_memory = &O::WorkerSharedMemory,
      .empty_image_message = t.empty_image_message,
      .count_help = t.count_help, .image_help = t.image_help,
      .spec_help = t.spec_help, .resource_subject = "for each worker"};
  if constexpr (requires { &O::WorkerSpec; }) row.spec = &O::WorkerSpec;
  return row;
}

template <class O>
RoleFlagsRow<O> MasterFlagsRow(const RoleTexts& t) {
  return {.type = "Master", .prefix = "master", .count_flag = "masters",
          .count = &O::MasterCount, .image = &O::MasterImage,
          .spec = &O::MasterSpec, .cpu = &O::MasterCpu, .gpu = &O::MasterGpu,
          .gpu_type = &O::MasterGpuType, .memory = &O::MasterMemory,
          .shared_memory = &O::MasterSharedMemory,
          .empty_image_message = t.empty_image_message,
          .count_help = t.count_help, .image_help = t.image_help,
          .spec_help = t.spec_help, .resource_subject = "for each master"};
}

// The Head of the Ray-like kinds; `count_default` is the `heads` default.
template <class O>
RoleFlagsRow<O> HeadFlagsRow(int64_t count_default) {
  return {.type = "Head", .prefix = "head", .count_flag = "heads",
          .count = &O::HeadCount, .count_default = count_default,
          .image = &O::HeadImage, .spec = &O::HeadSpec, .cpu = &O::HeadCpu,
          .gpu = &O::HeadGpu, .gpu_type = &O::HeadGpuType,
          .memory = &O::HeadMemory, .shared_memory = &O::HeadSharedMemory,
          .empty_image_message = "head_image can not be empty",
          .count_help = "the head node number to run the ray distributed "
                        "training",
          .image_help = "the docker image for the ray head node",
          .spec_help = "the specific kind of machine for the ray head node, "
                       "which you can get by 'oxt get spec'",
          .resource_subject = "for the ray head node"};
}

// Job-file rows of the shared roles. The Ray-like kinds word their messages
// without the closing "!".
inline constexpr FileRoleRow kFileWorkerRow = {
    "Worker", "workers", CountRule::kAtLeastOne,
    "workers must be larger than 0!", "worker_image cannot be empty!", "worker"};
inline constexpr FileRoleRow kFileMasterRow = {
    "Master", "masters", CountRule::kAtLeastOne,
    "masters must be larger than 0!", "master_image cannot be empty!", "master"};
inline constexpr FileRoleRow kFileRayWorkerRow = {
    "Worker", "workers", CountRule::kAtLeastOne, "workers must be larger than 0",
    "worker_image cannot be empty", "worker"};
inline constexpr FileRoleRow kFileHeadRow = {
    "Head", "heads", CountRule::kExactlyOne, "heads must be exactly 1",
    "head_image cannot be empty", "head"};

}  // namespace oxt::util::detail
