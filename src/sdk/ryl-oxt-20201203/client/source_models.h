/*
 * Declares the request, response-body and item records for code sources, data sources and
 * tensorboards. Each struct builds its fields with OXT_RECORD over an X-macro list named
 * OXT_FIELDS, which is #undef'd right after so the next struct can reuse the name. Most responses
 * wrap their body record with OXT_SDK_RESPONSE from response.h, which adds the "headers" and
 * "statusCode" fields around a "body" of that type. The item records CodeSourceItem,
 * DataSourceItem and Tensorboard are reused as list elements in the list bodies. Tensorboard is
 * also the body of GetTensorboardResponse.
 */
#pragma once

// Records of code sources, data sources and tensorboards.

#include <cstdint>
#include <string>

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/response.h"

namespace oxt::sdk {

// One element of ListCodeSourcesResponseBody's CodeSources list. It has the same fields as
// GetCodeSourceResponseBody except MountPath and RequestId.
struct CodeSourceItem {
// Each X(Name, Type) entry becomes one field of the record, in the order listed here.
#define OXT_FIELDS(X)                  \
  X(CodeBranch, std::string)           \
  X(CodeCommit, std::string)           \
  X(CodeRepo, std::string)             \
  X(CodeRepoAccessToken, std::string)  \
  X(CodeRepoUserName, std::string)     \
  X(CodeSourceId, std::string)         \
  X(Description, std::string)          \
  X(DisplayName, std::string)          \
  X(GmtCreateTime, std::string)        \
  X(GmtModifyTime, std::string)        \
  X(UserId, std::string)
  OXT_RECORD(CodeSourceItem, OXT_FIELDS);
#undef OXT_FIELDS
};

// The fields a caller can set when creating a code source. No id or timestamps go in: the created
// id comes back in CreateCodeSourceResponseBody.
struct CreateCodeSourceRequest {
#define OXT_FIELDS(X)                  \
  X(CodeBranch, std::string)           \
  X(CodeRepo, std::string)             \
  X(CodeRepoAccessToken, std::string)  \
  X(CodeRepoUserName, std::string)     \
  X(Description, std::string)          \
  X(DisplayName, std::string)          \
  X(MountPath, std::string)
  OXT_RECORD(CreateCodeSourceRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct CreateCodeSourceResponseBody {
// Returns the id of the new code source together with the request id of the call.
#define OXT_FIELDS(X) X(CodeSourceId, std::string) X(RequestId, std::string)
  OXT_RECORD(CreateCodeSourceResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
// Expands to a struct whose OxtBody alias is the body record above, with headers, a 32-bit status
// code and that body as its fields.
OXT_SDK_RESPONSE(CreateCodeSourceResponse, CreateCodeSourceResponseBody);

// Echoes back the id of the deleted code source with the request id.
struct DeleteCodeSourceResponseBody {
#define OXT_FIELDS(X) X(CodeSourceId, std::string) X(RequestId, std::string)
  OXT_RECORD(DeleteCodeSourceResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(DeleteCodeSourceResponse, DeleteCodeSourceResponseBody);

// The full code source as a single record: every CodeSourceItem field plus MountPath and this
// call's RequestId.
struct GetCodeSourceResponseBody {
#define OXT_FIELDS(X)                  \
  X(CodeBranch, std::string)           \
  X(CodeCommit, std::string)           \
  X(CodeRepo, std::string)             \
  X(CodeRepoAccessToken, std::string)  \
  X(CodeRepoUserName, std::string)     \
  X(CodeSourceId, std::string)         \
  X(Description, std::string)          \
  X(DisplayName, std::string)          \
  X(GmtCreateTime, std::string)        \
  X(GmtModifyTime, std::string)        \
  X(MountPath, std::string)            \
  X(RequestId, std::string)            \
  X(UserId, std::string)
  OXT_RECORD(GetCodeSourceResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(GetCodeSourceResponse, GetCodeSourceResponseBody);

// Paging and sorting for the code source list. PageNumber and PageSize are 32-bit, while the
// response's TotalCount is 64-bit.
struct ListCodeSourcesRequest {
#define OXT_FIELDS(X)             \
  X(DisplayName, std::string)     \
  X(Order, std::string)           \
  X(PageNumber, std::int32_t)     \
  X(PageSize, std::int32_t)       \
  X(SortBy, std::string)
  OXT_RECORD(ListCodeSourcesRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

// CodeSources holds one page of items; TotalCount is a separate 64-bit count that comes back with
// the page.
struct ListCodeSourcesResponseBody {
#define OXT_FIELDS(X)                   \
  X(CodeSources, List<CodeSourceItem>)  \
  X(RequestId, std::string)             \
  X(TotalCount, std::int64_t)
  OXT_RECORD(ListCodeSourcesResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(ListCodeSourcesResponse, ListCodeSourcesResponseBody);

// One data source as listed. It is also the element type of CreateTensorboardRequest's DataSources
// list, so a change here changes that request's shape too.
struct DataSourceItem {
#define OXT_FIELDS(X)                \
  X(DataSourceId, std::string)       \
  X(DataSourceVersion, std::string)  \
  X(DataSourceType, std::string)     \
  X(Description, std::string)        \
  X(DisplayName, std::string)        \
  X(Endpoint, std::string)           \
  X(FileSystemId, std::string)       \
  X(GmtCreateTime, std::string)      \
  X(GmtModifyTime, std::string)      \
  X(MountPath, std::string)          \
  X(Options, std::string)            \
  X(Path, std::string)               \
  X(UserId, std::string)
  OXT_RECORD(DataSourceItem, OXT_FIELDS);
#undef OXT_FIELDS
};

// Create fields for a data source: type, location (Endpoint, FileSystemId, Path), MountPath and
// free-form Options, all strings.
struct CreateDataSourceRequest {
#define OXT_FIELDS(X)             \
  X(DataSourceType, std::string)  \
  X(Description, std::string)     \
  X(DisplayName, std::string)     \
  X(Endpoint, std::string)        \
  X(FileSystemId, std::string)    \
  X(MountPath, std::string)       \
  X(Options, std::string)         \
  X(Path, std::string)
  OXT_RECORD(CreateDataSourceRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

// Like the code source create body: the new id plus the request id.
struct CreateDataSourceResponseBody {
#define OXT_FIELDS(X) X(DataSourceId, std::string) X(RequestId, std::string)
  OXT_RECORD(CreateDataSourceResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(CreateDataSourceResponse, CreateDataSourceResponseBody);

struct DeleteDataSourceResponseBody {
#define OXT_FIELDS(X) X(DataSourceId, std::string) X(RequestId, std::string)
  OXT_RECORD(DeleteDataSourceResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(DeleteDataSourceResponse, DeleteDataSourceResponseBody);

// Matches DataSourceItem's fields plus RequestId, but it carries no DataSourceVersion.
struct GetDataSourceResponseBody {
#define OXT_FIELDS(X)             \
  X(DataSourceId, std::string)    \
  X(DataSourceType, std::string)  \
  X(Description, std::string)     \
  X(DisplayName, std::string)     \
  X(Endpoint, std::string)        \
  X(FileSystemId, std::string)    \
  X(GmtCreateTime, std::string)   \
  X(GmtModifyTime, std::string)   \
  X(MountPath, std::string)       \
  X(Options, std::string)         \
  X(Path, std::string)            \
  X(RequestId, std::string)       \
  X(UserId, std::string)
  OXT_RECORD(GetDataSourceResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(GetDataSourceResponse, GetDataSourceResponseBody);

// The same paging and sorting fields as ListCodeSourcesRequest, plus a DataSourceType filter.
struct ListDataSourcesRequest {
#define OXT_FIELDS(X)             \
  X(DataSourceType, std::string)  \
  X(DisplayName, std::string)     \
  X(Order, std::string)           \
  X(PageNumber, std::int32_t)     \
  X(PageSize, std::int32_t)       \
  X(SortBy, std::string)
  OXT_RECORD(ListDataSourcesRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

// One page of DataSourceItem records with the request id and a 64-bit total.
struct ListDataSourcesResponseBody {
#define OXT_FIELDS(X)                   \
  X(DataSources, List<DataSourceItem>)  \
  X(RequestId, std::string)             \
  X(TotalCount, std::int64_t)
  OXT_RECORD(ListDataSourcesResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(ListDataSourcesResponse, ListDataSourcesResponseBody);

// One tensorboard with its status, reason code and message, summary path and URL. It carries its
// own RequestId because it is also used directly as the body of GetTensorboardResponse.
struct Tensorboard {
#define OXT_FIELDS(X)               \
  X(DataSourceId, std::string)      \
  X(DisplayName, std::string)       \
  X(Duration, std::string)          \
  X(GmtCreateTime, std::string)     \
  X(GmtModifyTime, std::string)     \
  X(JobId, std::string)             \
  X(ReasonCode, std::string)        \
  X(ReasonMessage, std::string)     \
  X(RequestId, std::string)         \
  X(Status, std::string)            \
  X(SummaryPath, std::string)       \
  X(TensorboardId, std::string)     \
  X(TensorboardUrl, std::string)    \
  X(UserId, std::string)            \
  X(Accessibility, std::string)
  OXT_RECORD(Tensorboard, OXT_FIELDS);
#undef OXT_FIELDS
};

// A tensorboard can be described by a single DataSourceId and type, by a DataSources list, by
// SourceId and SourceType, or by a JobId. MaxRunningTimeMinutes is 64-bit.
struct CreateTensorboardRequest {
#define OXT_FIELDS(X)                     \
  X(DataSourceId, std::string)            \
  X(DataSourceType, std::string)          \
  X(DataSources, List<DataSourceItem>)    \
  X(DisplayName, std::string)             \
  X(JobId, std::string)                   \
  X(MaxRunningTimeMinutes, std::int64_t)  \
  X(Options, std::string)                 \
  X(SourceId, std::string)                \
  X(SourceType, std::string)              \
  X(SummaryPath, std::string)             \
  X(SummaryRelativePath, std::string)     \
  X(Uri, std::string)                     \
  X(WorkspaceId, std::string)             \
  X(Accessibility, std::string)
  OXT_RECORD(CreateTensorboardRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

// Returns the new TensorboardId together with the data source and job ids tied to it.
struct CreateTensorboardResponseBody {
#define OXT_FIELDS(X)              \
  X(DataSourceId, std::string)     \
  X(JobId, std::string)            \
  X(RequestId, std::string)        \
  X(TensorboardId, std::string)
  OXT_RECORD(CreateTensorboardResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(CreateTensorboardResponse, CreateTensorboardResponseBody);

// The delete request carries only the workspace id as a field.
struct DeleteTensorboardRequest {
#define OXT_FIELDS(X) X(WorkspaceId, std::string)
  OXT_RECORD(DeleteTensorboardRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

// Echoes the TensorboardId of the deleted tensorboard.
struct DeleteTensorboardResponseBody {
#define OXT_FIELDS(X) X(RequestId, std::string) X(TensorboardId, std::string)
  OXT_RECORD(DeleteTensorboardResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(DeleteTensorboardResponse, DeleteTensorboardResponseBody);

struct GetTensorboardRequest {
// JodId is the field name as declared; it is the field this record defines next to WorkspaceId.
#define OXT_FIELDS(X) X(JodId, std::string) X(WorkspaceId, std::string)
  OXT_RECORD(GetTensorboardRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

// Headers, status code and the tensorboard itself as the body.
struct GetTensorboardResponse {
  using OxtBody = Tensorboard;
  // OxtBody must be declared before OXT_RECORD because the full field list names the body's type
  // as OxtBody.
  OXT_RECORD(GetTensorboardResponse, OXT_SDK_FULL_RESPONSE_FIELDS);
};

// The widest filter set in this file: time range as strings, status, source, job and tensorboard
// ids, plus a boolean Verbose, along with paging and sorting.
struct ListTensorboardsRequest {
#define OXT_FIELDS(X)              \
  X(DisplayName, std::string)      \
  X(EndTime, std::string)          \
  X(JobId, std::string)            \
  X(Order, std::string)            \
  X(PageNumber, std::int32_t)      \
  X(PageSize, std::int32_t)        \
  X(SortBy, std::string)           \
  X(SourceId, std::string)         \
  X(SourceType, std::string)       \
  X(StartTime, std::string)        \
  X(Status, std::string)           \
  X(TensorboardId, std::string)    \
  X(Verbose, bool)                 \
  X(WorkspaceId, std::string)      \
  X(Accessibility, std::string)
  OXT_RECORD(ListTensorboardsRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

// One page of Tensorboard records, which carry their own RequestId next to this body's.
struct ListTensorboardsResponseBody {
#define OXT_FIELDS(X)                 \
  X(RequestId, std::string)           \
  X(Tensorboards, List<Tensorboard>)  \
  X(TotalCount, std::int64_t)
  OXT_RECORD(ListTensorboardsResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(ListTensorboardsResponse, ListTensorboardsResponseBody);

// Start, like stop and delete, takes only the workspace id as a record field.
struct StartTensorboardRequest {
#define OXT_FIELDS(X) X(WorkspaceId, std::string)
  OXT_RECORD(StartTensorboardRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

// Echoes the TensorboardId of the started tensorboard.
struct StartTensorboardResponseBody {
#define OXT_FIELDS(X) X(RequestId, std::string) X(TensorboardId, std::string)
  OXT_RECORD(StartTensorboardResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(StartTensorboardResponse, StartTensorboardResponseBody);

// Same shape as StartTensorboardRequest.
struct StopTensorboardRequest {
#define OXT_FIELDS(X) X(WorkspaceId, std::string)
  OXT_RECORD(StopTensorboardRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

// Echoes the TensorboardId of the stopped tensorboard.
struct StopTensorboardResponseBody {
#define OXT_FIELDS(X) X(RequestId, std::string) X(TensorboardId, std::string)
  OXT_RECORD(StopTensorboardResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(StopTensorboardResponse, StopTensorboardResponseBody);

}  // namespace oxt::sdk
