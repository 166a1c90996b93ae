/*
 * Table test of CheckSubPipelineDef. Each case builds a definition from (name, dependencies) pairs
 * through Graph and expects either success or one exact error text. The cases cover chains given
 * out of order, repeated dependencies, two-step and self cycles, a step that hangs behind a cycle,
 * and which error wins when several apply.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "oxt_cli/biz/pipeline/pipeline_def.h"

namespace oxt::pipeline {
namespace {

// Steps given as (name, dependencies).
SubPipelineDef Graph(std::vector<std::pair<std::string, std::vector<std::string>>> steps) {
  // Steps keep the order of the pairs, which fixes the order of the names in the cycle messages.
  SubPipelineDef def;
  for (auto& [name, deps] : steps) {
    PipelineStep step;
    step.Metadata.Name = name;
    step.Spec.Dependencies = deps;
    def.Spec.Pipelines.push_back(std::move(step));
  }
  return def;
}

TEST(CheckSubPipelineDef, FindsDuplicatesUnknownStepsAndCycles) {
  struct Case {
    const char* name;
    SubPipelineDef def;
    const char* error;  // nullptr: passes
  };
  // The last two cases fix the precedence: a duplicate name beats an unknown dependency, and an
  // unknown dependency beats a cycle.
  const Case cases[] = {
      {"no steps", Graph({}), nullptr},
      {"chain out of order", Graph({{"c", {"b"}}, {"b", {"a"}}, {"a", {}}}), nullptr},
      {"diamond with a repeated dependency",
       Graph({{"a", {}}, {"b", {"a"}}, {"c", {"a", "a"}}, {"d", {"b", "c"}}}), nullptr},
      {"two steps on each other", Graph({{"A", {"B"}}, {"B", {"A"}}}),
       "circular dependency detected: A,B"},
      {"a step on itself", Graph({{"a", {}}, {"s", {"s"}}}), "circular dependency detected: s"},
      {"a step behind a cycle", Graph({{"x", {"y"}}, {"y", {"x"}}, {"z", {"x"}}, {"w", {}}}),
       "circular dependency detected: x,y,z"},
      {"unknown step reported before the cycle", Graph({{"A", {"B"}}, {"B", {"A", "z"}}}),
       "out-of-range dpend step name: z"},
      {"duplicate name reported before the unknown step",
       Graph({{"a", {"q"}}, {"b", {}}, {"a", {}}}), "duplicate pipeline step name detected: a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = CheckSubPipelineDef(c.def);
    if (c.error == nullptr) {
      // The streamed message is built only when the expectation fails, so error() is read only on
      // a failed result.
      EXPECT_TRUE(got.has_value()) << got.error().Text();
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Text(), c.error);
    }
  }
}

}  // namespace
}  // namespace oxt::pipeline
