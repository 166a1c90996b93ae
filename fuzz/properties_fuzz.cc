// Fuzz target: the job-file parser and the readers that run over a parsed
// file.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "util/job/job_file_roles.h"
#include "util/job/job_file_source.h"
#include "util/job/job_file_values.h"
#include "util/job/properties.h"
#include "util/job/spot_spec.h"
#include "util/job/text.h"

namespace {

using oxt::util::CountRule;
using oxt::util::FileRoleRow;

// Four role rows, each with a different CountRule, so ReadRolesFromFile takes each of these
// counting paths over the fuzzed file.
constexpr FileRoleRow kRows[] = {
    {"Worker", "workers", CountRule::kAtLeastOne, "count", "image", "worker"},
    {"Head", "heads", CountRule::kExactlyOne, "count", "image", "head"},
    {"Chief", "chief", CountRule::kSwitch, "", "image", "chief"},
    {"GraphLearn", "graphlearns", CountRule::kSkipBelowOne, "", "image",
     "graphlearn"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)oxt::util::ExpandEnvReferences(text);
  // A file the parser rejects ends the run, so only parsed files reach the readers below.
  auto props = oxt::util::ParseProperties(text);
  if (!props) return 0;
  for (const auto& [key, value] : props->values()) {
    // Whatever the escapes, the parser hands out well-formed UTF-8.
    if (!oxt::util::detail::IsValidUtf8(key) ||
        !oxt::util::detail::IsValidUtf8(value)) {
      __builtin_trap();
    }
  }

  // The readers fill one shared configuration in turn, and the spot and shell parsers below get
  // whatever the readers left in it.
  oxt::util::CreateJobConfiguration config;
  (void)oxt::util::ReadJobIdentity(*props, config);
  (void)oxt::util::readCommonParameters(*props, config);
  (void)oxt::util::ReadRolesFromFile(*props, kRows,
                                     oxt::util::ReadRegistryCredentials(*props));
  (void)oxt::util::ParseSpotSpec(config.SpotSpec);
  (void)oxt::util::ParseElasticSpotSpecs(config.ElasticSpotSpecs);
  (void)oxt::util::NormalizeShell(config.Shell);
  return 0;
}
