#pragma once

// Building the training-job service client from the global options, the
// extras every call carries, and the seam through which wrapper functions
// call the service so that their logic can run against a substitute.

#include <functional>
#include <memory>
#include <string>

#include "apicore/runtime/runtime_options.h"
#include "base/error.h"
#include "credentials/credential.h"
#include "sdk/ryl-oxt-20201203/client/client.h"
#include "util/config/root_configuration.h"

namespace oxt::wrapper {

// The product name handed to the edition's header generator.
inline constexpr const char* kProductName = "oxt";

// The environment variable that selects temporary keys from a credentials URI.
inline constexpr const char* kCredentialsUriEnv = "KORVESSA_CLOUD_CREDENTIALS_URI";

// Builds a fresh training-job service client from the global options:
// checks the protocol (http or https, any case), takes the key pair from
// `config` (or, when AccessId is empty and the credentials-URI variable is
// set, a credentials-URI credential), sets region, endpoint and protocol as
// given, adds the extra HTTP headers to every request, and initialises the
// client. Nothing is sent.
Result<std::unique_ptr<sdk::Client>> NewClient(const util::RootConfiguration& config);

// The credentials-URI credential: prints the notice naming the variable and
// asks the credentials library for a "credentials_uri" credential, which
// reads the URL from the variable itself. A failure comes back as
// "Failed to get credential from env <variable>, err: <error>".
Result<std::shared_ptr<credentials::Credential>> ParseCredentialConfigFromEnv();

// Per-call extras, fetched anew for every call from the edition
// (manager::CmdMgr()): the headers for the configured key pair and the
// product "oxt", and the runtime options.
sdk::HeaderMap CallHeaders(const util::RootConfiguration& config);
apicore::RuntimeOptions CallRuntime();

// The service operations wrapper functions call through an indirection.
// Each has the signature of the service client's operation of the same name,
// in its plain form and its WithOptions form.
#define OXT_WRAPPER_OPERATIONS(R, P, PR, PPR)                                  \
  R(CreateCodeSource, CreateCodeSourceRequest, CreateCodeSourceResponse)       \
  R(CreateDataSource, CreateDataSourceRequest, CreateDataSourceResponse)       \
  R(CreateJob, CreateJobRequest, CreateJobResponse)                            \
  P(DeleteCodeSource, CodeSourceId, DeleteCodeSourceResponse)                  \
  P(DeleteDataSource, DataSourceId, DeleteDataSourceResponse)                  \
  P(GetCodeSource, CodeSourceId, GetCodeSourceResponse)                        \
  P(GetDataSource, DataSourceId, GetDataSourceResponse)                        \
  PR(GetJob, JobId, GetJobRequest, GetJobResponse)                             \
  PR(GetJobEvents, JobId, GetJobEventsRequest, GetJobEventsResponse)           \
  PPR(GetPodEvents, JobId, PodId, GetPodEventsRequest, GetPodEventsResponse)   \
  PPR(GetPodLogs, JobId, PodId, GetPodLogsRequest, GetPodLogsResponse)         \
  PR(GetTensorboard, TensorboardId, GetTensorboardRequest,                     \
     GetTensorboardResponse)                                                   \
  P(GetWorkspace, WorkspaceId, GetWorkspaceResponse)                           \
  R(ListCodeSources, ListCodeSourcesRequest, ListCodeSourcesResponse)          \
  R(ListDataSources, ListDataSourcesRequest, ListDataSourcesResponse)          \
  R(ListKavoSpecs, ListKavoSpecsRequest, ListKavoSpecsResponse)                \
  R(ListImages, ListImagesRequest, ListImagesResponse)                         \
  PR(ListJobPods, JobId, ListJobPodsRequest, ListJobPodsResponse)              \
  R(ListJobs, ListJobsRequest, ListJobsResponse)                               \
  R(ListWorkspaces, ListWorkspacesRequest, ListWorkspacesResponse)             \
  PR(StartTensorboard, TensorboardId, StartTensorboardRequest,                 \
     StartTensorboardResponse)                                                 \
  P(StopJob, JobId, StopJobResponse)                                           \
  PR(StopTensorboard, TensorboardId, StopTensorboardRequest,                   \
     StopTensorboardResponse)

#define OXT_WRAPPER_DECL_R(Name, Req, Resp)                                  \
  virtual Result<sdk::Resp> Name(const sdk::Req& request) = 0;               \
  virtual Result<sdk::Resp> Name##WithOptions(const sdk::Req& request,       \
                                              const sdk::HeaderMap& headers, \
                                              const sdk::RuntimeOptions& runtime) = 0;
#define OXT_WRAPPER_DECL_P(Name, P1, Resp)                                   \
  virtual Result<sdk::Resp> Name(const std::string& P1) = 0;                 \
  virtual Result<sdk::Resp> Name##WithOptions(const std::string& P1,         \
                                              const sdk::HeaderMap& headers, \
                                              const sdk::RuntimeOptions& runtime) = 0;
#define OXT_WRAPPER_DECL_PR(Name, P1, Req, Resp)                                 \
  virtual Result<sdk::Resp> Name(const std::string& P1, const sdk::Req& request) = 0; \
  virtual Result<sdk::Resp> Name##WithOptions(const std::string& P1,             \
                                              const sdk::Req& request,           \
                                              const sdk::HeaderMap& headers,     \
                                              const sdk::RuntimeOptions& runtime) = 0;
#define OXT_WRAPPER_DECL_PPR(Name, P1, P2, Req, Resp)                            \
  virtual Result<sdk::Resp> Name(const std::string& P1, const std::string& P2,   \
                                 const sdk::Req& request) = 0;                   \
  virtual Result<sdk::Resp> Name##WithOptions(const std::string& P1,             \
                                              const std::string& P2,             \
                                              const sdk::Req& request,           \
                                              const sdk::HeaderMap& headers,     \
                                              const sdk::RuntimeOptions& runtime) = 0;

class ClientWrapper {
 public:
  virtual ~ClientWrapper() = default;
  virtual Result<void> Init(const apicore::openapi::Config& config) = 0;
  OXT_WRAPPER_OPERATIONS(OXT_WRAPPER_DECL_R, OXT_WRAPPER_DECL_P,
                         OXT_WRAPPER_DECL_PR, OXT_WRAPPER_DECL_PPR)
};

// The service client seen through the ClientWrapper interface.
std::unique_ptr<ClientWrapper> WrapClient(std::unique_ptr<sdk::Client> client);

// NewClient, wrapped.
Result<std::unique_ptr<ClientWrapper>> NewWrappedClient(
    const util::RootConfiguration& config);

// Builds a fresh wrapped client for one operation (or one parallel task of
// it). Production code binds NewWrappedClient to the global options; tests
// hand in a substitute.
using ClientFactory = std::function<Result<std::unique_ptr<ClientWrapper>>()>;

// What the wrapper steps that call through the indirection hold: built on
// their stack around the client NewClient returned (or a substitute).
struct Client {
  std::unique_ptr<ClientWrapper> Wrapper;
};

}  // namespace oxt::wrapper
