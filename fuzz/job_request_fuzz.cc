// Fuzz target: a PyTorch job from its job file or from its flags, through to
// the create-job request and its printed form.
//
// Input: a job file; or, when it starts with "--\n", flag lines
// "name=value" (a repeatable flag may appear more than once).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_files.h"
#include "openapi_wrapper/job_create.h"
#include "util/config/flags.h"
#include "util/job/job_kinds.h"
#include "util/job/submit_configuration.h"

namespace util = oxt::util;

namespace {

constexpr std::string_view kFlagMode = "--\n";

// Applies "name=value" lines to the flags; unknown names, and the flags
// that name files or folders to read, are skipped.
void ApplyFlagLines(std::string_view text, util::FlagSet& flags) {
  std::map<std::string, std::vector<std::string>> given;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
      given[std::string(line.substr(0, eq))].emplace_back(line.substr(eq + 1));
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  for (auto& [name, values] : given) {
    util::Flag* flag = flags.Lookup(name);
    if (flag == nullptr || name.find("file") != std::string::npos ||
        name.find("dir") != std::string::npos) {
      continue;
    }
    if (!flag->IsRepeatable()) values.erase(values.begin(), values.end() - 1);
    if (util::SetFlagValues(*flag, values)) flag->changed = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  util::FlagSet flags;
  util::SubmitConfiguration submit;
  util::SubmitPytorchJobConfiguration opts;
  util::SentrelConfiguration sentrel;
  submit.AddFlags(flags);
  opts.AddFlags(flags);
  sentrel.AddFlags(flags);
  if (input.starts_with(kFlagMode)) {
    ApplyFlagLines(input.substr(kFlagMode.size()), flags);
  } else {
    submit.JobParamFile = oxt::fuzz::WriteScratch("job.properties", input);
  }

  auto config = util::GeneratePytorchJobConfig(submit, opts, sentrel);
  if (!config) return 0;
  auto request = oxt::wrapper::BuildCreateJobRequest(*config);
  if (!request) return 0;
  (void)oxt::wrapper::MaskedRequestText(*request);
  return 0;
}
