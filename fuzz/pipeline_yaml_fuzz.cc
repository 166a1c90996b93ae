// Fuzz target: the pipeline YAML reader (full and simple forms) and the
// writer: what ToYaml writes reads back to the same definitions.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "oxt_cli/biz/pipeline/pipeline_def.h"

namespace pipeline = oxt::pipeline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::ostringstream warnings;
  (void)pipeline::ParseParams(text, warnings);
  if (auto simple = pipeline::NewSimplePipelineSpecFromYaml(text)) {
    if (auto sub = pipeline::ConvertSimplePipelineSpec(*simple, warnings)) {
      (void)pipeline::CheckSubPipelineDef(*sub);
    }
  }

  auto defs = pipeline::LoadAndConvertPipelineSpec(text, warnings);
  if (!defs) return 0;
  for (const auto& def : *defs) (void)pipeline::CheckSubPipelineDef(def);
  auto yaml = pipeline::ToYaml(*defs);
  if (!yaml) return 0;
  auto back = pipeline::NewPipelineSpecFromYaml(*yaml);
  if (!back || !(*back == *defs)) {
    std::fprintf(stderr, "round trip changed the definitions; written:\n%s\n", yaml->c_str());
    __builtin_trap();
  }
  return 0;
}
