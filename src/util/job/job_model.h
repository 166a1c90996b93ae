#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/job/service_models.h"

// The job as the command line or a job file describes it, before it becomes
// a service request. An empty string means "not given".
namespace oxt::util {

struct CreateJobCodeSource {
  std::string CodeSourceId;
  std::string Branch;
  std::string Commit;

  bool operator==(const CreateJobCodeSource&) const = default;
};

// Hyper-node scheduling options of one role.
struct HyperNodeSchedulingConfig {
  int32_t MinAvailable = 0;
  std::string QualityPolicy;

  bool operator==(const HyperNodeSchedulingConfig&) const = default;
};

// One role: a group of identical pods.
struct JobSpec {
  std::string Type;  // "Worker", "Master", "PS", "Evaluator", "Chief", ...
  std::string Image;
  std::string ImageRepoUserName;  // both set or both empty
  std::string ImageRepoPassword;
  int64_t PodCount = 0;
  std::string KavoSpec;  // machine specification; empty with explicit resources
  // Explicit resources; absent when KavoSpec is set.
  std::optional<::oxt::util::ResourceConfig> ResourceConfig;
  std::optional<::oxt::util::HyperNodeSchedulingConfig>
      HyperNodeSchedulingConfig;

  bool operator==(const JobSpec&) const = default;
};

// The complete job as built from flags or a job file.
struct CreateJobConfiguration {
  std::string DisplayName;
  std::string Description;
  std::string Type;  // "TFJob", "PyTorchJob", ...
  std::string JobParamFile;
  std::string UserCommand;
  std::vector<std::string> DataSources;
  std::vector<std::string> DataSourceUris;
  CreateJobCodeSource CodeSource;
  std::vector<std::string> ThirdpartyLibs;
  std::string ThirdpartyLibDir;
  std::map<std::string, std::string> Envs;
  std::map<std::string, std::string> Tags;
  std::vector<JobSpec> JobSpecs;
  bool Interactive = false;
  std::string WorkspaceId;
  std::string ResourceId;
  int32_t Priority = 0;
  std::string VpcId;
  std::string SwitchId;
  std::string SecurityGroupId;
  std::vector<std::string> ExtendedCIDRs;
  std::string DefaultRoute;
  std::string SuccessPolicy;
  int64_t JobMaxRunningTimeMinutes = 0;
  std::string Caller;
  std::string PipelineId;
  std::string Driver;
  std::string Shell;
  std::string OversoldType;
  int32_t ExitCodeOnStopped = 0;
  int32_t JobReservedMinutes = 0;
  std::string JobReservedPolicy;
  std::string RoleArn;
  bool EnableCredential = false;
  std::string NodeNames;
  std::string AntiAffinityNodeNames;
  bool DisableKavoStockCheck = false;
  std::string SentrelArgs;
  bool EnableSanityCheck = false;
  std::string SanityCheckArgs;
  std::string Accessibility;
  bool EnableCpuAffinity = false;
  std::vector<std::string> SkipCreateServiceRoles;
  std::map<std::string, std::string> AdvancedSettings;
  std::vector<std::string> ElasticSpotSpecs;
  std::string SpotSpec;
  std::optional<::oxt::util::DravixConfig> DravixConfig;

  bool operator==(const CreateJobConfiguration&) const = default;
};

}  // namespace oxt::util
