#pragma once

// The service's operations as data: one row per operation, driving the one
// generic call path of the client.

#include <cstdint>
#include <string_view>

namespace oxt::sdk {

// Row flags.
enum OperationFlag : unsigned {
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
  std::string_view action;
  std::string_view method;
  std::string_view path;
  std::string_view query;
  std::string_view body;
  unsigned flags;
};

// X(Name, Action, Method, Path, Query, Body, Flags)
#define OXT_SDK_OPERATIONS(X)                                                        \
  X(CreateCodeSource, "CreateCodeSource", "POST", "/api/v1/codesources", "",         \
    "CodeBranch,CodeRepo,CodeRepoAccessToken,CodeRepoUserName,Description,"          \
    "DisplayName,MountPath", kGenerated)                                             \
  X(CreateDataSource, "CreateDataSource", "POST", "/api/v1/datasources", "",         \
    "DataSourceType,Description,DisplayName,Endpoint,FileSystemId,MountPath,"        \
    "Options,Path", kGenerated)                                                      \
  X(CreateDebuggerConfig, "CreateDebuggerConfig", "POST", "/api/v1/debuggerconfigs", \
    "", "Content,Description,DisplayName", kGenerated)                               \
  X(CreateImage, "CreateImage", "POST",                                              \
    "/api/v1/jobs/{JobId}/pods/{PodId}/SaveContainerImage", "",                      \
    "ImageTag,JobId,PodId,IsShared", kHandAdded | kPathFromRequest)                  \
  X(CreateImageSyncJob, "CreateImageSyncJob", "POST", "/api/v1/images", "",          \
    "ImageName,ImageUrl,ImageTag,WorkspaceID,ImageType,VisibilityScope", kHandAdded) \
  X(CreateImageWarmUpJob, "CreateImageWarmUpJob", "POST",                            \
    "/api/v1/images/{ImageId}/warmup", "ImageId", "",                                \
    kHandAdded | kPathFromRequest)                                                   \
  X(CreateJob, "CreateJob", "POST", "/api/v1/jobs", "",                              \
    "CodeSource,CredentialConfig,DebuggerConfigContent,DecompressionFilePath,"       \
    "Description,DisplayName,ElasticSpec,Envs,JobMaxRunningTimeMinutes,JobType,"     \
    "Options,Priority,ResourceId,Settings,SuccessPolicy,ThirdpartyLibDir,"           \
    "UploadFilePath,UserCommand,UserVpc,WorkspaceId,ClusterIDOfJob,ClusterId,"       \
    "Accessibility,DataSources,JobSpecs,ThirdpartyLibs", kGenerated)                 \
  X(CreateQuota, "CreateQuota", "POST", "/api/v1/quotas", "",                        \
    "QuotaDetail,QuotaName,QuotaType", kGenerated)                                   \
  X(CreateTensorboard, "CreateTensorboard", "POST", "/api/v1/tensorboards", "",      \
    "DataSourceId,DataSourceType,DisplayName,JobId,MaxRunningTimeMinutes,Options,"   \
    "SourceId,SourceType,SummaryPath,SummaryRelativePath,Uri,WorkspaceId,"           \
    "Accessibility,DataSources", kGenerated)                                         \
  X(CreateWorkspace, "CreateWorkspace", "POST", "/api/v1/workspaces", "",            \
    "WorkspaceName,Members,Quotas", kGenerated)                                      \
  X(DeleteCodeSource, "DeleteCodeSource", "DELETE",                                  \
    "/api/v1/codesources/{CodeSourceId}", "", "", kGenerated)                        \
  X(DeleteDataSource, "DeleteDataSource", "DELETE",                                  \
    "/api/v1/datasources/{DataSourceId}", "", "", kGenerated)                        \
  X(DeleteDebuggerConfig, "DeleteDebuggerConfig", "DELETE",                          \
    "/api/v1/debuggerconfigs/{DebuggerConfigId}", "", "", kGenerated)                \
  X(DeleteImage, "DeleteImage", "DELETE", "/api/v1/images", "", "ImageTag",          \
    kHandAdded)                                                                      \
  X(DeleteJob, "DeleteJob", "DELETE", "/api/v1/jobs/{JobId}", "", "", kGenerated)    \
  X(DeleteQuota, "DeleteQuota", "DELETE", "/api/v1/quotas/{QuotaId}", "", "",        \
    kGenerated)                                                                      \
  X(DeleteTensorboard, "DeleteTensorboard", "DELETE",                                \
    "/api/v1/tensorboards/{TensorboardId}", "WorkspaceId", "", kGenerated)           \
  X(DeleteWorkspace, "DeleteWorkspace", "DELETE", "/api/v1/workspaces/{WorkspaceId}", \
    "", "", kHandAdded)                                                              \
  X(GetClusterRequestInfo, "GetClusterRequestInfo", "GET",                           \
    "/api/v1/data/request/running", "", "", kHandAdded)                              \
  X(GetClusterTotalInfo, "GetClusterTotalInfo", "GET", "/api/v1/data/total/", "",    \
    "", kHandAdded)                                                                  \
  X(GetCodeSource, "GetCodeSource", "GET", "/api/v1/codesources/{CodeSourceId}", "", \
    "", kGenerated)                                                                  \
  X(GetConfigs, "GetConfigs", "GET", "/api/v1/configs", "", "", kHandAdded)          \
  X(GetDataSource, "GetDataSource", "GET", "/api/v1/datasources/{DataSourceId}", "", \
    "", kGenerated)                                                                  \
  X(GetDebuggerConfig, "GetDebuggerConfig", "GET",                                   \
    "/api/v1/debuggerconfigs/{DebuggerConfigId}", "", "", kGenerated)                \
  X(GetDebuggerResult, "GetDebuggerResult", "GET",                                   \
    "/api/v1/jobs/{JobId}/debuggerresult", "", "", kGenerated)                       \
  X(GetJob, "GetJob", "GET", "/api/v1/jobs/{JobId}", "NeedDetail,Token", "",         \
    kGenerated)                                                                      \
  X(GetJobDebuggerConfig, "GetJobDebuggerConfig", "GET",                             \
    "/api/v1/jobs/{JobId}/debuggerconfig", "", "", kGenerated)                       \
  X(GetJobEvents, "GetJobEvents", "GET", "/api/v1/jobs/{JobId}/events",              \
    "EndTime,MaxEventsNum,StartTime,Token", "", kGenerated)                          \
  X(GetPodEvents, "GetPodEvents", "GET", "/api/v1/jobs/{JobId}/pods/{PodId}/events", \
    "EndTime,MaxEventsNum,PodUid,StartTime,Token", "", kGenerated)                   \
  X(GetPodLogs, "GetPodLogs", "GET", "/api/v1/jobs/{JobId}/pods/{PodId}/logs",       \
    "DownloadToFile,EndTime,MaxLines,PodUid,StartTime,Token", "", kGenerated)        \
  X(GetQuota, "GetQuota", "GET", "/api/v1/quotas/{QuotaId}", "WorkspaceId", "",      \
    kPathFromRequest | kEncodePath | kNoValidate)                                    \
  X(GetTensorboard, "GetTensorboard", "GET", "/api/v1/tensorboards/{TensorboardId}", \
    "JodId,WorkspaceId", "", kGenerated)                                             \
  X(GetWorkspace, "GetWorkspace", "GET", "/api/v1/workspaces/{WorkspaceId}", "", "", \
    kGenerated)                                                                      \
  X(ListClusterNodeInfos, "ListClusterNodesInfo", "GET", "/api/v1/data/nodeInfos",   \
    "", "current_page,page_size", kHandAdded)                                        \
  X(ListCodeSources, "ListCodeSources", "GET", "/api/v1/codesources",                \
    "DisplayName,Order,PageNumber,PageSize,SortBy", "", kGenerated)                  \
  X(ListDataSources, "ListDataSources", "GET", "/api/v1/datasources",                \
    "DataSourceType,DisplayName,Order,PageNumber,PageSize,SortBy", "", kGenerated)   \
  X(ListDebuggerConfigTemplates, "ListDebuggerConfigTemplates", "GET",               \
    "/api/v1/debuggerconfigtemplates", "DisplayName,PageNumber,PageSize", "",        \
    kGenerated)                                                                      \
  X(ListDebuggerConfigs, "ListDebuggerConfigs", "GET", "/api/v1/debuggerconfigs",    \
    "DisplayName,Order,PageNumber,PageSize,SortBy", "", kGenerated)                  \
  X(ListKavoSpecs, "ListKavoSpecs", "GET", "/api/v1/kavospecs",                      \
    "AcceleratorType,Order,PageNumber,PageSize,SortBy", "", kGenerated)              \
  X(ListImages, "ListImages", "GET", "/api/v1/images",                               \
    "AcceleratorType,Framework,ImageProviderType,Order,SortBy,WorkspaceId", "",      \
    kGenerated)                                                                      \
  X(ListJobPods, "ListJobPods", "GET", "/api/v1/jobs/{JobId}/pods",                  \
    "PageNumber,PageSize,RequestId,Token", "", kGenerated)                           \
  X(ListJobs, "ListJobs", "GET", "/api/v1/jobs",                                     \
    "BusinessUserId,Caller,DisplayName,EndTime,FromAllWorkspaces,JobId,JobIds,"      \
    "JobType,Order,PageNumber,PageSize,PipelineId,ResourceId,ResourceQuotaName,"     \
    "ShowOwn,SortBy,StartTime,Status,Tags,WorkspaceId", "", kGenerated)              \
  X(ListQuotas, "ListQuotas", "GET", "/api/v1/quotas",                               \
    "Order,PageNumber,PageSize,SortBy", "", kGenerated)                              \
  X(ListTensorboards, "ListTensorboards", "GET", "/api/v1/tensorboards",             \
    "DisplayName,EndTime,JobId,Order,PageNumber,PageSize,SortBy,SourceId,"           \
    "SourceType,StartTime,Status,TensorboardId,Verbose,WorkspaceId,Accessibility",   \
    "", kGenerated)                                                                  \
  X(ListWorkspaces, "ListWorkspaces", "GET", "/api/v1/workspaces",                   \
    "NeedDetail,Order,PageNumber,PageSize,SortBy", "", kGenerated)                   \
  X(Login, "Login", "POST", "/api/v1/user/login", "", "username,password",           \
    kHandAdded)                                                                      \
  X(StartTensorboard, "StartTensorboard", "PUT",                                     \
    "/api/v1/tensorboards/{TensorboardId}/start", "WorkspaceId", "", kGenerated)     \
  X(StopDebuggerJobs, "StopDebuggerJobs", "PUT",                                     \
    "/api/v1/batch/jobs/debuggerjobs/stop", "", "JobId", kGenerated)                 \
  X(StopJob, "StopJob", "POST", "/api/v1/jobs/{JobId}/stop", "", "", kGenerated)     \
  X(StopTensorboard, "StopTensorboard", "PUT",                                       \
    "/api/v1/tensorboards/{TensorboardId}/stop", "WorkspaceId", "", kGenerated)      \
  X(SyncImage, "SyncImage", "PUT", "/api/v1/images/sync", "",                        \
    "ImageTag,AuthorId,WorkspaceId,VisibilityScope", kHandAdded)                     \
  X(UpdateQuota, "UpdateQuota", "PUT", "/api/v1/quotas/{QuotaId}", "",               \
    "QuotaDetail,QuotaName,QuotaType", kGenerated)                                   \
  OXT_SDK_DYNAMIC_OPERATIONS(X)

// Operations the program does not use: pass-through requests.
#define OXT_SDK_DYN(X, Name, Method, Path) \
  X(Name, #Name, Method, Path, "", "", kPassThrough)
#define OXT_SDK_DYNAMIC_OPERATIONS(X)                                                \
  OXT_SDK_DYN(X, AddWorkspaceMembers, "POST", "/api/v1/workspaces/{WorkspaceId}/members") \
  OXT_SDK_DYN(X, AddWorkspaceQuotas, "POST", "/api/v1/workspaces/{WorkspaceId}/quotas") \
  OXT_SDK_DYN(X, BatchGetJobsStatistics, "GET", "/api/v1/statistics/batch/jobs")     \
  OXT_SDK_DYN(X, CreateQuvaneAccount, "POST", "/api/v1/quvaneaccounts")              \
  OXT_SDK_DYN(X, CreateDebuggerJobIssue, "POST", "/api/v1/debuggerjobissues")        \
  OXT_SDK_DYN(X, CreateNotificationChannel, "POST", "/api/v1/notificationchannels")  \
  OXT_SDK_DYN(X, CreateNotificationRule, "POST", "/api/v1/notificationrules")        \
  OXT_SDK_DYN(X, CreateSmartCache, "POST", "/api/v1/smartcaches")                    \
  OXT_SDK_DYN(X, DeleteQuvaneAccount, "DELETE", "/api/v1/quvaneaccounts/{AccountId}") \
  OXT_SDK_DYN(X, DeleteJobByBatch, "POST", "/api/v1/batch/jobs/delete")              \
  OXT_SDK_DYN(X, DeleteJobs, "DELETE", "/api/v1/jobs")                               \
  OXT_SDK_DYN(X, DeleteNotificationChannel, "DELETE",                                \
              "/api/v1/notificationchannels/{NotificationChannelId}")                \
  OXT_SDK_DYN(X, DeleteNotificationRule, "DELETE",                                   \
              "/api/v1/notificationrules/{NotificationRuleId}")                      \
  OXT_SDK_DYN(X, DeleteSmartCache, "DELETE", "/api/v1/smartcaches/{SmartCacheId}")   \
  OXT_SDK_DYN(X, DisableNotificationRule, "PUT",                                     \
              "/api/v1/notificationrules/{NotificationRuleId}/disable")              \
  OXT_SDK_DYN(X, EnableNotificationRule, "PUT",                                      \
              "/api/v1/notificationrules/{NotificationRuleId}/enable")               \
  OXT_SDK_DYN(X, GenerateJobScript, "POST", "/api/v1/jobs/script")                   \
  OXT_SDK_DYN(X, GetAuthorization, "GET", "/api/v1/authorization")                   \
  OXT_SDK_DYN(X, GetDebuggerJob, "GET", "/api/v1/debuggerjobs/{DebuggerJobId}")      \
  OXT_SDK_DYN(X, GetJobMetrics, "GET", "/api/v1/jobs/{JobId}/metrics")               \
  OXT_SDK_DYN(X, GetJobWorkflow, "GET", "/api/v1/jobs/{JobId}/workflow")             \
  OXT_SDK_DYN(X, GetJobsStatistics, "GET", "/api/v1/statistics/jobs")                \
  OXT_SDK_DYN(X, GetNotificationChannel, "GET",                                      \
              "/api/v1/notificationchannels/{NotificationChannelId}")                \
  OXT_SDK_DYN(X, GetNotificationRule, "GET",                                         \
              "/api/v1/notificationrules/{NotificationRuleId}")                      \
  OXT_SDK_DYN(X, GetSecurityGroup, "GET", "/api/v1/securitygroups/{SecurityGroupId}") \
  OXT_SDK_DYN(X, GetSmartCache, "GET", "/api/v1/smartcaches/{SmartCacheId}")         \
  OXT_SDK_DYN(X, GetSwitch, "GET", "/api/v1/switches/{SwitchId}")                    \
  OXT_SDK_DYN(X, GetToken, "GET", "/api/v1/tokens")                                  \
  OXT_SDK_DYN(X, GetUserAuthorization, "GET", "/api/v1/users/authorization")         \
  OXT_SDK_DYN(X, GetVpc, "GET", "/api/v1/vpcs/{VpcId}")                              \
  OXT_SDK_DYN(X, GetWorkspaceMember, "GET",                                          \
              "/api/v1/workspaces/{WorkspaceId}/members/{MemberId}")                 \
  OXT_SDK_DYN(X, JobDispatchQuery, "GET", "/api/v1/jobdispatch/query")               \
  OXT_SDK_DYN(X, JobDispatchSubmit, "POST", "/api/v1/jobdispatch/submit")            \
  OXT_SDK_DYN(X, ListQuvaneAccounts, "GET", "/api/v1/quvaneaccounts")                \
  OXT_SDK_DYN(X, ListDebuggerJobPods, "GET", "/api/v1/debuggerjobs/{DebuggerJobId}/pods") \
  OXT_SDK_DYN(X, ListDebuggerJobs, "GET", "/api/v1/debuggerjobs")                    \
  OXT_SDK_DYN(X, ListNotificationChannels, "GET", "/api/v1/notificationchannels")    \
  OXT_SDK_DYN(X, ListNotificationRules, "GET", "/api/v1/notificationrules")          \
  OXT_SDK_DYN(X, ListSecurityGroups, "GET", "/api/v1/securitygroups")                \
  OXT_SDK_DYN(X, ListSmartCaches, "GET", "/api/v1/smartcaches")                      \
  OXT_SDK_DYN(X, ListSwitches, "GET", "/api/v1/switches")                            \
  OXT_SDK_DYN(X, ListVpcs, "GET", "/api/v1/vpcs")                                    \
  OXT_SDK_DYN(X, ListWorkspaceMembers, "GET", "/api/v1/workspaces/{WorkspaceId}/members") \
  OXT_SDK_DYN(X, Metrics, "GET", "/metrics")                                         \
  OXT_SDK_DYN(X, PingNotification, "POST",                                           \
              "/api/v1/notificationchannels/{NotificationChannelId}/ping")           \
  OXT_SDK_DYN(X, RemoveWorkspaceMember, "DELETE",                                    \
              "/api/v1/workspaces/{WorkspaceId}/members/{MemberId}")                 \
  OXT_SDK_DYN(X, RemoveWorkspaceQuota, "DELETE",                                     \
              "/api/v1/workspaces/{WorkspaceId}/quotas/{QuotaId}")                   \
  OXT_SDK_DYN(X, SendNotification, "POST", "/api/v1/notifications")                  \
  OXT_SDK_DYN(X, StopJobByBatch, "POST", "/api/v1/batch/jobs/stop")                  \
  OXT_SDK_DYN(X, StopJobBySystemDueToArrearage, "POST",                              \
              "/api/v1/jobs/{JobId}/arrearagestop")                                  \
  OXT_SDK_DYN(X, StopJobs, "POST", "/api/v1/jobs/stop")                              \
  OXT_SDK_DYN(X, StopSmartCache, "PUT", "/api/v1/smartcaches/{SmartCacheId}/stop")   \
  OXT_SDK_DYN(X, UpdateDebuggerConfig, "PUT",                                        \
              "/api/v1/debuggerconfigs/{DebuggerConfigId}")                          \
  OXT_SDK_DYN(X, UpdateJob, "PUT", "/api/v1/jobs/{JobId}")                           \
  OXT_SDK_DYN(X, UpdateTensorboard, "PUT", "/api/v1/tensorboards/{TensorboardId}")   \
  OXT_SDK_DYN(X, UpdateWorkspaceMember, "PUT",                                       \
              "/api/v1/workspaces/{WorkspaceId}/members/{MemberId}")                 \
  OXT_SDK_DYN(X, UpdateWorkspaceQuota, "PUT",                                        \
              "/api/v1/workspaces/{WorkspaceId}/quotas/{QuotaId}")

enum class OperationId : std::uint16_t {
#define OXT_DETAIL_OP_ENUM(Name, ...) Name,
  OXT_SDK_OPERATIONS(OXT_DETAIL_OP_ENUM)
#undef OXT_DETAIL_OP_ENUM
};

// The row of an operation.
const Operation& GetOperation(OperationId id);

}  // namespace oxt::sdk
