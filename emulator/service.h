#pragma once

// The emulated training-job service: routes signed calls to the job store,
// applies injected faults, and serves the unsigned control API under
// "/_emulator/" that tests use. Independent of the HTTP server library.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apicore/json/value.h"
#include "base/error.h"
#include "debugger_cluster_state.h"
#include "faults.h"
#include "image_quota_store.h"
#include "job_store.h"
#include "pipeline_service.h"
#include "login.h"
#include "request.h"
#include "signature.h"
#include "source_state.h"

namespace oxt::emulator {

// The service API version every call must name, when it names one.
inline constexpr std::string_view kApiVersion = "2020-12-03";

struct ServiceSettings {
  AuthSettings auth;
  StoreSettings store;
  LoginSettings login;
  // Initial jobs; reset returns to them.
  std::optional<json::Value> seed;
};

class Service {
 public:
  // Fails when the seed is malformed.
  static Result<std::unique_ptr<Service>> Create(ServiceSettings settings);

  // Answers one request. Safe to call from several threads. An accepted
  // pod terminal request is answered with status 101: the caller upgrades
  // the connection.
  Reply Handle(const IncomingRequest& request);

  // Keeps a text frame a terminal client sent, for the control API.
  void RecordTerminalFrame(const std::string& frame);

  struct Call;
  using Handler = Reply (Service::*)(Call&);

 private:
  explicit Service(ServiceSettings settings);

  // What was last received for an operation, secrets left out.
  struct LastRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers;
    std::string body;
  };

  Reply HandleLocked(const IncomingRequest& request);
  Reply HandleControl(const IncomingRequest& request, const std::string& request_id);
  void Remember(std::string_view action, const IncomingRequest& request);
  Result<void> Reset();

  // Operations.
  Reply ListJobs(Call& call);
  Reply GetJob(Call& call);
  Reply CreateJob(Call& call);
  Reply StopJob(Call& call);
  Reply DeleteJob(Call& call);
  Reply ListJobPods(Call& call);
  Reply GetJobEvents(Call& call);
  Reply GetPodEvents(Call& call);
  Reply GetPodLogs(Call& call);
  Reply GetConfigs(Call& call);
  // The pipeline service's operations (pipeline_service.h).
  Reply CreateRun(Call& call);
  Reply GetCallerProvider(Call& call);
  Reply ListPipelines(Call& call);
  Reply OpenTerminal(Call& call);
  // Images, instance types, quotas and workspaces: one operation
  // of the store.
  template <StoreAnswer (ImageQuotaStore::*Op)(const StoreCall&)>
  Reply ServeImageQuota(Call& call);
  // Debugger configurations and cluster figures (DebuggerClusterState).
  Reply ListDebuggerConfigTemplates(Call& call);
  Reply ListDebuggerConfigs(Call& call);
  Reply GetDebuggerConfig(Call& call);
  Reply CreateDebuggerConfig(Call& call);
  Reply DeleteDebuggerConfig(Call& call);
  Reply GetJobDebuggerConfig(Call& call);
  Reply GetDebuggerResult(Call& call);
  Reply StopDebuggerJobs(Call& call);
  Reply GetClusterTotalInfo(Call& call);
  Reply GetClusterRequestInfo(Call& call);
  Reply ListClusterNodeInfos(Call& call);
  // Account logins (unsigned): the answer of the login desk, whose issued
  // key pair the service accepts from then on.
  template <LoginAnswer (LoginDesk::*Op)(std::string_view) const>
  Reply ServeLogin(Call& call);
  // Code sources, data sources and tensorboards: one handler of their state.
  template <SourceAnswer (SourceState::*Op)(const SourceCall&)>
  Reply ServeSources(Call& call);

  // Control API.
  Reply AddFault(Call& call);
  Reply ClearFaults(Call& call);
  Reply ResetState(Call& call);
  Reply ShowLastRequest(Call& call);
  Reply ShowLastRequestBody(Call& call);
  Reply ShowJobRequest(Call& call);
  Reply SetJobFinalStatus(Call& call);
  Reply AdvanceJob(Call& call);
  Reply ShowTerminalFrames(Call& call);
  // Pod logs written and pods ended on command (pod_log_control.cc).
  Reply AppendPodLogLines(Call& call);
  Reply EndPod(Call& call);

  std::mutex mu_;
  ServiceSettings settings_;
  JobStore store_;
  PipelineStore pipelines_;
  ImageQuotaStore images_quotas_{store_};
  DebuggerClusterState debugger_cluster_;
  LoginDesk login_{settings_.login};
  SourceState sources_{settings_.store};
  FaultTable faults_;
  std::map<std::string, LastRequest, std::less<>> last_;
  std::uint64_t request_counter_ = 0;
  std::vector<std::string> terminal_frames_;
};

}  // namespace oxt::emulator
