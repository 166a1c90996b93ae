#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "util/job/job_model.h"
#include "util/job/properties.h"

// Readers of single values from a loaded job file. "Blank" means empty
// after trimming white space.
namespace oxt::util {

// Present and not blank: target = trimmed value; otherwise unchanged.
void readStringFromConfigFile(const std::string& key, const Properties& file,
                              std::string& target);

// target = the trimmed value equals "true" in any case; false when the key
// is absent or blank.
void readBoolFromConfigFile(const std::string& key, const Properties& file,
                            bool& target);

// Present and not blank: the trimmed value as a base-10 integer of the
// target's width, or the error "No valid value for <key>, ...". Absent or
// blank: nullopt.
Result<std::optional<int64_t>> readInt64FromConfigFile(const std::string& key,
                                                       const Properties& file);
Result<std::optional<int32_t>> readInt32FromConfigFile(const std::string& key,
                                                       const Properties& file);

// Present and not blank: the trimmed value split on "," into pieces split
// at their first "="; pieces with "=" become entries, the others are
// dropped. The target is replaced only when at least one entry results.
void readMapFromConfigFile(const std::string& key, const Properties& file,
                           std::map<std::string, std::string>& target);

// Present and not blank: target = the trimmed value split on ",".
void readArrayFromConfigFile(const std::string& key, const Properties& file,
                             std::vector<std::string>& target);

// Resources from the keys <prefix>_cpu, _gpu, _gpu_type, _memory and
// _shared_memory, as written; all five fields set, empty when absent.
ResourceConfig makeResourceConfig(const Properties& file,
                                  const std::string& prefix);

// Strict accessors: a missing key is fatal (JobFileFatal) with "unknown
// property: <key>"; a value that is not a base-10 64-bit integer (exactly as
// written, no blanks) is fatal with the number error.
Result<std::string> MustGetString(const Properties& file, const std::string& key);
Result<int64_t> MustGetInt64(const Properties& file, const std::string& key);

// Reads the keys every kind shares into `config`, ending with
// readVpcRelatedParamsFromJobFile. The first error is returned.
Result<void> readCommonParameters(const Properties& file,
                                  CreateJobConfiguration& config);

// vpc_id and, only when it is not blank, switch_id, security_group_id
// (then required), extended_cidrs and default_route.
Result<void> readVpcRelatedParamsFromJobFile(const Properties& file,
                                             CreateJobConfiguration& config);

}  // namespace oxt::util
