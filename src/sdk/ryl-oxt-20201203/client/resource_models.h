/*
 * Declares the request, response-body and nested records used by the image,
 * instance-specification, quota and workspace rows of operations.h. Each record lists its fields
 * once, as (name, type) pairs, in a local OXT_FIELDS X-macro. It hands that list to OXT_RECORD and
 * then undefines it, so the next record can reuse the name. Response types named by the operation
 * table are made from a body record by one of three macros. In this file, OXT_SDK_BODY_RESPONSE
 * appears only for hand-added operations. The table's query and body lists name these fields with
 * the same spelling, so renaming a field means renaming its key there too.
 */
#pragma once

// Records of images, instance specifications, quotas and workspaces.

#include <cstdint>
#include <string>

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/response.h"

namespace oxt::sdk {

// One entry of a ListImages result; every field is a string, including accelerator type and
// visibility scope.
struct ImageItem {
#define OXT_FIELDS(X)                 \
  X(AcceleratorType, std::string)     \
  X(AuthorId, std::string)            \
  X(Framework, std::string)           \
  X(ImageProviderType, std::string)   \
  X(ImageTag, std::string)            \
  X(ImageUrl, std::string)            \
  X(ImageUrlVpc, std::string)         \
  X(VisibilityScope, std::string)
  OXT_RECORD(ImageItem, OXT_FIELDS);
#undef OXT_FIELDS
};

// Every field is a query parameter of ListImages, in the row's order; unlike ListKavoSpecsRequest,
// there are no paging fields.
struct ListImagesRequest {
#define OXT_FIELDS(X)                 \
  X(AcceleratorType, std::string)     \
  X(Framework, std::string)           \
  X(ImageProviderType, std::string)   \
  X(Order, std::string)               \
  X(SortBy, std::string)              \
  X(WorkspaceId, std::string)
  OXT_RECORD(ListImagesRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ListImagesResponseBody {
#define OXT_FIELDS(X)              \
  X(Images, List<ImageItem>)       \
  X(RequestId, std::string)        \
  X(TotalCount, std::int64_t)
  OXT_RECORD(ListImagesResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
// Generated operations in this file get their response through OXT_SDK_RESPONSE.
OXT_SDK_RESPONSE(ListImagesResponse, ListImagesResponseBody);

// JobId and PodId fill {JobId} and {PodId} of the CreateImage path as they are, without
// percent-encoding. They are also sent as body members together with ImageTag and IsShared.
struct CreateImageRequest {
#define OXT_FIELDS(X)        \
  X(ImageTag, std::string)   \
  X(JobId, std::string)      \
  X(PodId, std::string)      \
  X(IsShared, bool)
  OXT_RECORD(CreateImageRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct CreateImageReponseBody {
#define OXT_FIELDS(X) X(ImageUrl, std::string)
  OXT_RECORD(CreateImageReponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
// Same macro as for the other hand-added image rows and for DeleteWorkspace.
OXT_SDK_BODY_RESPONSE(CreateImageResponse, CreateImageReponseBody);

// WorkspaceID keeps its capital D to match the CreateImageSyncJob body key. The row lists the keys
// in this declaration order.
struct CreateImageSyncJobRequest {
#define OXT_FIELDS(X)               \
  X(ImageName, std::string)         \
  X(ImageUrl, std::string)          \
  X(ImageTag, std::string)          \
  X(WorkspaceID, std::string)       \
  X(ImageType, std::string)         \
  X(VisibilityScope, std::string)
  OXT_RECORD(CreateImageSyncJobRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct CreateImageSyncJobResponseBody {
#define OXT_FIELDS(X) X(ImageUrl, std::string)
  OXT_RECORD(CreateImageSyncJobResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_BODY_RESPONSE(CreateImageSyncJobResponse, CreateImageSyncJobResponseBody);

// ImageId fills {ImageId} of the warm-up path from the request, because the row has
// kPathFromRequest.
struct CreateImageWarmUpJobRequest {
#define OXT_FIELDS(X) X(ImageId, std::string) X(QuotaId, std::string)
  OXT_RECORD(CreateImageWarmUpJobRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct CreateImageWarmUpJobResponseBody {
#define OXT_FIELDS(X) X(ImageID, std::string)
  OXT_RECORD(CreateImageWarmUpJobResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_BODY_RESPONSE(CreateImageWarmUpJobResponse, CreateImageWarmUpJobResponseBody);

// DeleteImage sends ImageTag in a JSON body although its method is DELETE and its path has no
// placeholder.
struct DeleteImageRequest {
#define OXT_FIELDS(X) X(ImageTag, std::string)
  OXT_RECORD(DeleteImageRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct DeleteImageResponseBody {
#define OXT_FIELDS(X) X(ImageUrl, std::string)
  OXT_RECORD(DeleteImageResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_BODY_RESPONSE(DeleteImageResponse, DeleteImageResponseBody);

struct SyncImageRequest {
#define OXT_FIELDS(X)              \
  X(ImageTag, std::string)         \
  X(AuthorId, std::string)         \
  X(WorkspaceId, std::string)      \
  X(VisibilityScope, std::string)
  OXT_RECORD(SyncImageRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct SyncImageResponseBody {
#define OXT_FIELDS(X) X(ImageUrl, std::string)
  OXT_RECORD(SyncImageResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_BODY_RESPONSE(SyncImageReponse, SyncImageResponseBody);

// Cpu, Gpu and Memory are 32-bit integers here, whereas QuotaDetail holds CPU, GPU and Memory as
// strings.
struct KavoSpec {
#define OXT_FIELDS(X)               \
  X(AcceleratorType, std::string)   \
  X(Cpu, std::int32_t)              \
  X(Gpu, std::int32_t)              \
  X(GpuType, std::string)           \
  X(InstanceType, std::string)      \
  X(IsAvailable, bool)              \
  X(Memory, std::int32_t)
  OXT_RECORD(KavoSpec, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ListKavoSpecsRequest {
#define OXT_FIELDS(X)               \
  X(AcceleratorType, std::string)   \
  X(Order, std::string)             \
  X(PageNumber, std::int32_t)       \
  X(PageSize, std::int32_t)         \
  X(SortBy, std::string)
  OXT_RECORD(ListKavoSpecsRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ListKavoSpecsResponseBody {
#define OXT_FIELDS(X)              \
  X(KavoSpecs, List<KavoSpec>)     \
  X(RequestId, std::string)        \
  X(TotalCount, std::int64_t)
  OXT_RECORD(ListKavoSpecsResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(ListKavoSpecsResponse, ListKavoSpecsResponseBody);

struct GPUDetail {
#define OXT_FIELDS(X)               \
  X(GPU, std::string)               \
  X(GPUType, std::string)           \
  X(GPUTypeFullName, std::string)
  OXT_RECORD(GPUDetail, OXT_FIELDS);
#undef OXT_FIELDS
};

// Resource amounts, all strings. Used for a quota's totals and usage and as the QuotaDetail body
// member of CreateQuota and UpdateQuota.
struct QuotaDetail {
#define OXT_FIELDS(X)                \
  X(CPU, std::string)                \
  X(GPU, std::string)                \
  X(GPUDetails, List<GPUDetail>)     \
  X(GPUType, std::string)            \
  X(GPUTypeFullName, std::string)    \
  X(Memory, std::string)
  OXT_RECORD(QuotaDetail, OXT_FIELDS);
#undef OXT_FIELDS
};

struct QuotaConfig {
#define OXT_FIELDS(X)                   \
  X(AllowedMaxPriority, std::int32_t)   \
  X(EnableOXT, bool)                    \
  X(EnableKLW, bool)                    \
  X(EnableTideResource, bool)           \
  X(ResourceLevel, std::string)
  OXT_RECORD(QuotaConfig, OXT_FIELDS);
#undef OXT_FIELDS
};

// Carries four amounts: TotalQuota, TotalTideQuota, UsedQuota and UsedTideQuota. The QuotaConfig
// member shares its type's name, so the type is written fully qualified to keep it naming the
// record and not the member.
struct Quota {
#define OXT_FIELDS(X)                                 \
  X(ClusterId, std::string)                           \
  X(ClusterName, std::string)                         \
  X(QuotaConfig, ::oxt::sdk::QuotaConfig)             \
  X(QuotaId, std::string)                             \
  X(QuotaName, std::string)                           \
  X(QuotaType, std::string)                           \
  X(TotalQuota, QuotaDetail)                          \
  X(TotalTideQuota, QuotaDetail)                      \
  X(UsedQuota, QuotaDetail)                           \
  X(UsedTideQuota, QuotaDetail)
  OXT_RECORD(Quota, OXT_FIELDS);
#undef OXT_FIELDS
};

// The body is sent as QuotaDetail, QuotaName, QuotaType; the field type is qualified because the
// member has the same name as the record.
struct CreateQuotaRequest {
#define OXT_FIELDS(X)                            \
  X(QuotaDetail, ::oxt::sdk::QuotaDetail)        \
  X(QuotaName, std::string)                      \
  X(QuotaType, std::string)
  OXT_RECORD(CreateQuotaRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct CreateQuotaResponseBody {
#define OXT_FIELDS(X) X(QuotaId, std::string) X(RequestId, std::string)
  OXT_RECORD(CreateQuotaResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(CreateQuotaResponse, CreateQuotaResponseBody);

// Has no QuotaId: UpdateQuota is a PR row, so {QuotaId} comes from the path value passed beside
// this request.
struct UpdateQuotaRequest {
#define OXT_FIELDS(X)                            \
  X(QuotaDetail, ::oxt::sdk::QuotaDetail)        \
  X(QuotaName, std::string)                      \
  X(QuotaType, std::string)
  OXT_RECORD(UpdateQuotaRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct UpdateQuotaResponseBody {
#define OXT_FIELDS(X) X(QuotaId, std::string) X(RequestId, std::string)
  OXT_RECORD(UpdateQuotaResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(UpdateQuotaResponse, UpdateQuotaResponseBody);

// DeleteQuota is a P row that takes only the {QuotaId} value and no request, so only a response
// body is declared.
struct DeleteQuotaResponseBody {
#define OXT_FIELDS(X) X(QuotaId, std::string) X(RequestId, std::string)
  OXT_RECORD(DeleteQuotaResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(DeleteQuotaResponse, DeleteQuotaResponseBody);

// QuotaId fills {QuotaId} from the request and is percent-encoded, so a/b enters the path as
// a%2Fb. WorkspaceId is sent as a query parameter, and the request skips validation.
struct GetQuotaRequest {
#define OXT_FIELDS(X) X(QuotaId, std::string) X(WorkspaceId, std::string)
  OXT_RECORD(GetQuotaRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct GetQuotaResponseBody {
#define OXT_FIELDS(X)               \
  X(ClusterId, std::string)         \
  X(ClusterName, std::string)       \
  X(QuotaId, std::string)           \
  X(QuotaName, std::string)         \
  X(QuotaType, std::string)         \
  X(RequestId, std::string)         \
  X(TotalQuota, QuotaDetail)        \
  X(UsedQuota, QuotaDetail)
  OXT_RECORD(GetQuotaResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(GetQuotaResponse, GetQuotaResponseBody);

struct ListQuotasRequest {
#define OXT_FIELDS(X)               \
  X(Order, std::string)             \
  X(PageNumber, std::int32_t)       \
  X(PageSize, std::int32_t)         \
  X(SortBy, std::string)
  OXT_RECORD(ListQuotasRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ListQuotasResponseBody {
#define OXT_FIELDS(X) X(Quotas, List<Quota>) X(RequestId, std::string)
  OXT_RECORD(ListQuotasResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(ListQuotasResponse, ListQuotasResponseBody);

struct Member {
#define OXT_FIELDS(X) X(MemberId, std::string) X(MemberType, std::string)
  OXT_RECORD(Member, OXT_FIELDS);
#undef OXT_FIELDS
};

struct Resources {
#define OXT_FIELDS(X) X(CPU, std::string) X(GPU, std::string) X(Memory, std::string)
  OXT_RECORD(Resources, OXT_FIELDS);
#undef OXT_FIELDS
};

// Members and WorkspaceAdmins share the Member record; Quotas nests full Quota records, each with
// its own config and amounts.
struct Workspace {
#define OXT_FIELDS(X)                       \
  X(Creator, std::string)                   \
  X(GmtCreateTime, std::string)             \
  X(GmtModifyTime, std::string)             \
  X(Members, List<Member>)                  \
  X(Quotas, List<Quota>)                    \
  X(TotalResources, Resources)              \
  X(WorkspaceAdmins, List<Member>)          \
  X(WorkspaceId, std::string)               \
  X(WorkspaceName, std::string)
  OXT_RECORD(Workspace, OXT_FIELDS);
#undef OXT_FIELDS
};

// Sent in the row's order, WorkspaceName, Members, Quotas, not in this declaration order.
struct CreateWorkspaceRequest {
#define OXT_FIELDS(X)               \
  X(Members, List<Member>)          \
  X(Quotas, List<Quota>)            \
  X(WorkspaceName, std::string)
  OXT_RECORD(CreateWorkspaceRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct CreateWorkspaceResponseBody {
#define OXT_FIELDS(X) X(RequestId, std::string) X(WorkspaceId, std::string)
  OXT_RECORD(CreateWorkspaceResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
// The only response in this file declared through OXT_SDK_HEADERS_BODY_RESPONSE.
OXT_SDK_HEADERS_BODY_RESPONSE(CreateWorkspaceResponse, CreateWorkspaceResponseBody);

// DeleteWorkspace is a hand-added HP row: one path value for {WorkspaceId} and no request record.
struct DeleteWorkspaceResponseBody {
#define OXT_FIELDS(X) X(WorkspaceId, std::string)
  OXT_RECORD(DeleteWorkspaceResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_BODY_RESPONSE(DeleteWorkspaceResponse, DeleteWorkspaceResponseBody);

// The Workspace member shares its record's name, hence the qualified type.
struct GetWorkspaceResponseBody {
#define OXT_FIELDS(X)                         \
  X(IsWorkspaceAdmin, bool)                   \
  X(RequestId, std::string)                   \
  X(Workspace, ::oxt::sdk::Workspace)
  OXT_RECORD(GetWorkspaceResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(GetWorkspaceResponse, GetWorkspaceResponseBody);

// All five fields travel as query parameters of ListWorkspaces, NeedDetail as a bool.
struct ListWorkspacesRequest {
#define OXT_FIELDS(X)               \
  X(NeedDetail, bool)               \
  X(Order, std::string)             \
  X(PageNumber, std::int32_t)       \
  X(PageSize, std::int32_t)         \
  X(SortBy, std::string)
  OXT_RECORD(ListWorkspacesRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ListWorkspacesResponseBody {
#define OXT_FIELDS(X)                \
  X(RequestId, std::string)          \
  X(TotalCount, std::int64_t)        \
  X(Workspaces, List<Workspace>)
  OXT_RECORD(ListWorkspacesResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(ListWorkspacesResponse, ListWorkspacesResponseBody);

}  // namespace oxt::sdk
