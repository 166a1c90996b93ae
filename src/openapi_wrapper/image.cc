/*
 * Sends image and instance-type calls to the service and renders the answers. Each public
 * operation has two overloads: the short one builds a production client from the root
 * configuration, and the long one takes a ClientFactory so tests can supply a fake client. The
 * long overloads build a client and fill an sdk request from the configuration. They call the
 * service with CallHeaders and CallRuntime, and pass any failure on through Fail. The two listings
 * render either a table, through the row and header helpers, or data through util::DataText, as
 * root.Output decides. Operations that put IDs into the request path check them with
 * CheckPathValue before any client is built.
 */
#include "openapi_wrapper/image.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "openapi_wrapper/path_values.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"
#include "util/console/data_output.h"

namespace oxt::wrapper {
namespace {

// An absent field becomes an empty string, so its table cell is blank and every row keeps the same
// number of cells as its header.
std::string TextOf(const std::optional<std::string>& value) { return value.value_or(""); }

// An absent number gives an empty cell; a present one goes through std::to_string, so an integer 8
// prints as "8".
template <class N>
std::string NumberOf(const std::optional<N>& value) {
  return value ? std::to_string(*value) : std::string();
}

// The image URL of an answer that may have no body.
template <class Resp>
std::string ImageUrlOf(const Resp& resp) {
  // A missing body and a missing ImageUrl both give "", and callers still return that as a
  // success.
  return resp.Body ? resp.Body->ImageUrl.value_or("") : std::string();
}

// The lambda captures root by reference, so the factory may only be called while root is alive;
// each short overload calls it at once, within the same call.
ClientFactory Production(const util::RootConfiguration& root) {
  return [&root] { return NewClient(root); };
}

}  // namespace

// The column order must match the cell order in ImageRow; AuthorId goes last in both, so the
// columns stay aligned when with_author is true.
util::Row ImageHeader(bool with_author) {
  util::Row header = {"ImageUrl", "ImageUrlVpc", "ImageProvider", "Accelerator",
                      "Framework"};
  if (with_author) header.push_back("AuthorId");
  return header;
}

const util::Row& KavoSpecHeader() {
  // Built once, on first use, and returned by reference; every caller shares this one header.
  static const util::Row header = {"InstanceType", "Cpu", "Gpu", "GpuType", "Memory"};
  return header;
}

// The cells follow ImageHeader's order; ImageUrlVpc is a separate column that stays blank when the
// service leaves it unset.
util::Row ImageRow(const sdk::ImageItem& image, bool with_author) {
  util::Row row = {TextOf(image.ImageUrl), TextOf(image.ImageUrlVpc),
                   TextOf(image.ImageProviderType), TextOf(image.AcceleratorType),
                   TextOf(image.Framework)};
  if (with_author) row.push_back(TextOf(image.AuthorId));
  return row;
}

// The cells follow KavoSpecHeader's order: three text and number cells, then GpuType, then Memory
// as a number.
util::Row KavoSpecRow(const sdk::KavoSpec& spec) {
  return {TextOf(spec.InstanceType), NumberOf(spec.Cpu), NumberOf(spec.Gpu),
          TextOf(spec.GpuType), NumberOf(spec.Memory)};
}

std::string JobIdOfPod(const std::string& pod_id) {
  // When there is no "-", find returns npos and substr(0, npos) keeps the whole string. So
  // "abc-worker-0" gives "abc", "plain" gives "plain", and "-worker-0" gives "", which
  // CreateImage's job-id check then refuses.
  return pod_id.substr(0, pod_id.find('-'));
}

Result<std::string> ListImages(const manager::CommandManager& mgr,
                               const util::RootConfiguration& root,
                               const ListImagesConfiguration& config) {
  return ListImages(mgr, Production(root), root, config);
}

Result<std::string> ListImages(const manager::CommandManager& mgr,
                               const ClientFactory& factory,
                               const util::RootConfiguration& root,
                               const ListImagesConfiguration& config) {
  // The factory runs first; a failure there is returned unchanged, and nothing is sent.
  auto built = factory();
  if (!built) return Fail(std::move(built.error()));
  Client client{std::move(*built)};

  sdk::ListImagesRequest req;
  // Only the filter values are trimmed; SortBy goes as given. " GmtCreateTime " keeps its spaces,
  // while " asc\t" becomes "asc".
  req.SetSortBy(config.SortBy)
      .SetOrder(std::string(base::TrimSpace(config.Order)))
      .SetAcceleratorType(std::string(base::TrimSpace(config.AcceleratorType)))
      .SetFramework(std::string(base::TrimSpace(config.Framework)))
      .SetImageProviderType(std::string(base::TrimSpace(config.ImageProviderType)));
  auto resp = client.Wrapper->ListImagesWithOptions(req, CallHeaders(mgr, root),
                                                    CallRuntime(mgr));
  // Only this listing echoes a failed call as an "error: " line on the message stream before
  // returning the error; the other operations just return it.
  if (!resp) {
    util::Messages() << "error: " << resp.error().Text() << "\n";
    return Fail(std::move(resp.error()));
  }
  // Every output form other than the table counts as data.
  const bool as_data = root.Output != util::OutputForm::kTable;
  // A missing body, a missing list or an empty list gives an empty data list, or "" for the table,
  // not even the heading. A list whose every image is filtered out below still prints the heading.
  if (!resp->Body || !resp->Body->Images || resp->Body->Images->empty()) {
    return as_data ? util::DataText(std::vector<sdk::ImageItem>{}, root.Output) : std::string();
  }

  // The edition's switch decides both the extra table column and whether the data form keeps
  // AuthorId.
  const bool with_author = mgr.GetConfig().EnablePrintAuthorId;
  std::vector<util::Row> rows;
  std::vector<sdk::ImageItem> shown;
  // rows and shown grow together: each kept image adds one table row and one data element, so both
  // forms list the same images. The tag test is case-insensitive and matches anywhere, so
  // "b-User:1" and "USERS" are dropped, while an image with no tag counts as "" and is kept.
  for (const sdk::ImageItem& image : *resp->Body->Images) {
    // Images users saved themselves are not offered in this listing.
    if (base::ToLower(image.ImageTag.value_or("")).find("user") != std::string::npos) {
      continue;
    }
    rows.push_back(ImageRow(image, with_author));
    // The copy lets AuthorId be cleared without changing the response.
    shown.push_back(image);
    // The author shows only where the edition shows it in the table.
    if (!with_author) shown.back().AuthorId.reset();
  }
  if (as_data) return util::DataText(shown, root.Output);
  // The heading comes from ImageHeader with the same switch as the rows, so the column counts
  // match.
  return util::GetPrettyString(rows, ImageHeader(with_author));
}

Result<std::string> ListKavoSpecs(const manager::CommandManager& mgr,
                                  const util::RootConfiguration& root,
                                  const ListKavoSpecsConfiguration& config) {
  return ListKavoSpecs(mgr, Production(root), root, config);
}

Result<std::string> ListKavoSpecs(const manager::CommandManager& mgr,
                                  const ClientFactory& factory,
                                  const util::RootConfiguration& root,
                                  const ListKavoSpecsConfiguration& config) {
  auto built = factory();
  if (!built) return Fail(std::move(built.error()));
  Client client{std::move(*built)};

  sdk::ListKavoSpecsRequest req;
  // Unlike the image listing, only Order is trimmed here. SortBy and the paging values go as
  // given, with the configuration defaulting to page 1 and 10 per page.
  req.SetSortBy(config.SortBy)
      .SetOrder(std::string(base::TrimSpace(config.Order)))
      .SetPageNumber(config.PageNumber)
      .SetPageSize(config.PageSize);
  auto resp = client.Wrapper->ListKavoSpecsWithOptions(req, CallHeaders(mgr, root),
                                                       CallRuntime(mgr));
  // A failure is returned without the "error: " line that ListImages prints.
  if (!resp) return Fail(std::move(resp.error()));
  // The data form is chosen before the empty check, so a missing body or list still renders as an
  // empty data list rather than "".
  if (root.Output != util::OutputForm::kTable) {
    return util::DataText(
        resp->Body ? resp->Body->KavoSpecs.value_or(std::vector<sdk::KavoSpec>{})
                   : std::vector<sdk::KavoSpec>{},
        root.Output);
  }
  // The table form prints nothing at all, not even the heading, when there are no specs.
  if (!resp->Body || !resp->Body->KavoSpecs || resp->Body->KavoSpecs->empty()) {
    return std::string();
  }
  std::vector<util::Row> rows;
  for (const sdk::KavoSpec& spec : *resp->Body->KavoSpecs) rows.push_back(KavoSpecRow(spec));
  // The tests show that auto_format=true turns the headings into capitals such as "INSTANCETYPE";
  // the braces pass an empty third argument.
  return util::GetPrettyString(rows, KavoSpecHeader(), {}, /*auto_format=*/true);
}

Result<std::string> CreateImage(const manager::CommandManager& mgr,
                                const util::RootConfiguration& root,
                                CreateImageConfiguration& config) {
  return CreateImage(mgr, Production(root), root, config);
}

Result<std::string> CreateImage(const manager::CommandManager& mgr,
                                const ClientFactory& factory,
                                const util::RootConfiguration& root,
                                CreateImageConfiguration& config) {
  // JobId is written into the caller's configuration before any check, which is why config is not
  // const. The field is set even when the call later fails.
  config.JobId = JobIdOfPod(config.PodId);
  // The pod ID is checked before the derived job ID, so an empty pod ID reports the pod-id error.
  if (auto ok = CheckPathValue("pod id", config.PodId, PathEncoding::kRaw); !ok) {
    return Fail(std::move(ok.error()));
  }
  // The derived value needs its own check: a pod ID such as "-worker-0" gives an empty job ID.
  if (auto ok = CheckPathValue("job id", config.JobId, PathEncoding::kRaw); !ok) {
    return Fail(std::move(ok.error()));
  }
  // The client is built only after both checks pass, so a refused ID never reaches the service.
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  sdk::CreateImageRequest req;
  // Every field is set even when empty, including IsShared when false.
  req.SetImageTag(config.ImageTag)
      .SetJobId(config.JobId)
      .SetPodId(config.PodId)
      .SetIsShared(config.IsShared);
  auto resp = (*client)->CreateImageWithOptions(req, CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  return ImageUrlOf(*resp);
}

Result<std::string> DeleteImage(const manager::CommandManager& mgr,
                                const util::RootConfiguration& root,
                                const DeleteImageConfiguration& config) {
  return DeleteImage(mgr, Production(root), root, config);
}

Result<std::string> DeleteImage(const manager::CommandManager& mgr,
                                const ClientFactory& factory,
                                const util::RootConfiguration& root,
                                const DeleteImageConfiguration& config) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  // The tag is the only request field, and it is sent even when empty.
  auto resp = (*client)->DeleteImageWithOptions(
      sdk::DeleteImageRequest().SetImageTag(config.ImageTag), CallHeaders(mgr, root),
      CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  return ImageUrlOf(*resp);
}

Result<std::string> SyncImage(const manager::CommandManager& mgr,
                              const util::RootConfiguration& root,
                              const SyncImageConfiguration& config) {
  return SyncImage(mgr, Production(root), root, config);
}

Result<std::string> SyncImage(const manager::CommandManager& mgr,
                              const ClientFactory& factory,
                              const util::RootConfiguration& root,
                              const SyncImageConfiguration& config) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  sdk::SyncImageRequest req;
  // All four fields are sent even when empty, as the tests confirm for SyncImage.
  req.SetImageTag(config.ImageTag)
      .SetAuthorId(config.AuthorId)
      .SetWorkspaceId(config.WorkspaceId)
      .SetVisibilityScope(config.VisibilityScope);
  auto resp = (*client)->SyncImageWithOptions(req, CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  return ImageUrlOf(*resp);
}

Result<std::string> CreateImageSyncJob(const manager::CommandManager& mgr,
                                       const util::RootConfiguration& root,
                                       const CreateImageSyncJobConfiguration& config) {
  return CreateImageSyncJob(mgr, Production(root), root, config);
}

Result<std::string> CreateImageSyncJob(const manager::CommandManager& mgr,
                                       const ClientFactory& factory,
                                       const util::RootConfiguration& root,
                                       const CreateImageSyncJobConfiguration& config) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  sdk::CreateImageSyncJobRequest req;
  // Every field is set without an emptiness check, so empty strings are sent too.
  req.SetImageName(config.ImageName)
      .SetImageUrl(config.ImageUrl)
      .SetImageTag(config.ImageTag)
      .SetWorkspaceID(config.WorkspaceID)
      .SetImageType(config.ImageType)
      .SetVisibilityScope(config.VisibilityScope);
  auto resp =
      (*client)->CreateImageSyncJobWithOptions(req, CallHeaders(mgr, root), CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  return ImageUrlOf(*resp);
}

Result<void> CreateImageWarmUpJob(const manager::CommandManager& mgr,
                                  const util::RootConfiguration& root,
                                  const CreateImageWarmUpJobConfiguration& config) {
  return CreateImageWarmUpJob(mgr, Production(root), root, config);
}

Result<void> CreateImageWarmUpJob(const manager::CommandManager& mgr,
                                  const ClientFactory& factory,
                                  const util::RootConfiguration& root,
                                  const CreateImageWarmUpJobConfiguration& config) {
  // The image ID is checked before the client is built; "", "i?x" and ".." are refused without a
  // call.
  if (auto ok = CheckPathValue("image id", config.ImageId, PathEncoding::kRaw); !ok) {
    return Fail(std::move(ok.error()));
  }
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  auto resp = (*client)->CreateImageWarmUpJobWithOptions(
      sdk::CreateImageWarmUpJobRequest().SetImageId(config.ImageId), CallHeaders(mgr, root),
      CallRuntime(mgr));
  if (!resp) return Fail(std::move(resp.error()));
  // On success no value is returned, and the answer body is never read.
  return {};
}

}  // namespace oxt::wrapper
