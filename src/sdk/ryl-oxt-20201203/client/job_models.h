/*
 * Declares the request, answer and nested value records for the job operations: creating, reading,
 * listing, stopping and deleting jobs, and listing a job's pods, events and logs. Each struct
 * lists its fields once in an X-macro, OXT_FIELDS, which OXT_RECORD expands inside that struct;
 * the macro is undefined right after, so the next struct can define it again. Requests nest from
 * CreateJobRequest down through JobSpec, JobSettings, CredentialConfig and the container and pod
 * specs, by value or inside List. Each answer body is wrapped by OXT_SDK_RESPONSE. The tests build
 * these records with Set<Field> calls and compare them with ==.
 */
#pragma once

// Records of jobs, their specifications, pods, events and logs.

#include <cstdint>
#include <string>

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/response.h"
#include "sdk/ryl-oxt-20201203/client/role_models.h"

namespace oxt::sdk {

// NodeNames and AntiAffinityNodeNames are single strings here, not lists like the list fields
// elsewhere in this file.
struct AssignNodeSpec {
// Each X(Name, Type) entry becomes one field, and OXT_RECORD receives the entries in the order
// they are listed.
#define OXT_FIELDS(X)               \
  X(EnableAssignNode, bool)         \
  X(NodeNames, std::string)         \
  X(AntiAffinityNodeNames, std::string)
  // The #undef after each expansion is needed because the next struct defines OXT_FIELDS again,
  // and redefining a macro with a different body without it is ill-formed.
  OXT_RECORD(AssignNodeSpec, OXT_FIELDS);
#undef OXT_FIELDS
};

// Key id and security token are plain strings; this record is embedded by value in CredentialRole.
struct AssumeUserInfo {
#define OXT_FIELDS(X)            \
  X(AccessKeyId, std::string)    \
  X(Id, std::string)             \
  X(SecurityToken, std::string)  \
  X(Type, std::string)
  OXT_RECORD(AssumeUserInfo, OXT_FIELDS);
#undef OXT_FIELDS
};

struct CredentialRole {
// The AssumeUserInfo field is spelled with the full ::oxt::sdk:: type name because the field has
// the same name as its type, and an unqualified use inside the struct would change what that name
// means; the same rule explains every other qualified field type in this file.
#define OXT_FIELDS(X)                   \
  X(AssumeRoleFor, std::string)         \
  X(AssumeUserInfo, ::oxt::sdk::AssumeUserInfo) \
  X(Policy, std::string)                \
  X(RoleArn, std::string)               \
  X(RoleType, std::string)
  OXT_RECORD(CredentialRole, OXT_FIELDS);
#undef OXT_FIELDS
};

// One item carries a list of roles, so a single Key can map to several CredentialRole entries.
struct CredentialConfigItem {
#define OXT_FIELDS(X)              \
  X(Key, std::string)              \
  X(Roles, List<CredentialRole>)   \
  X(Type, std::string)
  OXT_RECORD(CredentialConfigItem, OXT_FIELDS);
#undef OXT_FIELDS
};

// CreateJobRequest, GetJobResponseBody and JobItem all embed this record, so changing it changes
// both what is sent and what is read back.
struct CredentialConfig {
#define OXT_FIELDS(X)                                  \
  X(QuvaneEnvRoleKey, std::string)                     \
  X(CredentialConfigItems, List<CredentialConfigItem>) \
  X(EnableCredentialInject, bool)
  OXT_RECORD(CredentialConfig, OXT_FIELDS);
#undef OXT_FIELDS
};

struct EnvVar {
// Only two fields, so the entry list fits on one line; ContainerSpec.Env is a list of these,
// whereas CreateJobRequest.Envs is a StringMap.
#define OXT_FIELDS(X) X(Name, std::string) X(Value, std::string)
  OXT_RECORD(EnvVar, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ResourceRequirements {
// Limits and Requests are StringMaps, so resource quantities are carried as text, not numbers.
#define OXT_FIELDS(X) X(Limits, StringMap) X(Requests, StringMap)
  OXT_RECORD(ResourceRequirements, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ContainerSpec {
// Args and Command are lists of separate strings, not one command line; Resources is qualified
// because the field shares its type's name.
#define OXT_FIELDS(X)                                 \
  X(Args, List<std::string>)                          \
  X(Command, List<std::string>)                       \
  X(Env, List<EnvVar>)                                \
  X(Image, std::string)                               \
  X(Name, std::string)                                \
  X(Resources, ::oxt::sdk::ResourceRequirements)      \
  X(WorkingDir, std::string)
  OXT_RECORD(ContainerSpec, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ExtraPodSpec {
// Init and sidecar containers reuse ContainerSpec, so a field added there appears in both lists.
#define OXT_FIELDS(X)                           \
  X(InitContainers, List<ContainerSpec>)        \
  X(PodAnnotations, StringMap)                  \
  X(PodLabels, StringMap)                       \
  X(SharedVolumeMountPaths, List<std::string>)  \
  X(SideCarContainers, List<ContainerSpec>)
  OXT_RECORD(ExtraPodSpec, OXT_FIELDS);
#undef OXT_FIELDS
};

struct HyperNodeSchedulingConfig {
// MinAvailable is an std::int32_t, while JobSpec.PodCount is an std::int64_t.
#define OXT_FIELDS(X) X(MinAvailable, std::int32_t) X(QualityPolicy, std::string)
  OXT_RECORD(HyperNodeSchedulingConfig, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ImageConfig {
// Registry credentials are held as plain strings next to the registry name.
#define OXT_FIELDS(X)             \
  X(Auth, std::string)            \
  X(DockerRegistry, std::string)  \
  X(Password, std::string)        \
  X(Username, std::string)
  OXT_RECORD(ImageConfig, OXT_FIELDS);
#undef OXT_FIELDS
};

// The service's job role specification (distinct from the command line's).
struct JobSpec {
// The six fields named after their own types are qualified for the same-name reason;
// ElasticSpotSpecs has a plural name unlike its element type and needs no qualification. Image and
// ImageConfig are separate fields.
#define OXT_FIELDS(X)                                                   \
  X(AssignNodeSpec, ::oxt::sdk::AssignNodeSpec)                         \
  X(KavoSpec, std::string)                                              \
  X(ElasticSpotSpecs, List<ElasticSpotSpec>)                            \
  X(ExtraPodSpec, ::oxt::sdk::ExtraPodSpec)                             \
  X(HyperNodeSchedulingConfig, ::oxt::sdk::HyperNodeSchedulingConfig)   \
  X(Image, std::string)                                                 \
  X(ImageConfig, ::oxt::sdk::ImageConfig)                               \
  X(PodCount, std::int64_t)                                             \
  X(ResourceConfig, ::oxt::sdk::ResourceConfig)                         \
  X(SpotSpec, ::oxt::sdk::SpotSpec)                                     \
  X(Type, std::string)                                                  \
  X(UseSpotInstance, bool)
  OXT_RECORD(JobSpec, OXT_FIELDS);
#undef OXT_FIELDS
};

// CreateJobRequest, GetJobResponseBody and JobItem all embed these settings.
struct JobSettings {
// Tags is a StringMap of text values, while AdvancedSettings is a DynamicMap whose values keep no
// declared type; DravixConfig is qualified because the field shares its type's name.
#define OXT_FIELDS(X)                                 \
  X(BusinessUserId, std::string)                      \
  X(Caller, std::string)                              \
  X(EnableErrorMonitoringInSentrel, bool)             \
  X(EnableSanityCheck, bool)                          \
  X(EnableObxAppend, bool)                            \
  X(EnableRDMA, bool)                                 \
  X(EnableTideResource, bool)                         \
  X(ErrorMonitoringArgs, std::string)                 \
  X(SanityCheckArgs, std::string)                     \
  X(PipelineId, std::string)                          \
  X(Driver, std::string)                              \
  X(Shell, std::string)                               \
  X(OversoldType, std::string)                        \
  X(Tags, StringMap)                                  \
  X(JobReservedMinutes, std::int32_t)                 \
  X(JobReservedPolicy, std::string)                   \
  X(EnableDistributedTaskAssigment, bool)             \
  X(QueueId, std::string)                             \
  X(DisableKavoStockCheck, bool)                      \
  X(EnablePreemptibleJob, bool)                       \
  X(EnablePriorityPreemption, bool)                   \
  X(EnableCPUAffinity, bool)                          \
  X(SkipCreateServiceRoles, List<std::string>)        \
  X(AdvancedSettings, DynamicMap)                     \
  X(DravixConfig, ::oxt::sdk::DravixConfig)           \
  X(SchedulingStrategy, std::string)
  OXT_RECORD(JobSettings, OXT_FIELDS);
#undef OXT_FIELDS
};

// Sent typed here through CreateJobRequest.ElasticSpec; GetJobResponseBody reads the same field
// back as Dynamic, and JobItem has no such field.
struct JobElasticSpec {
#define OXT_FIELDS(X)                  \
  X(SentrelType, std::string)          \
  X(EnableElasticTraining, bool)       \
  X(MaxParallelism, std::int32_t)      \
  X(MinParallelism, std::int32_t)
  OXT_RECORD(JobElasticSpec, OXT_FIELDS);
#undef OXT_FIELDS
};

// The three code-source records differ: only this request form has Uri, so they are kept as
// separate types.
struct CreateJobRequestCodeSource {
#define OXT_FIELDS(X)          \
  X(Branch, std::string)       \
  X(CodeSourceId, std::string) \
  X(Commit, std::string)       \
  X(MountPath, std::string)    \
  X(Uri, std::string)
  OXT_RECORD(CreateJobRequestCodeSource, OXT_FIELDS);
#undef OXT_FIELDS
};

// The three data-source records differ: this one has both Uri and RoleArn, the GetJob form has Uri
// without RoleArn, and the JobItem form has RoleArn without Uri.
struct CreateJobRequestDataSources {
#define OXT_FIELDS(X)               \
  X(DataSourceId, std::string)      \
  X(Uri, std::string)               \
  X(MountPath, std::string)         \
  X(DataSourceVersion, std::string) \
  X(Options, std::string)           \
  X(RoleArn, std::string)
  OXT_RECORD(CreateJobRequestDataSources, OXT_FIELDS);
#undef OXT_FIELDS
};

struct CreateJobRequestUserVpc {
// ExtendedCIDRs is a list, while each other VPC field is a single string.
#define OXT_FIELDS(X)                   \
  X(DefaultRoute, std::string)          \
  X(ExtendedCIDRs, List<std::string>)   \
  X(SecurityGroupId, std::string)       \
  X(SwitchId, std::string)              \
  X(VpcId, std::string)
  OXT_RECORD(CreateJobRequestUserVpc, OXT_FIELDS);
#undef OXT_FIELDS
};

struct CreateJobRequest {
// CodeSource, ElasticSpec, Settings and UserVpc have type names that differ from the field names,
// so only CredentialConfig needs qualification; JobSpecs holds one JobSpec entry per role.
#define OXT_FIELDS(X)                                        \
  X(CodeSource, CreateJobRequestCodeSource)                  \
  X(CredentialConfig, ::oxt::sdk::CredentialConfig)          \
  X(DataSources, List<CreateJobRequestDataSources>)          \
  X(DebuggerConfigContent, std::string)                      \
  X(DecompressionFilePath, std::string)                      \
  X(Description, std::string)                                \
  X(DisplayName, std::string)                                \
  X(ElasticSpec, JobElasticSpec)                             \
  X(Envs, StringMap)                                         \
  X(JobMaxRunningTimeMinutes, std::int64_t)                  \
  X(JobSpecs, List<JobSpec>)                                 \
  X(JobType, std::string)                                    \
  X(Options, std::string)                                    \
  X(Priority, std::int32_t)                                  \
  X(ResourceId, std::string)                                 \
  X(Settings, JobSettings)                                   \
  X(SuccessPolicy, std::string)                              \
  X(ThirdpartyLibDir, std::string)                           \
  X(ThirdpartyLibs, List<std::string>)                       \
  X(UploadFilePath, std::string)                             \
  X(UserCommand, std::string)                                \
  X(UserVpc, CreateJobRequestUserVpc)                        \
  X(WorkspaceId, std::string)                                \
  X(ClusterId, std::string)                                  \
  X(ClusterIDOfJob, std::string)                             \
  X(Accessibility, std::string)
  OXT_RECORD(CreateJobRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct CreateJobResponseBody {
// StopJobResponseBody and DeleteJobResponseBody carry the same two fields but are separate types.
#define OXT_FIELDS(X) X(JobId, std::string) X(RequestId, std::string)
  OXT_RECORD(CreateJobResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
// Wraps the body in the reply envelope; the tests read StatusCode and Body-> from such a reply,
// and an answer whose statusCode is not a number makes the call fail.
OXT_SDK_RESPONSE(CreateJobResponse, CreateJobResponseBody);

struct PodItem {
// HistoryPods makes PodItem recursive, which compiles only because List accepts an element type
// that is still incomplete at this point.
#define OXT_FIELDS(X)              \
  X(GmtCreateTime, std::string)    \
  X(GmtFinishTime, std::string)    \
  X(GmtStartTime, std::string)     \
  X(HistoryPods, List<PodItem>)    \
  X(Ip, std::string)               \
  X(PodId, std::string)            \
  X(PodUid, std::string)           \
  X(Status, std::string)           \
  X(Type, std::string)             \
  X(IsNodeProblematic, bool)
  OXT_RECORD(PodItem, OXT_FIELDS);
#undef OXT_FIELDS
};

struct GetJobRequest {
// The job itself is not a field here; the tests pass its id as a path argument beside this
// request, as in GetJob("j1", GetJobRequest()).
#define OXT_FIELDS(X) X(NeedDetail, bool) X(Token, std::string)
  OXT_RECORD(GetJobRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct GetJobResponseBodyCodeSource {
#define OXT_FIELDS(X)          \
  X(Branch, std::string)       \
  X(CodeSourceId, std::string) \
  X(Commit, std::string)       \
  X(MountPath, std::string)
  OXT_RECORD(GetJobResponseBodyCodeSource, OXT_FIELDS);
#undef OXT_FIELDS
};

struct GetJobResponseBodyDataSources {
#define OXT_FIELDS(X)               \
  X(DataSourceId, std::string)      \
  X(MountPath, std::string)         \
  X(DataSourceVersion, std::string) \
  X(Options, std::string)           \
  X(Uri, std::string)
  OXT_RECORD(GetJobResponseBodyDataSources, OXT_FIELDS);
#undef OXT_FIELDS
};

struct GetJobResponseBody {
// Compared with JobItem, this body adds ClusterId, ElasticSpec (as Dynamic), Pods and RequestId
// and lacks ResourceName; keep the two in step only where the fields coincide.
#define OXT_FIELDS(X)                                   \
  X(ClusterId, std::string)                             \
  X(CodeSource, GetJobResponseBodyCodeSource)           \
  X(CredentialConfig, ::oxt::sdk::CredentialConfig)     \
  X(DataSources, List<GetJobResponseBodyDataSources>)   \
  X(DisplayName, std::string)                           \
  X(Duration, std::int64_t)                             \
  X(ElasticSpec, Dynamic)                               \
  X(EnabledDebugger, bool)                              \
  X(Envs, StringMap)                                    \
  X(GmtCreateTime, std::string)                         \
  X(GmtFailedTime, std::string)                         \
  X(GmtFinishTime, std::string)                         \
  X(GmtRunningTime, std::string)                        \
  X(GmtStoppedTime, std::string)                        \
  X(GmtSubmittedTime, std::string)                      \
  X(GmtSuccessedTime, std::string)                      \
  X(JobId, std::string)                                 \
  X(JobSpecs, List<JobSpec>)                            \
  X(JobType, std::string)                               \
  X(Pods, List<PodItem>)                                \
  X(Priority, std::int32_t)                             \
  X(ReasonCode, std::string)                            \
  X(ReasonMessage, std::string)                         \
  X(RequestId, std::string)                             \
  X(ResourceId, std::string)                            \
  X(ResourceLevel, std::string)                         \
  X(Settings, JobSettings)                              \
  X(Status, std::string)                                \
  X(ThirdpartyLibDir, std::string)                      \
  X(ThirdpartyLibs, List<std::string>)                  \
  X(UserCommand, std::string)                           \
  X(UserId, std::string)                                \
  X(WorkspaceId, std::string)                           \
  X(WorkspaceName, std::string)                         \
  X(Accessibility, std::string)                         \
  X(ProblematicNodeCount, std::int32_t)
  OXT_RECORD(GetJobResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(GetJobResponse, GetJobResponseBody);

struct JobItemCodeSource {
#define OXT_FIELDS(X)          \
  X(Branch, std::string)       \
  X(CodeSourceId, std::string) \
  X(Commit, std::string)       \
  X(MountPath, std::string)
  OXT_RECORD(JobItemCodeSource, OXT_FIELDS);
#undef OXT_FIELDS
};

struct JobItemDataSources {
#define OXT_FIELDS(X)               \
  X(DataSourceId, std::string)      \
  X(DataSourceVersion, std::string) \
  X(MountPath, std::string)         \
  X(Options, std::string)           \
  X(RoleArn, std::string)
  OXT_RECORD(JobItemDataSources, OXT_FIELDS);
#undef OXT_FIELDS
};

struct JobItem {
// One entry of a ListJobs page, holding the same job fields as GetJobResponseBody apart from the
// differences noted there.
#define OXT_FIELDS(X)                               \
  X(CodeSource, JobItemCodeSource)                  \
  X(CredentialConfig, ::oxt::sdk::CredentialConfig) \
  X(DataSources, List<JobItemDataSources>)          \
  X(DisplayName, std::string)                       \
  X(Duration, std::int64_t)                         \
  X(EnabledDebugger, bool)                          \
  X(Envs, StringMap)                                \
  X(GmtCreateTime, std::string)                     \
  X(GmtFailedTime, std::string)                     \
  X(GmtFinishTime, std::string)                     \
  X(GmtRunningTime, std::string)                    \
  X(GmtStoppedTime, std::string)                    \
  X(GmtSubmittedTime, std::string)                  \
  X(GmtSuccessedTime, std::string)                  \
  X(JobId, std::string)                             \
  X(JobSpecs, List<JobSpec>)                        \
  X(JobType, std::string)                           \
  X(Priority, std::int32_t)                         \
  X(ReasonCode, std::string)                        \
  X(ReasonMessage, std::string)                     \
  X(ResourceId, std::string)                        \
  X(ResourceLevel, std::string)                     \
  X(ResourceName, std::string)                      \
  X(Settings, JobSettings)                          \
  X(Status, std::string)                            \
  X(ThirdpartyLibDir, std::string)                  \
  X(ThirdpartyLibs, List<std::string>)              \
  X(UserCommand, std::string)                       \
  X(UserId, std::string)                            \
  X(WorkspaceId, std::string)                       \
  X(WorkspaceName, std::string)                     \
  X(Accessibility, std::string)                     \
  X(ProblematicNodeCount, std::int32_t)
  OXT_RECORD(JobItem, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ListJobsRequest {
// The tests send ShowOwn(false) and expect the request to arrive unchanged with no path arguments.
#define OXT_FIELDS(X)                \
  X(BusinessUserId, std::string)     \
  X(Caller, std::string)             \
  X(DisplayName, std::string)        \
  X(EndTime, std::string)            \
  X(FromAllWorkspaces, bool)         \
  X(JobId, std::string)              \
  X(JobIds, std::string)             \
  X(JobType, std::string)            \
  X(Order, std::string)              \
  X(PageNumber, std::int32_t)        \
  X(PageSize, std::int32_t)          \
  X(PipelineId, std::string)         \
  X(ResourceId, std::string)         \
  X(ShowOwn, bool)                   \
  X(SortBy, std::string)             \
  X(StartTime, std::string)          \
  X(Status, std::string)             \
  X(Tags, StringMap)                 \
  X(WorkspaceId, std::string)        \
  X(ResourceQuotaName, std::string)
  OXT_RECORD(ListJobsRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ListJobsResponseBody {
// TotalCount is an std::int64_t here but an std::int32_t in ListJobPodsResponseBody.
#define OXT_FIELDS(X)           \
  X(Jobs, List<JobItem>)        \
  X(RequestId, std::string)     \
  X(TotalCount, std::int64_t)
  OXT_RECORD(ListJobsResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
// ListJobsEachWithOptions also returns this type, while handing the job items to its caller's
// sink.
OXT_SDK_RESPONSE(ListJobsResponse, ListJobsResponseBody);

struct ListJobPodsRequest {
#define OXT_FIELDS(X)           \
  X(PageNumber, std::int32_t)   \
  X(PageSize, std::int32_t)     \
  X(RequestId, std::string)     \
  X(Token, std::string)
  OXT_RECORD(ListJobPodsRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ListJobPodsResponseBody {
// RequestId is the only entry in this file given a third argument, Key("requestId"); the other
// entries take only a name and a type.
#define OXT_FIELDS(X)                          \
  X(Pods, List<PodItem>)                       \
  X(TotalCount, std::int32_t)                  \
  X(RequestId, std::string, Key("requestId"))
  OXT_RECORD(ListJobPodsResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(ListJobPodsResponse, ListJobPodsResponseBody);

struct GetJobEventsRequest {
#define OXT_FIELDS(X)             \
  X(EndTime, std::string)         \
  X(MaxEventsNum, std::int32_t)   \
  X(StartTime, std::string)       \
  X(Token, std::string)
  OXT_RECORD(GetJobEventsRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct GetJobEventsResponseBody {
// Events arrive as a list of plain strings, one string per entry.
#define OXT_FIELDS(X)               \
  X(Events, List<std::string>)      \
  X(JobId, std::string)             \
  X(RequestId, std::int32_t)
  OXT_RECORD(GetJobEventsResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(GetJobEventsResponse, GetJobEventsResponseBody);

struct GetPodEventsRequest {
// Differs from GetJobEventsRequest only by PodUid, which picks one pod of the job.
#define OXT_FIELDS(X)             \
  X(EndTime, std::string)         \
  X(MaxEventsNum, std::int32_t)   \
  X(PodUid, std::string)          \
  X(StartTime, std::string)       \
  X(Token, std::string)
  OXT_RECORD(GetPodEventsRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct GetPodEventsResponseBody {
#define OXT_FIELDS(X)               \
  X(Events, List<std::string>)      \
  X(JobId, std::string)             \
  X(PodId, std::string)             \
  X(PodUid, std::string)            \
  X(RequestId, std::string)
  OXT_RECORD(GetPodEventsResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(GetPodEventsResponse, GetPodEventsResponseBody);

struct GetPodLogsRequest {
// The tests pass the job and pod as two path arguments beside this record, such as "j 1" and
// "p/2", which reach the generic call as given.
#define OXT_FIELDS(X)             \
  X(DownloadToFile, bool)         \
  X(EndTime, std::string)         \
  X(MaxLines, std::int32_t)       \
  X(PodUid, std::string)          \
  X(StartTime, std::string)       \
  X(Token, std::string)
  OXT_RECORD(GetPodLogsRequest, OXT_FIELDS);
#undef OXT_FIELDS
};

struct GetPodLogsResponseBody {
// Logs is a list of strings, one per entry, alongside ids naming the job and pod.
#define OXT_FIELDS(X)               \
  X(JobId, std::string)             \
  X(Logs, List<std::string>)        \
  X(PodId, std::string)             \
  X(PodUid, std::string)            \
  X(RequestId, std::string)
  OXT_RECORD(GetPodLogsResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(GetPodLogsResponse, GetPodLogsResponseBody);

struct StopJobResponseBody {
// StopJob is called with the job id alone, as in the tests' StopJob("j1"), and a service error
// reaches the caller with its kind and text unchanged.
#define OXT_FIELDS(X) X(JobId, std::string) X(RequestId, std::string)
  OXT_RECORD(StopJobResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(StopJobResponse, StopJobResponseBody);

struct DeleteJobResponseBody {
// Same two fields as the stop answer, kept as its own type so each operation decodes into its own
// name.
#define OXT_FIELDS(X) X(JobId, std::string) X(RequestId, std::string)
  OXT_RECORD(DeleteJobResponseBody, OXT_FIELDS);
#undef OXT_FIELDS
};
OXT_SDK_RESPONSE(DeleteJobResponse, DeleteJobResponseBody);

}  // namespace oxt::sdk
