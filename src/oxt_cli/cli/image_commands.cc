// The image and instance specification commands: `get images`, `get specs`,
// `create image`, `delete image`, `sync-image`, `create image-sync-job` and
// `create image-warmup-job`.

#include "oxt_cli/cli/commands.h"
#include "openapi_wrapper/image.h"
#include "util/console/console.h"

namespace oxt::cli {
namespace {

// Prints a listing followed by a newline, or the warning when it is empty.
RunResult PrintListing(const Result<std::string>& table, std::string_view none) {
  // An error from the listing call is passed on. An empty listing only prints a warning and still
  // exits with 0.
  if (!table) return Fail(table.error());
  if (table->empty()) {
    util::WARN(none);
  } else {
    util::Out() << *table << "\n";
  }
  return 0;
}

}  // namespace

// Builds `get images`: its flags fill a command-owned ListImagesConfiguration, and the run lists
// images once global options are resolved. Positional arguments are ignored.
void SetupGetImages(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::ListImagesConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.String(&opts.SortBy, "sort_by", "s", "GmtCreateTime", "How to sort list results");
  // Hidden flags still take their default (GmtCreateTime here), but Visible in the help code
  // leaves them out of the listing.
  f.MarkHidden("sort_by");
  f.String(&opts.Order, "order", "o", "desc", "Sort order: desc/asc");
  f.SetChoices("order", {"asc", "desc"});
  f.String(&opts.Framework, "framework", "f", "",
           "List images for specific framework, currently support tensorflow/pytorch, if "
           "not set, all framework's images will be listed!");
  f.String(&opts.AcceleratorType, "device", "d", "",
           "List images for specific accelerator device, currently support cpu/gpu, if not "
           "set, all accelerator's images will be listed!");
  f.String(&opts.ImageProviderType, "provider", "p", "",
           "List images for specific provider, currently images are from Community and "
           "Ryl, if not set, all images will be listed!");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    return PrintListing(wrapper::ListImages(*ctx.mgr, ctx.config, opts),
                        "Can not get images by your specific flags");
  };
  // Adding --output after run is set lets it wrap this run and store the output form before the
  // listing call.
  AddOutputFlag(cmd, ctx);
}

// Follows the same shape as get images, for instance specifications, which are sorted by Memory
// descending by default and paged with --page_num and --page_size.
void SetupGetSpecs(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::ListKavoSpecsConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.SetSortFlags(false);
  f.String(&opts.SortBy, "sort_by", "s", "Memory", "How to sort list results");
  f.MarkHidden("sort_by");
  f.String(&opts.Order, "order", "o", "desc", "Sort order: desc/asc");
  f.SetChoices("order", {"asc", "desc"});
  f.Int32(&opts.PageNumber, "page_num", "", 1, "Data on which page to list");
  f.Int32(&opts.PageSize, "page_size", "", 10, "Size of the data page to show");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    return PrintListing(wrapper::ListKavoSpecs(*ctx.mgr, ctx.config, opts),
                        "Can not get specs by your specific flags");
  };
  AddOutputFlag(cmd, ctx);
}

// Create image takes no --output flag. The returned image URL is reported only when it is
// non-empty, and an empty URL still exits with 0.
void SetupCreateImage(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::CreateImageConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.String(&opts.ImageTag, "image_tag", "", "", "the repo:tag of image such as tensorflow:cpu");
  f.String(&opts.PodId, "pod_id", "", "", "the worker or pod id of the job");
  f.Bool(&opts.IsShared, "is_shared", "", false,
         "shared(true) or private(false) image, the default value is false");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    auto url = wrapper::CreateImage(*ctx.mgr, ctx.config, opts);
    if (!url) return Fail(std::move(url.error()));
    if (!url->empty()) util::Info("Create image success, image url: " + *url);
    return 0;
  };
}

// Unlike create image, the returned URL is always printed on success, even when it is empty.
void SetupDeleteImage(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::DeleteImageConfiguration>();
  cmd.flags.String(&opts.ImageTag, "image_tag", "", "",
                   "the name:tag of image such as aaa/bbb/ccc:tag");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    auto url = wrapper::DeleteImage(*ctx.mgr, ctx.config, opts);
    if (!url) return Fail(std::move(url.error()));
    util::Info("Delete image success, image url: " + *url);
    return 0;
  };
}

// All four flags are passed into the request as given; the workspace_id rule stated in the help
// text is not checked in this code.
void SetupSyncImage(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::SyncImageConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.String(&opts.ImageTag, "image_tag", "", "", "the name:tag of image such as aaa/bbb/ccc:tag");
  f.String(&opts.AuthorId, "author_id", "", "",
           "the author of this image. If not specify, the image is public");
  f.String(&opts.WorkspaceId, "workspace_id", "", "",
           "the workspace id that the image associated with. When the visibility_scope is "
           "WorkspaceOnly. workspace_id can not be empty");
  f.String(&opts.VisibilityScope, "visibility_scope", "", "",
           "the visibility scope of image. It can be one of the following values: Private, "
           "WorkspaceOnly, Public");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    auto url = wrapper::SyncImage(*ctx.mgr, ctx.config, opts);
    if (!url) return Fail(std::move(url.error()));
    util::Info("Sync image success, image url: " + *url);
    return 0;
  };
}

// On success, the image URL returned by the call is reported through Info.
void SetupCreateImageSyncJob(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::CreateImageSyncJobConfiguration>();
  util::FlagSet& f = cmd.flags;
  f.String(&opts.ImageName, "image_name", "", "",
           "the name of the synchronized image, like tensorflow, pytorch");
  f.String(&opts.ImageUrl, "image_url", "", "", "the url of source image");
  f.String(&opts.ImageTag, "image_tag", "", "", "the tag of the synchronized image, like v1");
  f.String(&opts.WorkspaceID, "workspace_id", "", "",
           "the workspace id that the synchronized image is associated with");
  f.String(&opts.ImageType, "image_type", "", "",
           "the type of the docker registry which source image in. It can be one of the "
           "following values: Public, Private.");
  f.String(&opts.VisibilityScope, "visibility_scope", "", "",
           "the visibility scope of synchronized image. It can be one of the following "
           "values: Private, WorkspaceOnly, Public");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    auto url = wrapper::CreateImageSyncJob(*ctx.mgr, ctx.config, opts);
    if (!url) return Fail(std::move(url.error()));
    util::Info("Create image sync job success, imageUrl: " + *url);
    return 0;
  };
}

// The warm-up call's result value is not used; only a failure is turned into an error.
void SetupCreateImageWarmUpJob(Command& cmd, Context& ctx) {
  auto& opts = cmd.Own<wrapper::CreateImageWarmUpJobConfiguration>();
  cmd.flags.String(&opts.ImageId, "image_id", "", "",
                   "the id of the image waited for warming up");
  cmd.run = [&ctx, &opts](const std::vector<std::string>&) -> RunResult {
    if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
    if (auto r = wrapper::CreateImageWarmUpJob(*ctx.mgr, ctx.config, opts); !r) {
      return Fail(std::move(r.error()));
    }
    util::Info("Create image warm up job success");
    return 0;
  };
}

}  // namespace oxt::cli
