#pragma once

// Quotas: named allowances of CPU cores, memory and GPUs that jobs draw on.

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "util/config/root_configuration.h"
#include "util/console/console.h"

namespace oxt::sdk {
struct DeleteQuotaResponseBody;
struct QuotaDetail;
}  // namespace oxt::sdk

namespace oxt::wrapper {

// The quota type every quota made here has.
inline constexpr const char* kQuotaType = "oxt";

// Options of `oxt create quota`.
struct CreateQuotaConfiguration {
  std::string QuotaName{};
  std::string CPU{};
  std::string Memory{};
  std::string GPUDetails{};
};

// Options of `oxt get quota`.
struct GetQuotaConfiguration {
  std::string QuotaID{};
  std::string WorkspaceId{};
};

// Options of `oxt delete quota`.
struct DeleteQuotaConfiguration {
  std::string QuotaID{};
};

// Options of `oxt list-quotas`.
struct ListQuotasConfiguration {
  int32_t PageNumber = 1;
  int32_t PageSize = 10;
  std::string SortBy{};
  std::string Order{};
};

// Options of `oxt update-quota`.
struct UpdateQuotaConfiguration {
  std::string QuotaID{};
  std::string QuotaName{};
  std::string CPU{};
  std::string Memory{};
  std::string GPUDetails{};
};

// The resources of a quota from the flags: CPU as typed, memory with "Gi"
// appended, and one GPU entry per "type:count" piece of the comma-separated
// `gpu_details` (other pieces are dropped).
sdk::QuotaDetail QuotaResourceDetail(const std::string& cpu, const std::string& memory,
                                     const std::string& gpu_details);

// A quota detail as shown in tables: compact JSON, or "null" when absent.
std::string QuotaDetailText(const std::optional<sdk::QuotaDetail>& detail);

// Headings of the quota tables.
const util::Row& QuotaHeader();

// Creates a quota; returns its ID ("" when the answer has none).
Result<std::string> CreateQuota(const manager::CommandManager& mgr,
                                const util::RootConfiguration& root,
                                const CreateQuotaConfiguration& config);
Result<std::string> CreateQuota(const manager::CommandManager& mgr,
                                const ClientFactory& factory,
                                const util::RootConfiguration& root,
                                const CreateQuotaConfiguration& config);

// Replaces a quota's name and resources. An empty or path-changing ID fails
// before anything is sent.
Result<void> UpdateQuota(const manager::CommandManager& mgr,
                         const util::RootConfiguration& root,
                         const UpdateQuotaConfiguration& config);
Result<void> UpdateQuota(const manager::CommandManager& mgr, const ClientFactory& factory,
                         const util::RootConfiguration& root,
                         const UpdateQuotaConfiguration& config);

// One quota as a one-row table, or "" when the answer holds no quota. An
// empty ID fails with "quota id isn't provided, please provide legal quota
// id." before anything is sent.
Result<std::string> GetQuota(const manager::CommandManager& mgr,
                             const util::RootConfiguration& root,
                             const GetQuotaConfiguration& config);
Result<std::string> GetQuota(const manager::CommandManager& mgr, const ClientFactory& factory,
                             const util::RootConfiguration& root,
                             const GetQuotaConfiguration& config);

// Deletes a quota; returns the answer's body, if any. The ID is checked as
// for UpdateQuota.
Result<std::optional<sdk::DeleteQuotaResponseBody>> DeleteQuota(
    const manager::CommandManager& mgr, const util::RootConfiguration& root,
    const DeleteQuotaConfiguration& config);
Result<std::optional<sdk::DeleteQuotaResponseBody>> DeleteQuota(
    const manager::CommandManager& mgr, const ClientFactory& factory,
    const util::RootConfiguration& root, const DeleteQuotaConfiguration& config);

// One page of quotas as a table, or "" when there are none.
Result<std::string> ListQuotas(const manager::CommandManager& mgr,
                               const util::RootConfiguration& root,
                               const ListQuotasConfiguration& config);
Result<std::string> ListQuotas(const manager::CommandManager& mgr,
                               const ClientFactory& factory,
                               const util::RootConfiguration& root,
                               const ListQuotasConfiguration& config);

}  // namespace oxt::wrapper
