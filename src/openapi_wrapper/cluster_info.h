#pragma once

// `oxt get cluster-info`: the cluster's capacity against what running jobs
// request, in total and per node.

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "util/config/root_configuration.h"

namespace oxt::wrapper {

// Bytes in one GiB: memory is shown in whole GiB, rounded down.
inline constexpr std::int64_t kBytesPerGiB = 1073741824;

// A memory amount in bytes as whole GiB, or the absent-value text.
std::string WholeGiB(const std::optional<std::int64_t>& bytes);

// Asks for the cluster's totals, then what is requested, and prints one
// row comparing them (CPU, GPU count, GPU counts per type, memory in GiB);
// then lists the nodes and, when there are any, prints one row per node.
// Absent values show as the absent-value text. Every call carries the
// extras of the edition `mgr`.
Result<void> GetClusterInfo(const manager::CommandManager& mgr,
                            const util::RootConfiguration& root);
// The same with the client from `factory`.
Result<void> GetClusterInfo(const manager::CommandManager& mgr, const ClientFactory& factory,
                            const util::RootConfiguration& root);

}  // namespace oxt::wrapper
