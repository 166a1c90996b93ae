#pragma once

// Images, instance types, quotas and workspaces of the emulated
// service, each a Collection, with the operations that serve them. Every
// operation takes the call's decoded path values, query and raw body and
// answers a body or an error; the service adds the request ID.

#include <map>
#include <string>

#include "apicore/json/value.h"
#include "base/error.h"
#include "collection.h"
#include "job_store.h"

namespace oxt::emulator {

// What one call brings to a store operation.
struct StoreCall {
  const std::map<std::string, std::string>& path;
  const std::map<std::string, std::string>& query;
  const std::string& body;
  const std::string& caller;  // access key ID of the signed call
};

// A success (status 200 with `body`) or the service's error answer.
struct StoreAnswer {
  int status = 200;
  std::string code;
  std::string message;
  json::Object body;
};

// The registry host of the URLs this store hands out.
inline constexpr const char* kRegistryHost = "registry.oxt.example";

// Not thread-safe: the service serialises access.
class ImageQuotaStore {
 public:
  // `jobs` answers whether the pod a saved image comes from exists.
  explicit ImageQuotaStore(JobStore& jobs);

  // Replaces every record with the seed's "Images", "KavoSpecs", "Quotas"
  // and "Workspaces" arrays (each optional).
  Result<void> LoadSeed(const json::Value& seed);

  StoreAnswer ListImages(const StoreCall& call);
  StoreAnswer CreateImage(const StoreCall& call);
  StoreAnswer CreateImageSyncJob(const StoreCall& call);
  StoreAnswer CreateImageWarmUpJob(const StoreCall& call);
  StoreAnswer DeleteImage(const StoreCall& call);
  StoreAnswer SyncImage(const StoreCall& call);
  StoreAnswer ListKavoSpecs(const StoreCall& call);

  StoreAnswer CreateQuota(const StoreCall& call);
  StoreAnswer GetQuota(const StoreCall& call);
  StoreAnswer ListQuotas(const StoreCall& call);
  StoreAnswer UpdateQuota(const StoreCall& call);
  StoreAnswer DeleteQuota(const StoreCall& call);

  StoreAnswer CreateWorkspace(const StoreCall& call);
  StoreAnswer GetWorkspace(const StoreCall& call);
  StoreAnswer ListWorkspaces(const StoreCall& call);
  StoreAnswer DeleteWorkspace(const StoreCall& call);

 private:
  JobStore& jobs_;
  Collection images_;
  Collection specs_;
  Collection quotas_;
  Collection workspaces_;
};

}  // namespace oxt::emulator
