/*
 * Describes each service operation as one row of the X-macro OXT_SDK_OPERATIONS, so that
 * OperationId and the client's named functions are both expanded from the same list and stay in
 * step. A row gives the action, HTTP method, path template, query and body key lists, flags, a
 * shape and its records. OXT_SDK_DYNAMIC_OPERATIONS appends pass-through rows that OXT_SDK_DYN
 * builds from just a shape, name, method and path. A caller supplies an X macro that takes a row's
 * arguments. GetOperation maps an OperationId back to its Operation row, which the client's
 * generic call path reads. A new operation needs a row here plus its records.
 */
#pragma once

// The service's operations as data: one row per operation, driving the one
// generic call path of the client.

#include <cstdint>
#include <string_view>

namespace oxt::sdk {

// Row flags.
enum OperationFlag : unsigned {
  // Zero, so it adds no bit: testing flags & kGenerated is always zero, and a row marked only
  // kGenerated has flags equal to zero. Generated rows are told apart by kHandAdded being clear.
  // GetQuota is such a row yet carries kPathFromRequest, kEncodePath and kNoValidate, and it is
  // the only row with either of the last two. kPathFromRequest is set on just three rows:
  // CreateImage, CreateImageWarmUpJob and GetQuota. Combining enumerators with | promotes them to
  // unsigned, the fixed base of this unscoped enum, which matches Operation::flags.
  kGenerated = 0,
  // Added by hand: sent straight as a ROA call with a JSON body, path values
  // put in as they are.
  kHandAdded = 1u << 0,
  // Path values come from the request fields named in the path template.
  kPathFromRequest = 1u << 1,
  // Path values are percent-encoded even though the values come from the
  // request (generated operations always encode).
  kEncodePath = 1u << 2,
  // The request is not validated before sending.
  kNoValidate = 1u << 3,
  // The request is a DynamicRequest: its Query members travel as query
  // parameters and its Body as the body.
  kPassThrough = 1u << 4,
};

// One operation: its action name, HTTP method, path template ({Name} marks
// a path parameter), the JSON keys of the request fields sent as query
// parameters and as body members (comma-separated, in sending order), and
// its flags. An operation with body keys (or a pass-through one) always
// sends a JSON object body, empty when no field is set.
struct Operation {
  // Action name sent to the service, given apart from Name. Pass-through rows get it by
  // stringizing Name in OXT_SDK_DYN, so for them it always equals the enumerator's spelling. All
  // five string fields view string literals, which have static storage, so the views never dangle.
  std::string_view action;
  // One of GET, POST, PUT or DELETE in these rows. The method does not decide whether a body is
  // sent: DeleteImage is a DELETE with the body key ImageTag. Under the struct's rule, a
  // pass-through GET such as GetToken also sends an object body.
  std::string_view method;
  // Literal path in which each {Name} is a placeholder. For the P, PR and PPR shapes the values
  // come as arguments; GetPodEvents has {JobId} and {PodId} and is a PPR row, so it takes two.
  // With kPathFromRequest the placeholder names a request field instead: {ImageId} of
  // CreateImageWarmUpJob is the request's ImageId, which the same row also lists as a query key.
  // Generated operations always encode path values. Hand-added ones insert them as they are unless
  // kEncodePath is set.
  std::string_view path;
  // Comma-separated JSON keys of request fields sent as query parameters, in this order; an empty
  // list means none. Every row whose shape takes no request (P, HP, H0) has this list and the body
  // list empty, since there is no request to read them from. Pass-through rows leave it empty too,
  // as the DynamicRequest's own Query members are sent instead.
  std::string_view query;
  // Comma-separated JSON keys of request fields sent as members of a JSON object body. They go in
  // this order, not in field declaration order: CreateWorkspace sends WorkspaceName, Members,
  // Quotas although its record declares Members first. A non-empty list, or kPassThrough, means a
  // body is always sent, {} when no field is set. A key may also feed the path: CreateImage lists
  // JobId and PodId here and fills {JobId} and {PodId} from them.
  std::string_view body;
  // Bitwise OR of OperationFlag values, e.g. kHandAdded | kPathFromRequest is 1 + 2 = 3, and
  // GetQuota's kPathFromRequest | kEncodePath | kNoValidate is 2 + 4 + 8 = 14; zero for plain
  // generated rows.
  unsigned flags;
};

// X(Name, Action, Method, Path, Query, Body, Flags, Shape, Records...): one
// row per operation, all an operation needs besides its records. Shape picks
// the named functions the client offers (client.h): R (a request), P (one
// path value), PR (a path value and a request) and PPR (two path values and
// a request) come plainly and WithOptions; the hand-added HR (a request), HP
// (one path value) and H0 (nothing) only WithOptions. Records: the request
// record where the shape takes one, then the response record.
#define OXT_SDK_OPERATIONS(X)                                                           \
  X(CreateCodeSource, "CreateCodeSource", "POST", "/api/v1/codesources", "",            \
      "CodeBranch,CodeRepo,CodeRepoAccessToken,CodeRepoUserName,"                       \
      "Description,DisplayName,MountPath", kGenerated, R, CreateCodeSourceRequest,      \
      CreateCodeSourceResponse)                                                         \
  X(CreateDataSource, "CreateDataSource", "POST", "/api/v1/datasources", "",            \
      "DataSourceType,Description,DisplayName,Endpoint,"                                \
      "FileSystemId,MountPath,Options,Path", kGenerated, R, CreateDataSourceRequest,    \
      CreateDataSourceResponse)                                                         \
  X(CreateDebuggerConfig, "CreateDebuggerConfig", "POST", "/api/v1/debuggerconfigs",    \
      "", "Content,Description,DisplayName", kGenerated, R,                             \
      CreateDebuggerConfigRequest, CreateDebuggerConfigResponse)                        \
  X(CreateImage, "CreateImage", "POST",                                                 \
      "/api/v1/jobs/{JobId}/pods/{PodId}/SaveContainerImage", "",                       \
      "ImageTag,JobId,PodId,IsShared", kHandAdded | kPathFromRequest, HR,               \
      CreateImageRequest, CreateImageResponse)                                          \
  X(CreateImageSyncJob, "CreateImageSyncJob", "POST", "/api/v1/images", "",             \
      "ImageName,ImageUrl,ImageTag,WorkspaceID,ImageType," "VisibilityScope",           \
      kHandAdded, HR, CreateImageSyncJobRequest, CreateImageSyncJobResponse)            \
  X(CreateImageWarmUpJob, "CreateImageWarmUpJob", "POST",                               \
      "/api/v1/images/{ImageId}/warmup", "ImageId", "",                                 \
      kHandAdded | kPathFromRequest, HR, CreateImageWarmUpJobRequest,                   \
      CreateImageWarmUpJobResponse)                                                     \
  X(CreateJob, "CreateJob", "POST", "/api/v1/jobs", "",                                 \
      "CodeSource,CredentialConfig,DebuggerConfigContent,"                              \
      "DecompressionFilePath,Description,DisplayName,ElasticSpec,"                      \
      "Envs,JobMaxRunningTimeMinutes,JobType,Options,Priority,"                         \
      "ResourceId,Settings,SuccessPolicy,ThirdpartyLibDir,"                             \
      "UploadFilePath,UserCommand,UserVpc,WorkspaceId,"                                 \
      "ClusterIDOfJob,ClusterId,Accessibility,DataSources,JobSpecs,"                    \
      "ThirdpartyLibs", kGenerated, R, CreateJobRequest, CreateJobResponse)             \
  X(CreateQuota, "CreateQuota", "POST", "/api/v1/quotas", "",                           \
      "QuotaDetail,QuotaName,QuotaType", kGenerated, R, CreateQuotaRequest,             \
      CreateQuotaResponse)                                                              \
  X(CreateTensorboard, "CreateTensorboard", "POST", "/api/v1/tensorboards", "",         \
      "DataSourceId,DataSourceType,DisplayName,JobId,"                                  \
      "MaxRunningTimeMinutes,Options,SourceId,SourceType,"                              \
      "SummaryPath,SummaryRelativePath,Uri,WorkspaceId,"                                \
      "Accessibility,DataSources", kGenerated, R, CreateTensorboardRequest,             \
      CreateTensorboardResponse)                                                        \
  X(CreateWorkspace, "CreateWorkspace", "POST", "/api/v1/workspaces", "",               \
      "WorkspaceName,Members,Quotas", kGenerated, R, CreateWorkspaceRequest,            \
      CreateWorkspaceResponse)                                                          \
  X(DeleteCodeSource, "DeleteCodeSource", "DELETE",                                     \
      "/api/v1/codesources/{CodeSourceId}", "", "", kGenerated, P,                      \
      DeleteCodeSourceResponse)                                                         \
  X(DeleteDataSource, "DeleteDataSource", "DELETE",                                     \
      "/api/v1/datasources/{DataSourceId}", "", "", kGenerated, P,                      \
      DeleteDataSourceResponse)                                                         \
  X(DeleteDebuggerConfig, "DeleteDebuggerConfig", "DELETE",                             \
      "/api/v1/debuggerconfigs/{DebuggerConfigId}", "", "", kGenerated, P,              \
      DeleteDebuggerConfigResponse)                                                     \
  X(DeleteImage, "DeleteImage", "DELETE", "/api/v1/images", "", "ImageTag",             \
      kHandAdded, HR, DeleteImageRequest, DeleteImageResponse)                          \
  X(DeleteJob, "DeleteJob", "DELETE", "/api/v1/jobs/{JobId}", "", "", kGenerated, P,    \
      DeleteJobResponse)                                                                \
  X(DeleteQuota, "DeleteQuota", "DELETE", "/api/v1/quotas/{QuotaId}", "", "",           \
      kGenerated, P, DeleteQuotaResponse)                                               \
  X(DeleteTensorboard, "DeleteTensorboard", "DELETE",                                   \
      "/api/v1/tensorboards/{TensorboardId}", "WorkspaceId", "", kGenerated, PR,        \
      DeleteTensorboardRequest, DeleteTensorboardResponse)                              \
  X(DeleteWorkspace, "DeleteWorkspace", "DELETE",                                       \
      "/api/v1/workspaces/{WorkspaceId}", "", "", kHandAdded, HP,                       \
      DeleteWorkspaceResponse)                                                          \
  X(GetClusterRequestInfo, "GetClusterRequestInfo", "GET",                              \
      "/api/v1/data/request/running", "", "", kHandAdded, H0,                           \
      GetClusterRequestInfoResponse)                                                    \
  X(GetClusterTotalInfo, "GetClusterTotalInfo", "GET", "/api/v1/data/total/", "",       \
      "", kHandAdded, H0, GetClusterInfoResponse)                                       \
  X(GetCodeSource, "GetCodeSource", "GET", "/api/v1/codesources/{CodeSourceId}", "",    \
      "", kGenerated, P, GetCodeSourceResponse)                                         \
  X(GetConfigs, "GetConfigs", "GET", "/api/v1/configs", "", "", kHandAdded, H0,         \
      GetConfigsResponse)                                                               \
  X(GetDataSource, "GetDataSource", "GET", "/api/v1/datasources/{DataSourceId}", "",    \
      "", kGenerated, P, GetDataSourceResponse)                                         \
  X(GetDebuggerConfig, "GetDebuggerConfig", "GET",                                      \
      "/api/v1/debuggerconfigs/{DebuggerConfigId}", "", "", kGenerated, P,              \
      GetDebuggerConfigResponse)                                                        \
  X(GetDebuggerResult, "GetDebuggerResult", "GET",                                      \
      "/api/v1/jobs/{JobId}/debuggerresult", "", "", kGenerated, P,                     \
      GetDebuggerResultResponse)                                                        \
  X(GetJob, "GetJob", "GET", "/api/v1/jobs/{JobId}", "NeedDetail,Token", "",            \
      kGenerated, PR, GetJobRequest, GetJobResponse)                                    \
  X(GetJobDebuggerConfig, "GetJobDebuggerConfig", "GET",                                \
      "/api/v1/jobs/{JobId}/debuggerconfig", "", "", kGenerated, P,                     \
      GetJobDebuggerConfigResponse)                                                     \
  X(GetJobEvents, "GetJobEvents", "GET", "/api/v1/jobs/{JobId}/events",                 \
      "EndTime,MaxEventsNum,StartTime,Token", "", kGenerated, PR,                       \
      GetJobEventsRequest, GetJobEventsResponse)                                        \
  X(GetPodEvents, "GetPodEvents", "GET", "/api/v1/jobs/{JobId}/pods/{PodId}/events",    \
      "EndTime,MaxEventsNum,PodUid,StartTime,Token", "", kGenerated, PPR,               \
      GetPodEventsRequest, GetPodEventsResponse)                                        \
  X(GetPodLogs, "GetPodLogs", "GET", "/api/v1/jobs/{JobId}/pods/{PodId}/logs",          \
      "DownloadToFile,EndTime,MaxLines,PodUid,StartTime,Token", "", kGenerated, PPR,    \
      GetPodLogsRequest, GetPodLogsResponse)                                            \
  X(GetQuota, "GetQuota", "GET", "/api/v1/quotas/{QuotaId}", "WorkspaceId", "",         \
      kPathFromRequest | kEncodePath | kNoValidate, R, GetQuotaRequest,                 \
      GetQuotaResponse)                                                                 \
  X(GetTensorboard, "GetTensorboard", "GET", "/api/v1/tensorboards/{TensorboardId}",    \
      "JodId,WorkspaceId", "", kGenerated, PR, GetTensorboardRequest,                   \
      GetTensorboardResponse)                                                           \
  X(GetWorkspace, "GetWorkspace", "GET", "/api/v1/workspaces/{WorkspaceId}", "", "",    \
      kGenerated, P, GetWorkspaceResponse)                                              \
  X(ListClusterNodeInfos, "ListClusterNodesInfo", "GET", "/api/v1/data/nodeInfos",      \
      "", "current_page,page_size", kHandAdded, HR, ListClusterNodesRequest,            \
      ListClusterNodesResponse)                                                         \
  X(ListCodeSources, "ListCodeSources", "GET", "/api/v1/codesources",                   \
      "DisplayName,Order,PageNumber,PageSize,SortBy", "", kGenerated, R,                \
      ListCodeSourcesRequest, ListCodeSourcesResponse)                                  \
  X(ListDataSources, "ListDataSources", "GET", "/api/v1/datasources",                   \
      "DataSourceType,DisplayName,Order,PageNumber,PageSize,SortBy", "", kGenerated,    \
      R, ListDataSourcesRequest, ListDataSourcesResponse)                               \
  X(ListDebuggerConfigTemplates, "ListDebuggerConfigTemplates", "GET",                  \
      "/api/v1/debuggerconfigtemplates", "DisplayName,PageNumber,PageSize", "",         \
      kGenerated, R, ListDebuggerConfigTemplatesRequest,                                \
      ListDebuggerConfigTemplatesResponse)                                              \
  X(ListDebuggerConfigs, "ListDebuggerConfigs", "GET", "/api/v1/debuggerconfigs",       \
      "DisplayName,Order,PageNumber,PageSize,SortBy", "", kGenerated, R,                \
      ListDebuggerConfigsRequest, ListDebuggerConfigsResponse)                          \
  X(ListKavoSpecs, "ListKavoSpecs", "GET", "/api/v1/kavospecs",                         \
      "AcceleratorType,Order,PageNumber,PageSize,SortBy", "", kGenerated, R,            \
      ListKavoSpecsRequest, ListKavoSpecsResponse)                                      \
  X(ListImages, "ListImages", "GET", "/api/v1/images",                                  \
      "AcceleratorType,Framework,ImageProviderType,Order,SortBy," "WorkspaceId", "",    \
      kGenerated, R, ListImagesRequest, ListImagesResponse)                             \
  X(ListJobPods, "ListJobPods", "GET", "/api/v1/jobs/{JobId}/pods",                     \
      "PageNumber,PageSize,RequestId,Token", "", kGenerated, PR, ListJobPodsRequest,    \
      ListJobPodsResponse)                                                              \
  X(ListJobs, "ListJobs", "GET", "/api/v1/jobs",                                        \
      "BusinessUserId,Caller,DisplayName,EndTime,FromAllWorkspaces,"                    \
      "JobId,JobIds,JobType,Order,PageNumber,PageSize,PipelineId,"                      \
      "ResourceId,ResourceQuotaName,ShowOwn,SortBy,StartTime,"                          \
      "Status,Tags,WorkspaceId", "", kGenerated, R, ListJobsRequest,                    \
      ListJobsResponse)                                                                 \
  X(ListQuotas, "ListQuotas", "GET", "/api/v1/quotas",                                  \
      "Order,PageNumber,PageSize,SortBy", "", kGenerated, R, ListQuotasRequest,         \
      ListQuotasResponse)                                                               \
  X(ListTensorboards, "ListTensorboards", "GET", "/api/v1/tensorboards",                \
      "DisplayName,EndTime,JobId,Order,PageNumber,PageSize,SortBy,"                     \
      "SourceId,SourceType,StartTime,Status,TensorboardId,Verbose,"                     \
      "WorkspaceId,Accessibility", "", kGenerated, R, ListTensorboardsRequest,          \
      ListTensorboardsResponse)                                                         \
  X(ListWorkspaces, "ListWorkspaces", "GET", "/api/v1/workspaces",                      \
      "NeedDetail,Order,PageNumber,PageSize,SortBy", "", kGenerated, R,                 \
      ListWorkspacesRequest, ListWorkspacesResponse)                                    \
  X(Login, "Login", "POST", "/api/v1/user/login", "", "username,password",              \
      kHandAdded, HR, AuthRequest, AuthResponse)                                        \
  X(StartTensorboard, "StartTensorboard", "PUT",                                        \
      "/api/v1/tensorboards/{TensorboardId}/start", "WorkspaceId", "", kGenerated,      \
      PR, StartTensorboardRequest, StartTensorboardResponse)                            \
  X(StopDebuggerJobs, "StopDebuggerJobs", "PUT",                                        \
      "/api/v1/batch/jobs/debuggerjobs/stop", "", "JobId", kGenerated, R,               \
      StopDebuggerJobsRequest, StopDebuggerJobsResponse)                                \
  X(StopJob, "StopJob", "POST", "/api/v1/jobs/{JobId}/stop", "", "", kGenerated, P,     \
      StopJobResponse)                                                                  \
  X(StopTensorboard, "StopTensorboard", "PUT",                                          \
      "/api/v1/tensorboards/{TensorboardId}/stop", "WorkspaceId", "", kGenerated,       \
      PR, StopTensorboardRequest, StopTensorboardResponse)                              \
  X(SyncImage, "SyncImage", "PUT", "/api/v1/images/sync", "",                           \
      "ImageTag,AuthorId,WorkspaceId,VisibilityScope", kHandAdded, HR,                  \
      SyncImageRequest, SyncImageReponse)                                               \
  X(UpdateQuota, "UpdateQuota", "PUT", "/api/v1/quotas/{QuotaId}", "",                  \
      "QuotaDetail,QuotaName,QuotaType", kGenerated, PR, UpdateQuotaRequest,            \
      UpdateQuotaResponse)                                                              \
  OXT_SDK_DYNAMIC_OPERATIONS(X)

// Operations the program does not use: pass-through requests, with as many
// path values as their path has placeholders.
#define OXT_SDK_DYN(X, Shape, Name, Method, Path)                   \
  X(Name, #Name, Method, Path, "", "", kPassThrough, Shape, DynamicRequest, \
    DynamicResponse)
// Expands to one X call per pass-through row through OXT_SDK_DYN, which takes the shape first.
// OXT_SDK_OPERATIONS names this macro before it is defined. That works because macros expand only
// where they are used, and both are defined before their first use in OperationId. Every row here
// takes DynamicRequest and returns DynamicResponse, so only the R, PR and PPR shapes occur. A
// row's shape must match its placeholder count; RemoveWorkspaceQuota has {WorkspaceId} and
// {QuotaId} and is PPR.
#define OXT_SDK_DYNAMIC_OPERATIONS(X)                                                   \
  OXT_SDK_DYN(X, PR, AddWorkspaceMembers, "POST",                                       \
      "/api/v1/workspaces/{WorkspaceId}/members")                                       \
  OXT_SDK_DYN(X, PR, AddWorkspaceQuotas, "POST",                                        \
      "/api/v1/workspaces/{WorkspaceId}/quotas")                                        \
  OXT_SDK_DYN(X, R, BatchGetJobsStatistics, "GET", "/api/v1/statistics/batch/jobs")     \
  OXT_SDK_DYN(X, R, CreateQuvaneAccount, "POST", "/api/v1/quvaneaccounts")              \
  OXT_SDK_DYN(X, R, CreateDebuggerJobIssue, "POST", "/api/v1/debuggerjobissues")        \
  OXT_SDK_DYN(X, R, CreateNotificationChannel, "POST",                                  \
      "/api/v1/notificationchannels")                                                   \
  OXT_SDK_DYN(X, R, CreateNotificationRule, "POST", "/api/v1/notificationrules")        \
  OXT_SDK_DYN(X, R, CreateSmartCache, "POST", "/api/v1/smartcaches")                    \
  OXT_SDK_DYN(X, PR, DeleteQuvaneAccount, "DELETE",                                     \
      "/api/v1/quvaneaccounts/{AccountId}")                                             \
  OXT_SDK_DYN(X, R, DeleteJobByBatch, "POST", "/api/v1/batch/jobs/delete")              \
  OXT_SDK_DYN(X, R, DeleteJobs, "DELETE", "/api/v1/jobs")                               \
  OXT_SDK_DYN(X, PR, DeleteNotificationChannel, "DELETE",                               \
      "/api/v1/notificationchannels/{NotificationChannelId}")                           \
  OXT_SDK_DYN(X, PR, DeleteNotificationRule, "DELETE",                                  \
      "/api/v1/notificationrules/{NotificationRuleId}")                                 \
  OXT_SDK_DYN(X, PR, DeleteSmartCache, "DELETE",                                        \
      "/api/v1/smartcaches/{SmartCacheId}")                                             \
  OXT_SDK_DYN(X, PR, DisableNotificationRule, "PUT",                                    \
      "/api/v1/notificationrules/{NotificationRuleId}/disable")                         \
  OXT_SDK_DYN(X, PR, EnableNotificationRule, "PUT",                                     \
      "/api/v1/notificationrules/{NotificationRuleId}/enable")                          \
  OXT_SDK_DYN(X, R, GenerateJobScript, "POST", "/api/v1/jobs/script")                   \
  OXT_SDK_DYN(X, R, GetAuthorization, "GET", "/api/v1/authorization")                   \
  OXT_SDK_DYN(X, PR, GetDebuggerJob, "GET", "/api/v1/debuggerjobs/{DebuggerJobId}")     \
  OXT_SDK_DYN(X, PR, GetJobMetrics, "GET", "/api/v1/jobs/{JobId}/metrics")              \
  OXT_SDK_DYN(X, PR, GetJobWorkflow, "GET", "/api/v1/jobs/{JobId}/workflow")            \
  OXT_SDK_DYN(X, R, GetJobsStatistics, "GET", "/api/v1/statistics/jobs")                \
  OXT_SDK_DYN(X, PR, GetNotificationChannel, "GET",                                     \
      "/api/v1/notificationchannels/{NotificationChannelId}")                           \
  OXT_SDK_DYN(X, PR, GetNotificationRule, "GET",                                        \
      "/api/v1/notificationrules/{NotificationRuleId}")                                 \
  OXT_SDK_DYN(X, PR, GetSecurityGroup, "GET",                                           \
      "/api/v1/securitygroups/{SecurityGroupId}")                                       \
  OXT_SDK_DYN(X, PR, GetSmartCache, "GET", "/api/v1/smartcaches/{SmartCacheId}")        \
  OXT_SDK_DYN(X, PR, GetSwitch, "GET", "/api/v1/switches/{SwitchId}")                   \
  OXT_SDK_DYN(X, R, GetToken, "GET", "/api/v1/tokens")                                  \
  OXT_SDK_DYN(X, R, GetUserAuthorization, "GET", "/api/v1/users/authorization")         \
  OXT_SDK_DYN(X, PR, GetVpc, "GET", "/api/v1/vpcs/{VpcId}")                             \
  OXT_SDK_DYN(X, PPR, GetWorkspaceMember, "GET",                                        \
      "/api/v1/workspaces/{WorkspaceId}/members/{MemberId}")                            \
  OXT_SDK_DYN(X, R, JobDispatchQuery, "GET", "/api/v1/jobdispatch/query")               \
  OXT_SDK_DYN(X, R, JobDispatchSubmit, "POST", "/api/v1/jobdispatch/submit")            \
  OXT_SDK_DYN(X, R, ListQuvaneAccounts, "GET", "/api/v1/quvaneaccounts")                \
  OXT_SDK_DYN(X, PR, ListDebuggerJobPods, "GET",                                        \
      "/api/v1/debuggerjobs/{DebuggerJobId}/pods")                                      \
  OXT_SDK_DYN(X, R, ListDebuggerJobs, "GET", "/api/v1/debuggerjobs")                    \
  OXT_SDK_DYN(X, R, ListNotificationChannels, "GET", "/api/v1/notificationchannels")    \
  OXT_SDK_DYN(X, R, ListNotificationRules, "GET", "/api/v1/notificationrules")          \
  OXT_SDK_DYN(X, R, ListSecurityGroups, "GET", "/api/v1/securitygroups")                \
  OXT_SDK_DYN(X, R, ListSmartCaches, "GET", "/api/v1/smartcaches")                      \
  OXT_SDK_DYN(X, R, ListSwitches, "GET", "/api/v1/switches")                            \
  OXT_SDK_DYN(X, R, ListVpcs, "GET", "/api/v1/vpcs")                                    \
  OXT_SDK_DYN(X, PR, ListWorkspaceMembers, "GET",                                       \
      "/api/v1/workspaces/{WorkspaceId}/members")                                       \
  OXT_SDK_DYN(X, R, Metrics, "GET", "/metrics")                                         \
  OXT_SDK_DYN(X, PR, PingNotification, "POST",                                          \
      "/api/v1/notificationchannels/{NotificationChannelId}/ping")                      \
  OXT_SDK_DYN(X, PPR, RemoveWorkspaceMember, "DELETE",                                  \
      "/api/v1/workspaces/{WorkspaceId}/members/{MemberId}")                            \
  OXT_SDK_DYN(X, PPR, RemoveWorkspaceQuota, "DELETE",                                   \
      "/api/v1/workspaces/{WorkspaceId}/quotas/{QuotaId}")                              \
  OXT_SDK_DYN(X, R, SendNotification, "POST", "/api/v1/notifications")                  \
  OXT_SDK_DYN(X, R, StopJobByBatch, "POST", "/api/v1/batch/jobs/stop")                  \
  OXT_SDK_DYN(X, PR, StopJobBySystemDueToArrearage, "POST",                             \
      "/api/v1/jobs/{JobId}/arrearagestop")                                             \
  OXT_SDK_DYN(X, R, StopJobs, "POST", "/api/v1/jobs/stop")                              \
  OXT_SDK_DYN(X, PR, StopSmartCache, "PUT",                                             \
      "/api/v1/smartcaches/{SmartCacheId}/stop")                                        \
  OXT_SDK_DYN(X, PR, UpdateDebuggerConfig, "PUT",                                       \
      "/api/v1/debuggerconfigs/{DebuggerConfigId}")                                     \
  OXT_SDK_DYN(X, PR, UpdateJob, "PUT", "/api/v1/jobs/{JobId}")                          \
  OXT_SDK_DYN(X, PR, UpdateTensorboard, "PUT",                                          \
      "/api/v1/tensorboards/{TensorboardId}")                                           \
  OXT_SDK_DYN(X, PPR, UpdateWorkspaceMember, "PUT",                                     \
      "/api/v1/workspaces/{WorkspaceId}/members/{MemberId}")                            \
  OXT_SDK_DYN(X, PPR, UpdateWorkspaceQuota, "PUT",                                      \
      "/api/v1/workspaces/{WorkspaceId}/quotas/{QuotaId}")

// One enumerator per row, in table order, numbered consecutively from zero with the pass-through
// rows last. So an array expanded from OXT_SDK_OPERATIONS in the same order holds at index i the
// row of the enumerator with value i. The 16-bit base caps the table at 65536 rows. Inserting or
// reordering rows renumbers every later enumerator, so numeric ids kept elsewhere would change
// meaning.
enum class OperationId : std::uint16_t {
// Keeps only the first argument and lets the variadic tail absorb the rest. This matters because
// P, HP and H0 rows pass one record where the other shapes pass two.
#define OXT_DETAIL_OP_ENUM(Name, ...) Name,
  // Expands every row, pass-through ones included, to "Name,". The helper is undefined on the next
  // line so that it does not leak into files that include this header.
  OXT_SDK_OPERATIONS(OXT_DETAIL_OP_ENUM)
#undef OXT_DETAIL_OP_ENUM
};

// The row of an operation.
const Operation& GetOperation(OperationId id);

}  // namespace oxt::sdk
