#pragma once

// The emulator's training debugger and cluster figures: debugger
// configurations and their templates (two resource collections), the
// configuration and findings the seed gives for jobs, and the cluster's
// totals, requests and nodes.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "collection.h"

namespace oxt::emulator {

// The outcome of one operation: 200 with a body (the service adds
// RequestId), or an error status with the service's code and message.
struct DebuggerClusterAnswer {
  int status = 200;
  std::string code;
  std::string message;
  json::Object body;
};

class DebuggerClusterState {
 public:
  // What the state asks of the job store: the CreateJob body of a job
  // created through the service, and whether a job exists.
  struct Jobs {
    std::function<std::optional<std::string>(const std::string& job_id)> request_body;
    std::function<bool(const std::string& job_id)> exists;
  };

  explicit DebuggerClusterState(Jobs jobs);

  // Seed keys, all optional: "DebuggerConfigs" and "DebuggerConfigTemplates"
  // (records as the listings answer them), "JobDebuggerConfigs" and
  // "DebuggerResults" (bodies as GetJobDebuggerConfig and GetDebuggerResult
  // answer them, each with a non-empty "JobId"), "ClusterTotal" and
  // "ClusterRequest" (objects) and "ClusterNodes" (node records).
  // Everything else is forgotten.
  Result<void> LoadSeed(const json::Value& seed);

  // DisplayName (substring, any case), PageNumber and PageSize; the
  // configurations also SortBy and Order.
  DebuggerClusterAnswer ListDebuggerConfigTemplates(
      const std::map<std::string, std::string>& query) const;
  DebuggerClusterAnswer ListDebuggerConfigs(
      const std::map<std::string, std::string>& query) const;
  DebuggerClusterAnswer GetDebuggerConfig(const std::string& id) const;
  // Body: DisplayName and Content required (strings), Description.
  DebuggerClusterAnswer CreateDebuggerConfig(const std::string& body);
  DebuggerClusterAnswer DeleteDebuggerConfig(const std::string& id);
  // A seeded configuration, or the DebuggerConfigContent the job was
  // created with.
  DebuggerClusterAnswer GetJobDebuggerConfig(const std::string& job_id) const;
  // Seeded findings, or for a known job one without findings.
  DebuggerClusterAnswer GetDebuggerResult(const std::string& job_id) const;
  // Body: JobId of a known job; its profiling is stopped.
  DebuggerClusterAnswer StopDebuggerJobs(const std::string& body);

  DebuggerClusterAnswer GetClusterTotalInfo() const;
  DebuggerClusterAnswer GetClusterRequestInfo() const;
  // Body (a GET with a JSON body): "current_page" and "page_size"; without
  // a page size every node.
  DebuggerClusterAnswer ListClusterNodeInfos(const std::string& body) const;

  // Jobs whose profiling was stopped, for tests.
  const std::set<std::string>& StoppedProfiling() const { return stopped_; }

 private:
  bool JobKnown(const std::string& job_id) const;

  Jobs jobs_;
  Collection configs_;
  Collection templates_;
  std::map<std::string, json::Object> job_configs_;
  std::map<std::string, json::Object> results_;
  json::Object cluster_total_;
  json::Object cluster_request_;
  std::vector<json::Object> nodes_;
  std::set<std::string> stopped_;
};

}  // namespace oxt::emulator
