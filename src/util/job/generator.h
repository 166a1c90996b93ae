#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "util/job/hyper_node.h"
#include "util/job/job_model.h"
#include "util/job/submit_configuration.h"
#include "util/job/text.h"

namespace oxt::util {

// A kind's job-file reader: fills `config` from the file at `path`.
using JobFileReader = Result<void> (*)(const std::string& path,
                                       CreateJobConfiguration& config);

// A kind's builder of roles from its flags. It may also set kind-specific
// fields of `config`.
template <class Opts>
using RoleFlagsBuilder = Result<std::vector<JobSpec>> (*)(
    SubmitConfiguration& submit, const Opts& opts,
    CreateJobConfiguration& config);

// The generator every kind shares: the common options first; then either
// the job file (when one is named; its values win over the flags and the
// role flags are not read) or the kind's role flags; then the warnings for
// hyper-node roles the job type lacks. `sentrel` is null for kinds without
// those options.
template <class Opts>
Result<CreateJobConfiguration> GenerateJobConfig(
    std::string_view job_type, SubmitConfiguration& submit, const Opts& opts,
    const SentrelConfiguration* sentrel, JobFileReader read_file,
    RoleFlagsBuilder<Opts> from_flags) {
  CreateJobConfiguration config =
      ConstructCreateJobConfiguration(submit, sentrel, std::string(job_type));
  if (!detail::TrimSpace(config.JobParamFile).empty()) {
    if (auto r = read_file(config.JobParamFile, config); !r) {
      return Fail(r.error());
    }
  } else {
    auto roles = from_flags(submit, opts, config);
    if (!roles) return Fail(roles.error());
    config.JobSpecs = std::move(*roles);
  }
  validateHyperNodeRolesForJobType(submit, job_type);
  return config;
}

}  // namespace oxt::util
