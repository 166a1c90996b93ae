/*
 * Declares the plain records the client exchanges for debugger configurations and results, cluster
 * capacity and nodes, service settings and login. Each record lists its fields once in an
 * OXT_FIELDS X-macro that OXT_RECORD expands. The macro is undefined right after, so the next
 * record can define it again without a clash. A Key(...) entry sets the name a field travels
 * under. Each response body is paired with its response type through OXT_SDK_RESPONSE or
 * OXT_SDK_BODY_RESPONSE.
 */
#pragma once

// Records of debugger configurations and results, cluster information,
// service settings and account login.

#include <cstdint>
#include <string>

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/response.h"

namespace oxt::sdk {

// Element type of both DebuggerConfigTemplates and DebuggerConfigs in the list responses below.
struct DebuggerConfig {
#define OXT_FIELDS(X)                \
  X(Content, std::string)            \
  X(DebuggerConfigId, std::string)   \
  X(Description, std::string)        \
  X(DisplayName, std::string)        \
  X(GmtCreateTime, std::string)      \
  X(GmtModifyTime, std::string)
  OXT_RECORD(DebuggerConfig, OXT_FIELDS);
#undef OXT_FIELDS
};

// Carries only the three fields a caller supplies; the new id comes back in
// CreateDebuggerConfigResponseBody.
struct CreateDebuggerConfigRequest {
#define OXT_FIELDS(X)              \
  X(Content, std::string)          \
  X(Description, std::string)      \
  X(DisplayName, std::string)
  OXT_RECORD(CreateDebuggerConfigRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct CreateDebuggerConfigResponseBody {
#define OXT_FIELDS(X) X(DebuggerConfigId, std::string) X(RequestId, std::string)
  OXT_RECORD(CreateDebuggerConfigResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(CreateDebuggerConfigResponse, CreateDebuggerConfigResponseBody);

struct DeleteDebuggerConfigResponseBody {
#define OXT_FIELDS(X) X(DebuggerConfigId, std::string) X(RequestId, std::string)
  OXT_RECORD(DeleteDebuggerConfigResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(DeleteDebuggerConfigResponse, DeleteDebuggerConfigResponseBody);

// The modification time is named GmtModifiedTime here but GmtModifyTime in DebuggerConfig, so
// copying a fetched config into that record needs that field mapped by hand.
struct GetDebuggerConfigResponseBody {
#define OXT_FIELDS(X)                 \
  X(Content, std::string)             \
  X(DebuggerConfigId, std::string)    \
  X(Description, std::string)         \
  X(DisplayName, std::string)         \
  X(GmtCreateTime, std::string)       \
  X(GmtModifiedTime, std::string)     \
  X(RequestId, std::string)
  OXT_RECORD(GetDebuggerConfigResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(GetDebuggerConfigResponse, GetDebuggerConfigResponseBody);

// The issues and status are kept as DynamicMap, so their inner shape is not fixed by this header
// and must be read key by key.
struct GetDebuggerResultResponseBody {
#define OXT_FIELDS(X)                     \
  X(DebuggerConfigContent, std::string)   \
  X(DebuggerJobIssues, DynamicMap)        \
  X(DebuggerJobStatus, DynamicMap)        \
  X(DebuggerReportURL, std::string)       \
  X(GmtCreateTime, std::string)           \
  X(JobDisplayName, std::string)          \
  X(JobId, std::string)                   \
  X(JobUserId, std::string)               \
  X(RequestId, std::string)
  OXT_RECORD(GetDebuggerResultResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(GetDebuggerResultResponse, GetDebuggerResultResponseBody);

struct GetJobDebuggerConfigResponseBody {
#define OXT_FIELDS(X)                     \
  X(DebuggerConfigContent, std::string)   \
  X(DebuggerConfigId, std::string)        \
  X(GmtCreateTime, std::string)           \
  X(JobId, std::string)                   \
  X(RequestId, std::string)
  OXT_RECORD(GetJobDebuggerConfigResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(GetJobDebuggerConfigResponse, GetJobDebuggerConfigResponseBody);

// Paging fields are 32-bit here, while the matching TotalCount in the response is 64-bit.
struct ListDebuggerConfigTemplatesRequest {
#define OXT_FIELDS(X)               \
  X(DisplayName, std::string)       \
  X(PageNumber, std::int32_t)       \
  X(PageSize, std::int32_t)
  OXT_RECORD(ListDebuggerConfigTemplatesRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ListDebuggerConfigTemplatesResponseBody {
#define OXT_FIELDS(X)                                \
  X(DebuggerConfigTemplates, List<DebuggerConfig>)   \
  X(RequestId, std::string)                          \
  X(TotalCount, std::int64_t)
  OXT_RECORD(ListDebuggerConfigTemplatesResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(ListDebuggerConfigTemplatesResponse,
                 ListDebuggerConfigTemplatesResponseBody);

struct ListDebuggerConfigsRequest {
#define OXT_FIELDS(X)               \
  X(DisplayName, std::string)       \
  X(Order, std::string)             \
  X(PageNumber, std::int32_t)       \
  X(PageSize, std::int32_t)         \
  X(SortBy, std::string)
  OXT_RECORD(ListDebuggerConfigsRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ListDebuggerConfigsResponseBody {
#define OXT_FIELDS(X)                        \
  X(DebuggerConfigs, List<DebuggerConfig>)   \
  X(RequestId, std::string)                  \
  X(TotalCount, std::int64_t)
  OXT_RECORD(ListDebuggerConfigsResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(ListDebuggerConfigsResponse, ListDebuggerConfigsResponseBody);

// Stops debugging for the single JobId given; the answer carries only a RequestId.
struct StopDebuggerJobsRequest {
#define OXT_FIELDS(X) X(JobId, std::string)
  OXT_RECORD(StopDebuggerJobsRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct StopDebuggerJobsResponseBody {
#define OXT_FIELDS(X) X(RequestId, std::string)
  OXT_RECORD(StopDebuggerJobsResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(StopDebuggerJobsResponse, StopDebuggerJobsResponseBody);

// Count of one accelerator type.
struct GpuInfo {
// Both keys are lower case, unlike the field names.
#define OXT_FIELDS(X)                          \
  X(Count, std::int64_t, Key("count"))         \
  X(Type, std::string, Key("type"))
  OXT_RECORD(GpuInfo, OXT_FIELDS);
#undef OXT_FIELDS
};

// Keys are lower camel case with "GPU" in capitals, e.g. "totalGPUInfos"; they must match the
// service's spelling exactly.
struct ClusterTotal {
#define OXT_FIELDS(X)                                   \
  X(TotalCPU, std::int64_t, Key("totalCPU"))            \
  X(TotalGPU, std::int64_t, Key("totalGPU"))            \
  X(TotalGPUInfos, List<GpuInfo>, Key("totalGPUInfos")) \
  X(TotalMemory, std::int64_t, Key("totalMemory"))
  OXT_RECORD(ClusterTotal, OXT_FIELDS);
#undef OXT_FIELDS
};

struct GetClusterInfoResponseBody {
// The member has the same name as its type, so the type is spelled fully qualified: inside the
// struct, the bare name would otherwise come to mean the member.
#define OXT_FIELDS(X)                             \
  X(ClusterTotal, ::oxt::sdk::ClusterTotal)       \
  X(RequestId, std::string)
  OXT_RECORD(GetClusterInfoResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_BODY_RESPONSE(GetClusterInfoResponse, GetClusterInfoResponseBody);

// The list key is "requestGpuInfos", in mixed case, unlike "totalGPUInfos" in ClusterTotal; each
// key must match the service's spelling as written.
struct ClusterRequest {
#define OXT_FIELDS(X)                                       \
  X(RequestCPU, std::int64_t, Key("requestCPU"))            \
  X(RequestGPU, std::int64_t, Key("requestGPU"))            \
  X(RequestMemory, std::int64_t, Key("requestMemory"))      \
  X(RequestGPUInfos, List<GpuInfo>, Key("requestGpuInfos"))
  OXT_RECORD(ClusterRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct GetClusterRequestInfoResponseBody {
#define OXT_FIELDS(X)                               \
  X(ClusterRequest, ::oxt::sdk::ClusterRequest)     \
  X(RequestId, std::string)
  OXT_RECORD(GetClusterRequestInfoResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_BODY_RESPONSE(GetClusterRequestInfoResponse, GetClusterRequestInfoResponseBody);

// Paging keys are snake case, and the paging fields are 64-bit here, unlike the 32-bit ones of the
// debugger lists; IgnoreDetail has no Key entry.
struct ListClusterNodesRequest {
#define OXT_FIELDS(X)                                  \
  X(PageSize, std::int64_t, Key("page_size"))          \
  X(CurrentPage, std::int64_t, Key("current_page"))    \
  X(IgnoreDetail, bool)
  OXT_RECORD(ListClusterNodesRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

// GPU amounts per node are double, so they can hold fractions, while ClusterTotal and
// ClusterRequest count GPUs as whole int64 values.
struct ClusterNodeInfo {
#define OXT_FIELDS(X)                                   \
  X(NodeName, std::string, Key("nodeName"))             \
  X(RequestCPU, std::int64_t, Key("requestCPU"))        \
  X(RequestGPU, double, Key("requestGPU"))              \
  X(RequestMemory, std::int64_t, Key("requestMemory"))  \
  X(TotalCPU, std::int64_t, Key("totalCPU"))            \
  X(TotalGPU, double, Key("totalGPU"))                  \
  X(TotalMemory, std::int64_t, Key("totalMemory"))
  OXT_RECORD(ClusterNodeInfo, OXT_FIELDS);
#undef OXT_FIELDS
};

// Wraps the node list under the key "items".
struct ClusterNodeInfos {
#define OXT_FIELDS(X) X(Items, List<ClusterNodeInfo>, Key("items"))
  OXT_RECORD(ClusterNodeInfos, OXT_FIELDS);
#undef OXT_FIELDS
};

// This body has no RequestId field, unlike the other response bodies here.
struct ListClusterNodesResponseBody {
#define OXT_FIELDS(X) X(ClusterNodeInfos, ::oxt::sdk::ClusterNodeInfos)
  OXT_RECORD(ListClusterNodesResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_BODY_RESPONSE(ListClusterNodesResponse, ListClusterNodesResponseBody);

struct GetConfigsResponseBodyEnvs {
#define OXT_FIELDS(X) X(PrimaryDomain, std::string)
  OXT_RECORD(GetConfigsResponseBodyEnvs, OXT_FIELDS);
#undef OXT_FIELDS
};

struct GetConfigsResponseBody {
#define OXT_FIELDS(X)                      \
  X(Envs, GetConfigsResponseBodyEnvs)      \
  X(RequestId, std::string)
  OXT_RECORD(GetConfigsResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_BODY_RESPONSE(GetConfigsResponse, GetConfigsResponseBody);

// The credentials travel under lower-case keys "username" and "password".
struct AuthRequest {
#define OXT_FIELDS(X)                          \
  X(UserName, std::string, Key("username"))    \
  X(Password, std::string, Key("password"))
  OXT_RECORD(AuthRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

// Success is held as a string, not a bool, so callers compare its text; Message is read from the
// key "msg".
struct AuthResponseBody {
#define OXT_FIELDS(X)                         \
  X(Success, std::string, Key("success"))     \
  X(UserName, std::string)                    \
  X(AccessId, std::string)                    \
  X(AccessKey, std::string)                   \
  X(Message, std::string, Key("msg"))
  OXT_RECORD(AuthResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_BODY_RESPONSE(AuthResponse, AuthResponseBody);

}  // namespace oxt::sdk
