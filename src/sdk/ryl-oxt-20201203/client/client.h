#pragma once

// The training-job service client. Every operation is a row of the
// operation table (operations.h) sent through one generic call path; the
// named functions below are thin wrappers. Include the record header of a
// family (job_models.h, source_models.h, resource_models.h,
// debugger_models.h, dynamic_models.h) to call its operations.

#include <map>
#include <optional>
#include <string>

#include "apicore/openapi/client.h"
#include "apicore/runtime/runtime_options.h"
#include "apicore/sign/encode.h"
#include "base/error.h"
#include "sdk/ryl-oxt-20201203/client/operations.h"

namespace oxt::sdk {

using HeaderMap = apicore::sign::StringMap;
using apicore::RuntimeOptions;

// Records (declared in the family headers).
struct AuthRequest;
struct AuthResponse;
struct CreateCodeSourceRequest;
struct CreateCodeSourceResponse;
struct CreateDataSourceRequest;
struct CreateDataSourceResponse;
struct CreateDebuggerConfigRequest;
struct CreateDebuggerConfigResponse;
struct CreateImageRequest;
struct CreateImageResponse;
struct CreateImageSyncJobRequest;
struct CreateImageSyncJobResponse;
struct CreateImageWarmUpJobRequest;
struct CreateImageWarmUpJobResponse;
struct CreateJobRequest;
struct CreateJobResponse;
struct CreateQuotaRequest;
struct CreateQuotaResponse;
struct CreateTensorboardRequest;
struct CreateTensorboardResponse;
struct CreateWorkspaceRequest;
struct CreateWorkspaceResponse;
struct DeleteCodeSourceResponse;
struct DeleteDataSourceResponse;
struct DeleteDebuggerConfigResponse;
struct DeleteImageRequest;
struct DeleteImageResponse;
struct DeleteJobResponse;
struct DeleteQuotaResponse;
struct DeleteTensorboardRequest;
struct DeleteTensorboardResponse;
struct DeleteWorkspaceResponse;
struct DynamicRequest;
struct DynamicResponse;
struct GetClusterInfoResponse;
struct GetClusterRequestInfoResponse;
struct GetCodeSourceResponse;
struct GetConfigsResponse;
struct GetDataSourceResponse;
struct GetDebuggerConfigResponse;
struct GetDebuggerResultResponse;
struct GetJobDebuggerConfigResponse;
struct GetJobEventsRequest;
struct GetJobEventsResponse;
struct GetJobRequest;
struct GetJobResponse;
struct GetPodEventsRequest;
struct GetPodEventsResponse;
struct GetPodLogsRequest;
struct GetPodLogsResponse;
struct GetQuotaRequest;
struct GetQuotaResponse;
struct GetTensorboardRequest;
struct GetTensorboardResponse;
struct GetWorkspaceResponse;
struct ListClusterNodesRequest;
struct ListClusterNodesResponse;
struct ListCodeSourcesRequest;
struct ListCodeSourcesResponse;
struct ListDataSourcesRequest;
struct ListDataSourcesResponse;
struct ListDebuggerConfigTemplatesRequest;
struct ListDebuggerConfigTemplatesResponse;
struct ListDebuggerConfigsRequest;
struct ListDebuggerConfigsResponse;
struct ListImagesRequest;
struct ListImagesResponse;
struct ListJobPodsRequest;
struct ListJobPodsResponse;
struct ListJobsRequest;
struct ListJobsResponse;
struct ListKavoSpecsRequest;
struct ListKavoSpecsResponse;
struct ListQuotasRequest;
struct ListQuotasResponse;
struct ListTensorboardsRequest;
struct ListTensorboardsResponse;
struct ListWorkspacesRequest;
struct ListWorkspacesResponse;
struct StartTensorboardRequest;
struct StartTensorboardResponse;
struct StopDebuggerJobsRequest;
struct StopDebuggerJobsResponse;
struct StopJobResponse;
struct StopTensorboardRequest;
struct StopTensorboardResponse;
struct SyncImageRequest;
struct SyncImageReponse;
struct UpdateQuotaRequest;
struct UpdateQuotaResponse;

// Operation shapes: generated operations come plainly and WithOptions
// (headers and runtime options); hand-added ones only WithOptions.
#define OXT_SDK_OP_R(Name, Req, Resp)                                       \
  Result<Resp> Name##WithOptions(const Req& request, const HeaderMap& headers, \
                                 const RuntimeOptions& runtime);            \
  Result<Resp> Name(const Req& request);
#define OXT_SDK_OP_P(Name, P1, Resp)                                          \
  Result<Resp> Name##WithOptions(const std::string& P1, const HeaderMap& headers, \
                                 const RuntimeOptions& runtime);              \
  Result<Resp> Name(const std::string& P1);
#define OXT_SDK_OP_PR(Name, P1, Req, Resp)                                  \
  Result<Resp> Name##WithOptions(const std::string& P1, const Req& request, \
                                 const HeaderMap& headers,                  \
                                 const RuntimeOptions& runtime);            \
  Result<Resp> Name(const std::string& P1, const Req& request);
#define OXT_SDK_OP_PPR(Name, P1, P2, Req, Resp)                             \
  Result<Resp> Name##WithOptions(const std::string& P1, const std::string& P2, \
                                 const Req& request, const HeaderMap& headers, \
                                 const RuntimeOptions& runtime);            \
  Result<Resp> Name(const std::string& P1, const std::string& P2,           \
                    const Req& request);
#define OXT_SDK_HAND_R(Name, Req, Resp)                                     \
  Result<Resp> Name##WithOptions(const Req& request, const HeaderMap& headers, \
                                 const RuntimeOptions& runtime);
#define OXT_SDK_HAND_P(Name, P1, Resp)                                        \
  Result<Resp> Name##WithOptions(const std::string& P1, const HeaderMap& headers, \
                                 const RuntimeOptions& runtime);
#define OXT_SDK_HAND_0(Name, Resp)                                          \
  Result<Resp> Name##WithOptions(const HeaderMap& headers,                  \
                                 const RuntimeOptions& runtime);

// Every typed operation of the client: X_R, X_P, X_PR, X_PPR, X_HR, X_HP,
// X_H0 pick the shape above.
#define OXT_SDK_TYPED_OPERATIONS(R, P, PR, PPR, HR, HP, H0)                       \
  R(CreateCodeSource, CreateCodeSourceRequest, CreateCodeSourceResponse)         \
  R(CreateDataSource, CreateDataSourceRequest, CreateDataSourceResponse)         \
  R(CreateDebuggerConfig, CreateDebuggerConfigRequest, CreateDebuggerConfigResponse) \
  HR(CreateImage, CreateImageRequest, CreateImageResponse)                       \
  HR(CreateImageSyncJob, CreateImageSyncJobRequest, CreateImageSyncJobResponse)  \
  HR(CreateImageWarmUpJob, CreateImageWarmUpJobRequest, CreateImageWarmUpJobResponse) \
  R(CreateJob, CreateJobRequest, CreateJobResponse)                              \
  R(CreateQuota, CreateQuotaRequest, CreateQuotaResponse)                        \
  R(CreateTensorboard, CreateTensorboardRequest, CreateTensorboardResponse)      \
  R(CreateWorkspace, CreateWorkspaceRequest, CreateWorkspaceResponse)            \
  P(DeleteCodeSource, CodeSourceId, DeleteCodeSourceResponse)                    \
  P(DeleteDataSource, DataSourceId, DeleteDataSourceResponse)                    \
  P(DeleteDebuggerConfig, DebuggerConfigId, DeleteDebuggerConfigResponse)        \
  HR(DeleteImage, DeleteImageRequest, DeleteImageResponse)                       \
  P(DeleteJob, JobId, DeleteJobResponse)                                         \
  P(DeleteQuota, QuotaId, DeleteQuotaResponse)                                   \
  PR(DeleteTensorboard, TensorboardId, DeleteTensorboardRequest,                 \
     DeleteTensorboardResponse)                                                  \
  HP(DeleteWorkspace, WorkspaceId, DeleteWorkspaceResponse)                      \
  H0(GetClusterRequestInfo, GetClusterRequestInfoResponse)                       \
  H0(GetClusterTotalInfo, GetClusterInfoResponse)                                \
  P(GetCodeSource, CodeSourceId, GetCodeSourceResponse)                          \
  H0(GetConfigs, GetConfigsResponse)                                             \
  P(GetDataSource, DataSourceId, GetDataSourceResponse)                          \
  P(GetDebuggerConfig, DebuggerConfigId, GetDebuggerConfigResponse)              \
  P(GetDebuggerResult, JobId, GetDebuggerResultResponse)                         \
  PR(GetJob, JobId, GetJobRequest, GetJobResponse)                               \
  P(GetJobDebuggerConfig, JobId, GetJobDebuggerConfigResponse)                   \
  PR(GetJobEvents, JobId, GetJobEventsRequest, GetJobEventsResponse)             \
  PPR(GetPodEvents, JobId, PodId, GetPodEventsRequest, GetPodEventsResponse)     \
  PPR(GetPodLogs, JobId, PodId, GetPodLogsRequest, GetPodLogsResponse)           \
  R(GetQuota, GetQuotaRequest, GetQuotaResponse)                                 \
  PR(GetTensorboard, TensorboardId, GetTensorboardRequest, GetTensorboardResponse) \
  P(GetWorkspace, WorkspaceId, GetWorkspaceResponse)                             \
  HR(ListClusterNodeInfos, ListClusterNodesRequest, ListClusterNodesResponse)    \
  R(ListCodeSources, ListCodeSourcesRequest, ListCodeSourcesResponse)            \
  R(ListDataSources, ListDataSourcesRequest, ListDataSourcesResponse)            \
  R(ListDebuggerConfigTemplates, ListDebuggerConfigTemplatesRequest,             \
    ListDebuggerConfigTemplatesResponse)                                         \
  R(ListDebuggerConfigs, ListDebuggerConfigsRequest, ListDebuggerConfigsResponse) \
  R(ListKavoSpecs, ListKavoSpecsRequest, ListKavoSpecsResponse)                  \
  R(ListImages, ListImagesRequest, ListImagesResponse)                           \
  PR(ListJobPods, JobId, ListJobPodsRequest, ListJobPodsResponse)                \
  R(ListJobs, ListJobsRequest, ListJobsResponse)                                 \
  R(ListQuotas, ListQuotasRequest, ListQuotasResponse)                           \
  R(ListTensorboards, ListTensorboardsRequest, ListTensorboardsResponse)         \
  R(ListWorkspaces, ListWorkspacesRequest, ListWorkspacesResponse)               \
  HR(Login, AuthRequest, AuthResponse)                                           \
  PR(StartTensorboard, TensorboardId, StartTensorboardRequest,                   \
     StartTensorboardResponse)                                                   \
  R(StopDebuggerJobs, StopDebuggerJobsRequest, StopDebuggerJobsResponse)         \
  P(StopJob, JobId, StopJobResponse)                                             \
  PR(StopTensorboard, TensorboardId, StopTensorboardRequest, StopTensorboardResponse) \
  HR(SyncImage, SyncImageRequest, SyncImageReponse)                              \
  PR(UpdateQuota, QuotaId, UpdateQuotaRequest, UpdateQuotaResponse)

// Operations offered without typed records: X0, X1, X2 by path parameters.
#define OXT_SDK_UNTYPED_OPERATIONS(X0, X1, X2)               \
  X1(AddWorkspaceMembers, WorkspaceId)                       \
  X1(AddWorkspaceQuotas, WorkspaceId)                        \
  X0(BatchGetJobsStatistics)                                 \
  X0(CreateQuvaneAccount)                                    \
  X0(CreateDebuggerJobIssue)                                 \
  X0(CreateNotificationChannel)                              \
  X0(CreateNotificationRule)                                 \
  X0(CreateSmartCache)                                       \
  X1(DeleteQuvaneAccount, AccountId)                         \
  X0(DeleteJobByBatch)                                       \
  X0(DeleteJobs)                                             \
  X1(DeleteNotificationChannel, NotificationChannelId)       \
  X1(DeleteNotificationRule, NotificationRuleId)             \
  X1(DeleteSmartCache, SmartCacheId)                         \
  X1(DisableNotificationRule, NotificationRuleId)            \
  X1(EnableNotificationRule, NotificationRuleId)             \
  X0(GenerateJobScript)                                      \
  X0(GetAuthorization)                                       \
  X1(GetDebuggerJob, DebuggerJobId)                          \
  X1(GetJobMetrics, JobId)                                   \
  X1(GetJobWorkflow, JobId)                                  \
  X0(GetJobsStatistics)                                      \
  X1(GetNotificationChannel, NotificationChannelId)          \
  X1(GetNotificationRule, NotificationRuleId)                \
  X1(GetSecurityGroup, SecurityGroupId)                      \
  X1(GetSmartCache, SmartCacheId)                            \
  X1(GetSwitch, SwitchId)                                    \
  X0(GetToken)                                               \
  X0(GetUserAuthorization)                                   \
  X1(GetVpc, VpcId)                                          \
  X2(GetWorkspaceMember, WorkspaceId, MemberId)              \
  X0(JobDispatchQuery)                                       \
  X0(JobDispatchSubmit)                                      \
  X0(ListQuvaneAccounts)                                     \
  X1(ListDebuggerJobPods, DebuggerJobId)                     \
  X0(ListDebuggerJobs)                                       \
  X0(ListNotificationChannels)                               \
  X0(ListNotificationRules)                                  \
  X0(ListSecurityGroups)                                     \
  X0(ListSmartCaches)                                        \
  X0(ListSwitches)                                           \
  X0(ListVpcs)                                               \
  X1(ListWorkspaceMembers, WorkspaceId)                      \
  X0(Metrics)                                                \
  X1(PingNotification, NotificationChannelId)                \
  X2(RemoveWorkspaceMember, WorkspaceId, MemberId)           \
  X2(RemoveWorkspaceQuota, WorkspaceId, QuotaId)             \
  X0(SendNotification)                                       \
  X0(StopJobByBatch)                                         \
  X1(StopJobBySystemDueToArrearage, JobId)                   \
  X0(StopJobs)                                               \
  X1(StopSmartCache, SmartCacheId)                           \
  X1(UpdateDebuggerConfig, DebuggerConfigId)                 \
  X1(UpdateJob, JobId)                                       \
  X1(UpdateTensorboard, TensorboardId)                       \
  X2(UpdateWorkspaceMember, WorkspaceId, MemberId)           \
  X2(UpdateWorkspaceQuota, WorkspaceId, QuotaId)

#define OXT_SDK_UNTYPED_0(Name) OXT_SDK_OP_R(Name, DynamicRequest, DynamicResponse)
#define OXT_SDK_UNTYPED_1(Name, P1) \
  OXT_SDK_OP_PR(Name, P1, DynamicRequest, DynamicResponse)
#define OXT_SDK_UNTYPED_2(Name, P1, P2) \
  OXT_SDK_OP_PPR(Name, P1, P2, DynamicRequest, DynamicResponse)

class Client : public apicore::openapi::Client {
 public:
  // Initialises the API core from `config`, fixes the signature algorithm
  // ("v2"), the endpoint rule ("regional") and the endpoint map, checks the
  // configuration and resolves the endpoint.
  Result<void> Init(const apicore::openapi::Config& config);

  // Endpoint resolution: a non-empty configured endpoint, else the map's
  // host for the region, else the product's endpoint rule.
  static Result<std::string> GetEndpoint(
      const std::string& product_id, const std::optional<std::string>& region_id,
      const std::string& endpoint_rule, const std::optional<std::string>& network,
      const std::optional<std::string>& suffix,
      const std::map<std::string, std::string>& endpoint_map,
      const std::optional<std::string>& endpoint);

  // The generic call path behind every operation: `request` holds the
  // request's fields under their JSON keys (already validated); `path` the
  // path arguments in template order. Returns the result map of the API
  // core ("headers", "statusCode", "body"), which the named operation
  // decodes into its response record.
  //
  // This is the one seam of the client: every named operation below is a
  // non-virtual wrapper that ends here, so a test double overrides this
  // function alone (see fake_client.h) to record calls and answer them.
  virtual Result<apicore::json::Object> CallOperation(
      OperationId id, std::initializer_list<std::string_view> path,
      const apicore::json::Object& request, const HeaderMap& headers,
      const RuntimeOptions& runtime);

  OXT_SDK_TYPED_OPERATIONS(OXT_SDK_OP_R, OXT_SDK_OP_P, OXT_SDK_OP_PR, OXT_SDK_OP_PPR,
                           OXT_SDK_HAND_R, OXT_SDK_HAND_P, OXT_SDK_HAND_0)
  OXT_SDK_UNTYPED_OPERATIONS(OXT_SDK_UNTYPED_0, OXT_SDK_UNTYPED_1, OXT_SDK_UNTYPED_2)
};

// The endpoint map: every region of kEndpointMapRegions to kGlobalEndpoint.
const std::map<std::string, std::string>& EndpointMap();

}  // namespace oxt::sdk
