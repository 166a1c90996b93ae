#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "util/job/job_model.h"
#include "util/job/submit_configuration.h"

namespace oxt::util {

// Fills `submit.HyperNodeSchedulingConfigs` from the two raw option strings
// ("Role=Value,Role2=Value2"). The map is created before parsing, so a
// failed parse is not retried.
Result<void> parseHyperNodeSchedulingConfigs(SubmitConfiguration& submit);

// Gives `role` a copy of the hyper-node entry stored under its Type,
// parsing the options on first use.
Result<void> setHyperNodeSchedulingConfig(JobSpec& role,
                                          SubmitConfiguration& submit);

// Warns about every hyper-node role name the job type does not have. Never
// fails: the options for unknown roles are simply not used.
void validateHyperNodeRolesForJobType(const SubmitConfiguration& submit,
                                      std::string_view job_type);

// The role names a job type supports, in display order; empty for an
// unknown job type.
std::span<const std::string_view> SupportedRolesForJobType(
    std::string_view job_type);

}  // namespace oxt::util
