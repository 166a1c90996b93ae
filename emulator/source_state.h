#pragma once

// The emulator's code sources, data sources and tensorboards: three
// resource collections, and the status moves of tensorboards (started ones
// go "Pending" -> "Starting" -> "Running", stopped ones "Stopping" ->
// "Stopped", created ones "Creating" -> "Running").

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "collection.h"
#include "job_store.h"

namespace oxt::emulator {

class TensorboardStore {
 public:
  explicit TensorboardStore(const StoreSettings& settings);

  // A new tensorboard from a create body, "Creating" and on its way to
  // "Running". Returns its ID.
  std::string Create(const json::Object& body, const std::string& user_id);
  // The record as GetTensorboard answers it. `poll` marks a GetTensorboard
  // call: when moving on polls, the tensorboard moves one status further
  // after this answer.
  std::optional<json::Object> Get(const std::string& id, bool poll);
  CollectionPage List(const CollectionQuery& query);
  bool Start(const std::string& id);
  bool Stop(const std::string& id);
  bool Remove(const std::string& id);
  // The move under way, or the next one, ends in `status` instead of its
  // target. False when the tensorboard is missing.
  bool SetEndStatus(const std::string& id, const std::string& status);

  Result<void> Load(const json::Value& records, std::string_view where);
  void Clear();

 private:
  struct Motion {
    std::vector<std::string> ahead;  // statuses still to come, in order
    std::chrono::system_clock::time_point phase_start{};
    std::optional<std::string> end_status;
  };
  base::Clock& clock() const;
  void Begin(const std::string& id, const std::string& now_status,
             std::vector<std::string> ahead);
  void StepOnce(const std::string& id, Motion& m);
  // Brings a tensorboard up to date with the clock (time mode only).
  void Catch(const std::string& id);

  StoreSettings settings_;
  Collection records_;
  std::map<std::string, Motion> motions_;
};

// What a handler of these families sees of a call, and what it answers:
// a status with an error code and message, or 200 with a body (the service
// adds RequestId).
struct SourceCall {
  const std::map<std::string, std::string>& path;   // decoded placeholders
  const std::map<std::string, std::string>& query;  // decoded parameters
  const std::string& body;
  const std::string& caller;  // access key id of a signed call
};
struct SourceAnswer {
  int status = 200;
  std::string code;
  std::string message;
  json::Object body;
};

// Everything the three families keep, reset together, and the handlers of
// their operations (source_routes.cc).
struct SourceState {
  explicit SourceState(const StoreSettings& settings);
  // Back to the seed's "CodeSources", "DataSources" and "Tensorboards"
  // (each a list of records as the service returns them), or empty.
  Result<void> Reset(const std::optional<json::Value>& seed);

  SourceAnswer CreateCodeSource(const SourceCall& call);
  SourceAnswer ListCodeSources(const SourceCall& call);
  SourceAnswer GetCodeSource(const SourceCall& call);
  SourceAnswer DeleteCodeSource(const SourceCall& call);
  SourceAnswer CreateDataSource(const SourceCall& call);
  SourceAnswer ListDataSources(const SourceCall& call);
  SourceAnswer GetDataSource(const SourceCall& call);
  SourceAnswer DeleteDataSource(const SourceCall& call);
  SourceAnswer CreateTensorboard(const SourceCall& call);
  SourceAnswer ListTensorboards(const SourceCall& call);
  SourceAnswer GetTensorboard(const SourceCall& call);
  SourceAnswer DeleteTensorboard(const SourceCall& call);
  SourceAnswer StartTensorboard(const SourceCall& call);
  SourceAnswer StopTensorboard(const SourceCall& call);
  // Control API: {"Status": "Failed"} makes the tensorboard's current or
  // next move end in that status.
  SourceAnswer SetTensorboardEndStatus(const SourceCall& call);

  Collection code_sources;
  Collection data_sources;
  TensorboardStore tensorboards;
};

}  // namespace oxt::emulator
