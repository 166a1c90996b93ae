#pragma once

// The options of `oxt create job`: a job of any kind with five fixed roles
// and explicit resources, given by flags and an optional parameters file in
// the job-file syntax.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace oxt::util {

class FlagSet;

struct CreateJobParamsConfiguration {
  bool Interactive = false;
  std::string Name;
  std::string Description;
  std::string JobParamFile;
  std::string Kind;  // job type string, e.g. "TFJob"
  std::vector<std::string> DataSources;
  std::vector<std::string> DataSourceUris;  // from the parameters file only
  std::string UserCommand;
  std::vector<std::string> ThirdpartyLibs;
  std::string ThirdpartyLibDir;
  std::string WorkspaceId;
  std::string ResourceId;
  int32_t Priority = 1;

  int64_t WorkerCount = 0;
  std::string WorkerCpu, WorkerGpu, WorkerGpuType, WorkerMemory, WorkerSharedMemory,
      WorkerImage;
  int64_t PsCount = 0;
  std::string PsCpu, PsGpu, PsGpuType, PsMemory, PsSharedMemory, PsImage;
  int64_t ChiefCount = 0;
  std::string ChiefCpu, ChiefGpu, ChiefGpuType, ChiefMemory, ChiefSharedMemory,
      ChiefImage;
  int64_t EvaluatorCount = 0;
  std::string EvaluatorCpu, EvaluatorGpu, EvaluatorGpuType, EvaluatorMemory,
      EvaluatorSharedMemory, EvaluatorImage;
  int64_t GraphLearnCount = 0;
  std::string GraphLearnCpu, GraphLearnGpu, GraphLearnGpuType, GraphLearnMemory,
      GraphLearnSharedMemory, GraphLearnImage;

  std::string NodeNames;
  std::string DebuggerConfigPath;  // a local file, from the flag only
  std::string SuccessPolicy;              // no flag or key: sent empty
  int64_t JobMaxRunningTimeMinutes = 0;   // no flag or key: sent as 0
  bool SentrelEnable = false;
  std::string SentrelArgs;
  bool EnableSanityCheck = false;
  std::string SanityCheckArgs;
  bool IsSpreadMode = false;
  std::string Caller;
  std::string PipelineId;
  std::string Driver;
  std::string Shell = "default";
  std::string ProjectCode;
  std::string ClusterId;
  std::string QueueId;
  bool EnablePreemptibleJob = false;
  bool EnablePriorityPreemption = false;  // from the flag only
  std::vector<std::string> SkipCreateServiceRoles;
  std::map<std::string, std::string> AdvancedSettings;
  std::string SchedulingStrategy;

  bool operator==(const CreateJobParamsConfiguration&) const = default;

  // Registers the flags of `create job` in their help order, none with a
  // shorthand, none required; writes the defaults.
  void AddFlags(FlagSet& flags);
};

// One role of the command: its name, the prefix of its flags and keys, and
// the fields it is read into.
struct ParamsRole {
  std::string_view type;    // "Worker", "PS", ...
  std::string_view prefix;  // "worker", "ps", ...
  int64_t CreateJobParamsConfiguration::*count;
  std::string CreateJobParamsConfiguration::*cpu;
  std::string CreateJobParamsConfiguration::*gpu;
  std::string CreateJobParamsConfiguration::*gpu_type;
  std::string CreateJobParamsConfiguration::*memory;
  std::string CreateJobParamsConfiguration::*shared_memory;
  std::string CreateJobParamsConfiguration::*image;
};

// The roles in the order they are read, registered and sent.
const std::array<ParamsRole, 5>& ParamsRoles();

// Applies the parameters file named by JobParamFile, if any, over the flag
// values: each key present replaces its option, an absent key leaves the
// flag value. Returned errors: a missing name, kind, command or
// workspace_id, and an advanced_settings value that is not a JSON object
// of strings. Fatal errors (ErrorKind::kFatal): the file cannot be loaded,
// a priority or role count that is not an integer exactly as written, and
// a role counted above 0 without its <prefix>_image key.
Result<void> ParseFromParamsFile(CreateJobParamsConfiguration& options);

// A memory amount as the service wants it: trimmed, and a bare decimal
// integer (optionally signed) completed with "Gi"; anything else unchanged.
std::string normalizeMemory(std::string_view text);

}  // namespace oxt::util
