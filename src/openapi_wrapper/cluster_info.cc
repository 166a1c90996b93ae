/*
 * Implements `oxt get cluster-info` with three service calls in a fixed order: totals, then
 * requests, then the node list. Each call carries fresh per-call extras from the edition. The
 * first two replies are folded into one summary row, which is printed before the node list is
 * asked for. So if either of the first two calls fails, nothing is printed, while a failed listing
 * leaves the summary printed.
 */
#include "openapi_wrapper/cluster_info.h"

#include <charconv>
#include <vector>

#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "util/console/console.h"
#include "util/job/text.h"

namespace oxt::wrapper {
namespace {

// Renders one optional field. An absent value gives the absent-value text, strings pass through,
// and integers use std::to_string. Floating values use the shortest form that reads back the same,
// so 0.5 stays "0.5" and 8.0 becomes "8".
template <class T>
std::string Value(const std::optional<T>& v) {
  if (!v) return std::string(util::kAbsentValue);
  if constexpr (std::is_same_v<T, std::string>) {
    return *v;
  } else if constexpr (std::is_floating_point_v<T>) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *v);  // shortest form
    return ec == std::errc() ? std::string(buf, end) : std::string(util::kAbsentValue);
  } else {
    return std::to_string(*v);
  }
}

// The sum of the counts and the entries "GpuType: t, Count: n" joined by
// " | ", of one list of GPU figures.
struct GpuFigures {
  std::int64_t sum = 0;
  std::string details;
};

// An absent count adds nothing to the sum but still shows as the absent-value text in its entry.
// An absent or empty list gives a sum of 0 and empty details.
GpuFigures Figures(const std::optional<std::vector<sdk::GpuInfo>>& infos) {
  GpuFigures out;
  if (!infos) return out;
  std::vector<std::string> entries;
  for (const sdk::GpuInfo& g : *infos) {
    out.sum += g.Count.value_or(0);
    entries.push_back("GpuType: " + Value(g.Type) + ", Count: " + Value(g.Count));
  }
  out.details = util::detail::Join(entries, " | ");
  return out;
}

std::string TotalAndRequest(const std::string& total, const std::string& request) {
  return "Total: " + total + ", Request: " + request;
}

}  // namespace

std::string WholeGiB(const std::optional<std::int64_t>& bytes) {
  if (!bytes) return std::string(util::kAbsentValue);
  // Integer division rounds positive amounts down: 3.5 GiB gives 3, and one byte short of a GiB
  // gives 0.
  return std::to_string(*bytes / kBytesPerGiB);
}

Result<void> GetClusterInfo(const manager::CommandManager& mgr,
                            const util::RootConfiguration& root) {
  // The lambda holds `root` by reference, which is enough because the factory is called once
  // before this call returns.
  return GetClusterInfo(mgr, [&root] { return NewClient(root); }, root);
}

Result<void> GetClusterInfo(const manager::CommandManager& mgr, const ClientFactory& factory,
                            const util::RootConfiguration& root) {
  auto made = factory();
  if (!made) return Fail(std::move(made.error()));
  Client wrapped{std::move(*made)};
  ClientWrapper& client = *wrapped.Wrapper;

  auto totals = client.GetClusterTotalInfoWithOptions(CallHeaders(mgr, root), CallRuntime(mgr));
  if (!totals) return Fail(std::move(totals.error()));
  auto requests =
      client.GetClusterRequestInfoWithOptions(CallHeaders(mgr, root), CallRuntime(mgr));
  if (!requests) return Fail(std::move(requests.error()));

  // A reply without a body, or a body without the figures, becomes a default struct whose fields
  // are all absent, so every cell still prints.
  const sdk::ClusterTotal total =
      totals->Body ? totals->Body->ClusterTotal.value_or(sdk::ClusterTotal{})
                   : sdk::ClusterTotal{};
  const sdk::ClusterRequest request =
      requests->Body ? requests->Body->ClusterRequest.value_or(sdk::ClusterRequest{})
                     : sdk::ClusterRequest{};
  const GpuFigures total_gpu = Figures(total.TotalGPUInfos);
  const GpuFigures request_gpu = Figures(request.RequestGPUInfos);
  util::Out() << util::GetPrettyString(
                     {{TotalAndRequest(Value(total.TotalCPU), Value(request.RequestCPU)),
                       TotalAndRequest(std::to_string(total_gpu.sum),
                                       std::to_string(request_gpu.sum)),
                       "Total:{" + total_gpu.details + "}, Request:{" + request_gpu.details +
                           "}",
                       TotalAndRequest(WholeGiB(total.TotalMemory),
                                       WholeGiB(request.RequestMemory))}},
                     {"CPU", "GPU", "GPU Details", "Memory"})
              << "\n";

  auto nodes = client.ListClusterNodeInfosWithOptions(
      sdk::ListClusterNodesRequest(), CallHeaders(mgr, root), CallRuntime(mgr));
  if (!nodes) return Fail(std::move(nodes.error()));
  std::vector<util::Row> rows;
  // Nodes are read only when the body, the node infos and the items are all present; otherwise no
  // node table is printed.
  if (nodes->Body && nodes->Body->ClusterNodeInfos && nodes->Body->ClusterNodeInfos->Items) {
    for (const sdk::ClusterNodeInfo& n : *nodes->Body->ClusterNodeInfos->Items) {
      rows.push_back({Value(n.NodeName), Value(n.RequestCPU), Value(n.TotalCPU),
                      Value(n.RequestGPU), Value(n.TotalGPU), WholeGiB(n.RequestMemory),
                      WholeGiB(n.TotalMemory)});
    }
  }
  if (!rows.empty()) {
    util::Out() << util::GetPrettyString(rows, {"NodeName", "Used CPU", "Total CPU",
                                                "Used GPU", "Total GPU", "Used Memory",
                                                "Total Memory"})
                << "\n";
  }
  return {};
}

}  // namespace oxt::wrapper
