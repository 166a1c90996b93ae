/*
 * Typed readers that copy job-file Properties into a CreateJobConfiguration. Optional keys go
 * through NonBlank, so an absent or blank value leaves the target as the flags set it.
 * MustGetString and MustGetInt64 instead make a missing key or a non-integer fatal.
 * readCommonParameters reads the integers first, merges data sources, requires the command key,
 * then reads string, bool, map and array keys. It finishes with readVpcRelatedParamsFromJobFile,
 * which acts only when vpc_id is non-blank.
 */
#include "util/job/job_file_values.h"

#include "util/job/job_file_source.h"
#include "util/job/text.h"

namespace oxt::util {
namespace {

// The trimmed value of `key`, or nullopt when it is absent or blank.
std::optional<std::string> NonBlank(const Properties& file,
                                    const std::string& key) {
  // The returned value is a trimmed copy, so callers using it never see surrounding blanks.
  const std::string* v = file.Find(key);
  if (v == nullptr) return std::nullopt;
  std::string_view t = detail::TrimSpace(*v);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Only the whole value is trimmed, not each item. Example: "numpy==1.16.1, scipy==1.2.1" gives
// "numpy==1.16.1" and " scipy==1.2.1".
std::vector<std::string> SplitTrimmed(const std::string& value) {
  return detail::Split(detail::TrimSpace(value), ',');
}

// A blank or absent key is no value and no error. A value Parse rejects gives a validation error,
// not a fatal one. Example: "1.5" or "3000000000" fails ParseInt32.
template <class Int, std::optional<Int> (*Parse)(std::string_view)>
Result<std::optional<Int>> ReadInt(const std::string& key,
                                   const Properties& file) {
  auto v = NonBlank(file, key);
  if (!v) return std::optional<Int>();
  auto n = Parse(*v);
  if (!n) {
    return Fail("No valid value for " + key +
                    ", please check the value and input again",
                ErrorKind::kValidation);
  }
  return n;
}

}  // namespace

void readStringFromConfigFile(const std::string& key, const Properties& file,
                              std::string& target) {
  // Only a non-blank value overwrites `target`, and it is stored trimmed.
  if (auto v = NonBlank(file, key)) target = std::move(*v);
}

void readBoolFromConfigFile(const std::string& key, const Properties& file,
                            bool& target) {
  auto v = NonBlank(file, key);
  // Assigns on every call: "TRUE" gives true, while absent, blank or any other value gives false,
  // overwriting an earlier true.
  target = v && detail::EqualFold(*v, "true");
}

Result<std::optional<int64_t>> readInt64FromConfigFile(const std::string& key,
                                                       const Properties& file) {
  return ReadInt<int64_t, &detail::ParseInt64>(key, file);
}

Result<std::optional<int32_t>> readInt32FromConfigFile(const std::string& key,
                                                       const Properties& file) {
  return ReadInt<int32_t, &detail::ParseInt32>(key, file);
}

void readMapFromConfigFile(const std::string& key, const Properties& file,
                           std::map<std::string, std::string>& target) {
  // Each piece is split at its first '=', so "b=x=y" gives key b with value "x=y". Pieces without
  // '=' are skipped and a repeated key keeps its last value. If any entry remains, the whole map
  // replaces `target`.
  auto v = NonBlank(file, key);
  if (!v) return;
  std::map<std::string, std::string> entries;
  for (const std::string& piece : detail::Split(*v, ',')) {
    const size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    entries[piece.substr(0, eq)] = piece.substr(eq + 1);
  }
  if (!entries.empty()) target = std::move(entries);
}

void readArrayFromConfigFile(const std::string& key, const Properties& file,
                             std::vector<std::string>& target) {
  // Unlike the data_sources merge, a non-blank value replaces `target` entirely.
  if (auto v = NonBlank(file, key)) target = detail::Split(*v, ',');
}

ResourceConfig makeResourceConfig(const Properties& file,
                                  const std::string& prefix) {
  // Values are copied raw: absent gives "" and blanks are kept, for example "16Gi ".
  auto get = [&](const char* suffix) {
    const std::string* v = file.Find(prefix + suffix);
    return v == nullptr ? std::string() : *v;
  };
  ResourceConfig r;
  r.CPU = get("_cpu");
  r.GPU = get("_gpu");
  r.GPUType = get("_gpu_type");
  r.Memory = get("_memory");
  r.SharedMemory = get("_shared_memory");
  return r;
}

Result<std::string> MustGetString(const Properties& file, const std::string& key) {
  const std::string* v = file.Find(key);
  // Only absence is fatal; a present but blank value is returned as it is.
  if (v == nullptr) return Fail(JobFileFatal("unknown property: " + key));
  return *v;
}

Result<int64_t> MustGetInt64(const Properties& file, const std::string& key) {
  auto value = MustGetString(file, key);
  if (!value) return Fail(std::move(value.error()));
  // The value is not trimmed, so "2 " is fatal here while the optional integer readers would
  // accept it.
  auto n = detail::ParseInt64(*value);
  if (!n) {
    return Fail(JobFileFatal("invalid value \"" + *value + "\" of property " + key +
                             ": not a base-10 64-bit integer"));
  }
  return *n;
}

Result<void> readCommonParameters(const Properties& file,
                                  CreateJobConfiguration& c) {
  auto max_minutes = readInt64FromConfigFile("job_max_running_time_minutes", file);
  if (!max_minutes) return Fail(max_minutes.error());
  // A value of zero or below is ignored and the earlier setting stays.
  if (*max_minutes && **max_minutes > 0) {
    c.JobMaxRunningTimeMinutes = **max_minutes;
  }
  auto exit_code = readInt32FromConfigFile("exit_code_on_stopped", file);
  if (!exit_code) return Fail(exit_code.error());
  if (*exit_code) {
    // The int32 parse comes first, so 256 is a fatal range error while "3000000000" is an ordinary
    // validation error.
    if (**exit_code < 0 || **exit_code > 255) {
      return Fail(JobFileFatal("invalid value \"" + std::to_string(**exit_code) +
                               "\" of property exit_code_on_stopped: must be between 0 "
                               "and 255"));
    }
    c.ExitCodeOnStopped = **exit_code;
  }
  auto reserved = readInt32FromConfigFile("job_reserved_minutes", file);
  if (!reserved) return Fail(reserved.error());
  if (*reserved && **reserved > 0) c.JobReservedMinutes = **reserved;

  // Added to the flags' items here; a non-blank value replaces them all
  // further down.
  if (const std::string* v = file.Find("data_sources")) {
    for (auto& item : SplitTrimmed(*v)) c.DataSources.push_back(std::move(item));
  }
  if (const std::string* v = file.Find("data_source_uris")) {
    for (auto& item : SplitTrimmed(*v)) {
      c.DataSourceUris.push_back(std::move(item));
    }
  }
  if (const std::string* v = file.Find("code_source")) {
    // Branch and commit are read only with code_source present; absent keys give "". All three
    // parts replace the flag's CodeSource.
    auto trimmed = [&](const char* key) {
      const std::string* s = file.Find(key);
      return s == nullptr ? std::string() : std::string(detail::TrimSpace(*s));
    };
    c.CodeSource = {std::string(detail::TrimSpace(*v)), trimmed("code_branch"),
                    trimmed("code_commit")};
  }
  const std::string* command = file.Find("command");
  // Only the key's presence is checked; a blank command passes, and the next read then keeps the
  // flag's command.
  if (command == nullptr) {
    return Fail("command is required for create job in job param file",
                ErrorKind::kValidation);
  }
  readStringFromConfigFile("command", file, c.UserCommand);
  if (const std::string* v = file.Find("thirdparty_libs")) {
    c.ThirdpartyLibs = SplitTrimmed(*v);
  }
  // The non-blank check is on the trimmed value, but the untrimmed original is stored.
  if (NonBlank(file, "thirdparty_lib_dir")) {
    c.ThirdpartyLibDir = *file.Find("thirdparty_lib_dir");
  }
  readStringFromConfigFile("success_policy", file, c.SuccessPolicy);
  readStringFromConfigFile("driver", file, c.Driver);
  readStringFromConfigFile("shell", file, c.Shell);
  readStringFromConfigFile("oversold_type", file, c.OversoldType);
  readStringFromConfigFile("job_reserved_policy", file, c.JobReservedPolicy);
  readStringFromConfigFile("role_arn", file, c.RoleArn);
  readBoolFromConfigFile("enable_credentials", file, c.EnableCredential);
  readArrayFromConfigFile("data_sources", file, c.DataSources);
  readStringFromConfigFile("allow_nodes", file, c.NodeNames);
  readStringFromConfigFile("deny_nodes", file, c.AntiAffinityNodeNames);
  readBoolFromConfigFile("disable_kavo_stock_check", file,
                         c.DisableKavoStockCheck);
  readMapFromConfigFile("envs", file, c.Envs);
  readMapFromConfigFile("tags", file, c.Tags);
  readStringFromConfigFile("sentrel_args", file, c.SentrelArgs);
  readStringFromConfigFile("description", file, c.Description);
  readBoolFromConfigFile("enable_sanity_check", file, c.EnableSanityCheck);
  readStringFromConfigFile("sanity_check_args", file, c.SanityCheckArgs);
  readStringFromConfigFile("accessibility", file, c.Accessibility);
  readBoolFromConfigFile("enable_cpu_affinity", file, c.EnableCpuAffinity);
  readArrayFromConfigFile("elastic_spot_specs", file, c.ElasticSpotSpecs);
  readStringFromConfigFile("spot_spec", file, c.SpotSpec);
  return readVpcRelatedParamsFromJobFile(file, c);
}

Result<void> readVpcRelatedParamsFromJobFile(const Properties& file,
                                             CreateJobConfiguration& c) {
  auto vpc = NonBlank(file, "vpc_id");
  // Without a non-blank vpc_id, every network key, security_group_id included, is ignored.
  if (!vpc) return {};
  c.VpcId = std::move(*vpc);
  readStringFromConfigFile("switch_id", file, c.SwitchId);
  auto group = NonBlank(file, "security_group_id");
  // A blank security group is as bad as a missing one, and it is only required once vpc_id is
  // given.
  if (!group) {
    return Fail("security_group_id is required when vpc_id is present!",
                ErrorKind::kValidation);
  }
  c.SecurityGroupId = std::move(*group);
  if (auto cidrs = NonBlank(file, "extended_cidrs")) {
    c.ExtendedCIDRs = detail::Split(*cidrs, ',');
  }
  readStringFromConfigFile("default_route", file, c.DefaultRoute);
  return {};
}

}  // namespace oxt::util
