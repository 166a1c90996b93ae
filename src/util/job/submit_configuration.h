#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/job/job_model.h"

namespace oxt::util {

class FlagSet;

// The options shared by every `submit <kind>` command.
struct SubmitConfiguration {
  std::string Name;
  std::string Description;
  std::string UserCommand;
  std::vector<std::string> DataSources;
  std::vector<std::string> DataSourceUris;
  CreateJobCodeSource CodeSource;
  std::vector<std::string> ThirdpartyLibs;
  std::string ThirdpartyLibDir;
  std::map<std::string, std::string> Envs;
  std::map<std::string, std::string> Tags;
  std::string JobParamFile;
  bool Interactive = false;
  std::string WorkspaceId;
  std::string ResourceId;
  int32_t Priority = 1;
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
  std::string Shell = "default";
  std::string OversoldType;
  int32_t ExitCodeOnStopped = 0;
  int32_t JobReservedMinutes = 0;
  std::string JobReservedPolicy;
  std::string RoleArn;
  bool EnableCredential = false;
  std::string NodeNames;
  std::string AntiAffinityNodeNames;
  bool DisableKavoStockCheck = false;
  bool EnableSanityCheck = false;
  std::string SanityCheckArgs;
  std::string Accessibility;
  bool EnableCpuAffinity = false;
  std::map<std::string, std::string> AdvancedSettings;
  std::string ImageRepoUserName;
  std::string ImageRepoPassword;  // a secret: never printed
  std::vector<std::string> ElasticSpotSpecs;
  std::string SpotSpec;
  // Filled from the two raw strings below the first time a role asks for
  // its entry; absent until then.
  std::optional<std::map<std::string, HyperNodeSchedulingConfig>>
      HyperNodeSchedulingConfigs;
  std::string HyperNodeSchedulingMinAvailableRaw;
  std::string HyperNodeSchedulingQualityPolicyRaw;

  // Registers the common submit flags on `flags`, resetting every field to
  // its default first.
  void AddFlags(FlagSet& flags);
};

// Options of the fault-tolerance engine, offered by some kinds.
struct SentrelConfiguration {
  std::string SentrelArgs;

  void AddFlags(FlagSet& flags);
};

// Where the `sentrel_args` help text sends the user for details.
inline constexpr const char* kSentrelGuideUrl =
    "https://help.quvane.com/ryl/oxt/sentrel-user-guide";

// Copies the common options into a new job configuration. The registry
// credentials and hyper-node options are applied per role, so they are not
// copied; `sentrel` may be null for kinds without those options.
CreateJobConfiguration ConstructCreateJobConfiguration(
    const SubmitConfiguration& submit, const SentrelConfiguration* sentrel,
    const std::string& job_type);

}  // namespace oxt::util
