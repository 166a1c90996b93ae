#pragma once

// Images in the registry and the instance types jobs run on:
// listings rendered as tables, and the operations that make, delete,
// synchronise and warm up images.

#include <cstdint>
#include <string>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "util/config/root_configuration.h"
#include "util/console/console.h"

namespace oxt::sdk {
struct ImageItem;
struct KavoSpec;
}  // namespace oxt::sdk

namespace oxt::wrapper {

// Options of `oxt get images`.
struct ListImagesConfiguration {
  std::string SortBy{};
  std::string Order{};
  std::string Framework{};
  std::string AcceleratorType{};    // --device
  std::string ImageProviderType{};  // --provider
};

// Options of `oxt get specs`.
struct ListKavoSpecsConfiguration {
  std::string SortBy{};
  std::string Order{};
  int32_t PageNumber = 1;
  int32_t PageSize = 10;
};

// Options of `oxt create image`; JobId is derived from PodId.
struct CreateImageConfiguration {
  std::string ImageTag{};
  std::string PodId{};
  bool IsShared = false;
  std::string JobId{};
};

// Options of `oxt delete image`.
struct DeleteImageConfiguration {
  std::string ImageTag{};
};

// Options of `oxt sync-image`.
struct SyncImageConfiguration {
  std::string ImageTag{};
  std::string AuthorId{};
  std::string WorkspaceId{};
  std::string VisibilityScope{};
};

// Options of `oxt create image-sync-job`.
struct CreateImageSyncJobConfiguration {
  std::string ImageName{};
  std::string ImageUrl{};
  std::string ImageTag{};
  std::string WorkspaceID{};
  std::string ImageType{};
  std::string VisibilityScope{};
};

// Options of `oxt create image-warmup-job`.
struct CreateImageWarmUpJobConfiguration {
  std::string ImageId{};
};

// Table headings; the image table gains "AuthorId" when `with_author`.
util::Row ImageHeader(bool with_author);
const util::Row& KavoSpecHeader();
util::Row ImageRow(const sdk::ImageItem& image, bool with_author);
util::Row KavoSpecRow(const sdk::KavoSpec& spec);

// The job a pod belongs to: the pod ID up to its first "-".
std::string JobIdOfPod(const std::string& pod_id);

// Lists images (filter values with surrounding white space removed) and
// renders them, skipping images whose tag holds "user" in any case. Returns
// "" when the service lists none, and the heading-only table when every
// image was skipped. A failed call prints "error: <text>" and returns the
// error.
Result<std::string> ListImages(const manager::CommandManager& mgr,
                               const util::RootConfiguration& root,
                               const ListImagesConfiguration& config);
Result<std::string> ListImages(const manager::CommandManager& mgr,
                               const ClientFactory& factory,
                               const util::RootConfiguration& root,
                               const ListImagesConfiguration& config);

// One page of instance types as a table with capital headings, or
// "" when there are none.
Result<std::string> ListKavoSpecs(const manager::CommandManager& mgr,
                                  const util::RootConfiguration& root,
                                  const ListKavoSpecsConfiguration& config);
Result<std::string> ListKavoSpecs(const manager::CommandManager& mgr,
                                  const ClientFactory& factory,
                                  const util::RootConfiguration& root,
                                  const ListKavoSpecsConfiguration& config);

// Saves a pod's container as an image; fills config.JobId from the pod ID.
// The pod ID and the job ID go into the path as they are, so either one
// empty or able to change the path fails before anything is sent. Returns
// the image URL ("" when the answer has none).
Result<std::string> CreateImage(const manager::CommandManager& mgr,
                                const util::RootConfiguration& root,
                                CreateImageConfiguration& config);
Result<std::string> CreateImage(const manager::CommandManager& mgr,
                                const ClientFactory& factory,
                                const util::RootConfiguration& root,
                                CreateImageConfiguration& config);

// The three below return the image URL of the answer ("" without one).
Result<std::string> DeleteImage(const manager::CommandManager& mgr,
                                const util::RootConfiguration& root,
                                const DeleteImageConfiguration& config);
Result<std::string> DeleteImage(const manager::CommandManager& mgr,
                                const ClientFactory& factory,
                                const util::RootConfiguration& root,
                                const DeleteImageConfiguration& config);

Result<std::string> SyncImage(const manager::CommandManager& mgr,
                              const util::RootConfiguration& root,
                              const SyncImageConfiguration& config);
Result<std::string> SyncImage(const manager::CommandManager& mgr,
                              const ClientFactory& factory,
                              const util::RootConfiguration& root,
                              const SyncImageConfiguration& config);

Result<std::string> CreateImageSyncJob(const manager::CommandManager& mgr,
                                       const util::RootConfiguration& root,
                                       const CreateImageSyncJobConfiguration& config);
Result<std::string> CreateImageSyncJob(const manager::CommandManager& mgr,
                                       const ClientFactory& factory,
                                       const util::RootConfiguration& root,
                                       const CreateImageSyncJobConfiguration& config);

// Starts warming up an image; the image ID goes into the path as it is and
// is checked first.
Result<void> CreateImageWarmUpJob(const manager::CommandManager& mgr,
                                  const util::RootConfiguration& root,
                                  const CreateImageWarmUpJobConfiguration& config);
Result<void> CreateImageWarmUpJob(const manager::CommandManager& mgr,
                                  const ClientFactory& factory,
                                  const util::RootConfiguration& root,
                                  const CreateImageWarmUpJobConfiguration& config);

}  // namespace oxt::wrapper
