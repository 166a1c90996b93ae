#pragma once

// The emulated pipeline service: the runs it was asked to create, the
// pipelines registered through the seed, and the caller's provider name.
// Also the console domain the training-job service reports in its
// configuration, which run and job addresses are built from.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "apicore/json/value.h"
#include "base/error.h"

namespace oxt::emulator {

namespace json = oxt::apicore::json;

// The API version every pipeline call must name.
inline constexpr std::string_view kPipelineApiVersion = "2021-02-02";

// Whether an operation belongs to the pipeline service.
bool IsPipelineOperation(std::string_view name);

inline constexpr std::string_view kDefaultCallerProvider = "emulator";
inline constexpr std::string_view kDefaultPrimaryDomain = "console.oxt-emulator.test";

// The outcome of one operation: a body (the caller adds RequestId) or an
// error status with the service's code and message.
struct PipelineAnswer {
  int status = 200;
  std::string code;
  std::string message;
  json::Object body;
};

class PipelineStore {
 public:
  // Seed keys, all optional: "Pipelines" (list of records with at least a
  // non-empty "PipelineId"), "CallerProvider" and "PrimaryDomain" (texts).
  // Runs are forgotten.
  Result<void> LoadSeed(const json::Value& seed);

  // CreateRun: the body must be a JSON object with a non-empty Name and
  // either a non-empty PipelineManifest or the PipelineId of a registered
  // pipeline. Answers RunId.
  PipelineAnswer CreateRun(const std::string& body);
  // GetCallerProvider: answers Provider.
  PipelineAnswer GetCallerProvider() const;
  // ListPipelines: exact matches on PipelineIdentifier (a substring with
  // FuzzyMatching=true), PipelineProvider, PipelineVersion and WorkspaceId
  // when given; PageNumber (1) and PageSize (10). Answers Pipelines and
  // TotalCount.
  PipelineAnswer ListPipelines(const std::map<std::string, std::string>& query) const;
  // GetConfigs of the training-job service: answers Envs.PrimaryDomain.
  PipelineAnswer GetConfigs() const;

  // The created run's request body, for the control API and tests.
  const std::string* RunRequest(const std::string& run_id) const;

 private:
  std::vector<json::Object> pipelines_;
  std::string caller_provider_ = std::string(kDefaultCallerProvider);
  std::string primary_domain_ = std::string(kDefaultPrimaryDomain);
  std::map<std::string, std::string> runs_;  // run id -> request body
  std::uint64_t run_counter_ = 0;
};

}  // namespace oxt::emulator
