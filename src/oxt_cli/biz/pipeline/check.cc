// The step-graph check of a pipeline definition.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "oxt_cli/biz/pipeline/pipeline_def.h"

namespace oxt::pipeline {

// Three checks run in order, and the first that fails wins: unique step names, dependencies that
// name an existing step, and no cycles. Cycles are found by releasing steps with no outstanding
// dependencies layer by layer, Kahn-style.
Result<void> CheckSubPipelineDef(const SubPipelineDef& def) {
  const std::vector<PipelineStep>& steps = def.Spec.Pipelines;
  if (steps.empty()) return {};

  // Each step's outstanding dependencies, and who depends on each name.
  std::map<std::string, std::set<std::string>> waiting_on;
  std::map<std::string, std::vector<std::string>> dependents;
  std::vector<std::string> ready;
  for (const PipelineStep& step : steps) {
    const std::string& name = step.Metadata.Name;
    if (waiting_on.contains(name)) {
      return Fail("duplicate pipeline step name detected: " + name,
                  ErrorKind::kValidation);
    }
    std::set<std::string>& deps = waiting_on[name];
    for (const std::string& dep : step.Spec.Dependencies) {
      // A dependency listed twice is kept once. For example, c on {a, a} waits on a single entry
      // and is released when a is done.
      if (deps.insert(dep).second) dependents[dep].push_back(name);
    }
    if (deps.empty()) ready.push_back(name);
  }
  // This pass starts only after every name is known, so a dependency on a step defined later still
  // counts as known.
  for (const PipelineStep& step : steps) {
    for (const std::string& dep : step.Spec.Dependencies) {
      if (!waiting_on.contains(dep)) {
        return Fail("out-of-range dpend step name: " + dep, ErrorKind::kValidation);
      }
    }
  }

  // Release steps layer by layer; whatever stays pending sits on a cycle
  // or depends on one.
  std::set<std::string> pending;
  for (const PipelineStep& step : steps) pending.insert(step.Metadata.Name);
  while (!ready.empty()) {
    std::vector<std::string> next;
    for (const std::string& done : ready) {
      pending.erase(done);
      for (const std::string& dependent : dependents[done]) {
        std::set<std::string>& deps = waiting_on[dependent];
        // A step joins the next layer only when its last outstanding dependency has been removed.
        if (deps.erase(done) != 0 && deps.empty()) next.push_back(dependent);
      }
    }
    ready = std::move(next);
  }
  if (pending.empty()) return {};

  // The names are joined in definition order rather than set order. In the test, x,y,z are
  // reported and w, which was released, is not.
  std::string names;
  for (const PipelineStep& step : steps) {
    if (!pending.contains(step.Metadata.Name)) continue;
    if (!names.empty()) names += ",";
    names += step.Metadata.Name;
  }
  return Fail("circular dependency detected: " + names, ErrorKind::kValidation);
}

}  // namespace oxt::pipeline
