/*
 * Runs GetClusterInfo against sdk::FakeClient with canned replies per operation, then compares the
 * printed tables and the recorded calls. The cases cover full figures, replies with nothing in
 * them, and a failing first call.
 */
#include "openapi_wrapper/cluster_info.h"

#include <gtest/gtest.h>

#include <memory>

#include "apicore/runtime/sdk_error.h"
#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"

namespace oxt::wrapper {
namespace {

using sdk::OperationId;
// Equal to kBytesPerGiB, so the memory figures below can be written as whole or fractional GiB.
constexpr std::int64_t kGiB = 1073741824;

class ClusterInfoTest : public ::testing::Test {
 protected:
  // Each run takes a handle from the fixture's fake as its client and uses the test edition's
  // manager, so the per-call extras come from that edition.
  Result<void> Run() {
    return GetClusterInfo(
        env_.Mgr(),
        [this]() -> Result<std::unique_ptr<ClientWrapper>> { return fake_.Handle(); },
        root_);
  }

  EditionAndOutput env_;
  sdk::FakeClient fake_;
  util::RootConfiguration root_;
};

TEST_F(ClusterInfoTest, TotalsAgainstRequestsThenOneRowPerNode) {
  // Totals: 96 CPU, 3.5 GiB of memory, and GPU counts of 8 for type A and 4 for type B, which sum
  // to 12.
  fake_.Reply(OperationId::GetClusterTotalInfo,
              sdk::GetClusterInfoResponse().SetBody(sdk::GetClusterInfoResponseBody().SetClusterTotal(
                  sdk::ClusterTotal()
                      .SetTotalCPU(96)
                      .SetTotalMemory(kGiB * 7 / 2)  // 3.5 GiB shows as 3
                      .SetTotalGPUInfos({sdk::GpuInfo().SetType("A").SetCount(8),
                                         sdk::GpuInfo().SetType("B").SetCount(4)}))));
  // Requests: 10 CPU, memory one byte short of a GiB, which shows as 0, and 3 GPUs of type A.
  fake_.Reply(OperationId::GetClusterRequestInfo,
              sdk::GetClusterRequestInfoResponse().SetBody(
                  sdk::GetClusterRequestInfoResponseBody().SetClusterRequest(
                      sdk::ClusterRequest()
                          .SetRequestCPU(10)
                          .SetRequestMemory(kGiB - 1)
                          .SetRequestGPUInfos({sdk::GpuInfo().SetType("A").SetCount(3)}))));
  fake_.Reply(OperationId::ListClusterNodeInfos,
              sdk::ListClusterNodesResponse().SetBody(
                  sdk::ListClusterNodesResponseBody().SetClusterNodeInfos(
                      sdk::ClusterNodeInfos().SetItems(
                          {sdk::ClusterNodeInfo()
                               .SetNodeName("node-a")
                               .SetRequestCPU(4)
                               .SetTotalCPU(48)
                               .SetRequestGPU(0.5)
                               .SetTotalGPU(8)
                               .SetRequestMemory(kGiB * 2)
                               .SetTotalMemory(kGiB * 64),
                           sdk::ClusterNodeInfo().SetNodeName("node-b")}))));
  ASSERT_TRUE(Run());
  // The details cell joins the total and request entries with " | " and is wrapped across three
  // lines by the table printer. Each table is followed by an empty line.
  EXPECT_EQ(env_.Output(),
            "+------------------------+-----------------------+--------------------------------+----------------------+\n"
            "|          CPU           |          GPU          |          GPU Details           |        Memory        |\n"
            "+------------------------+-----------------------+--------------------------------+----------------------+\n"
            "| Total: 96, Request: 10 | Total: 12, Request: 3 | Total:{GpuType: A, Count: 8 |  | Total: 3, Request: 0 |\n"
            "|                        |                       | GpuType: B, Count: 4},         |                      |\n"
            "|                        |                       | Request:{GpuType: A, Count: 3} |                      |\n"
            "+------------------------+-----------------------+--------------------------------+----------------------+\n"
            "\n"
            "+----------+----------+-----------+----------+-----------+-------------+--------------+\n"
            "| NodeName | Used CPU | Total CPU | Used GPU | Total GPU | Used Memory | Total Memory |\n"
            "+----------+----------+-----------+----------+-----------+-------------+--------------+\n"
            "| node-a   | 4        | 48        | 0.5      | 8         | 2           | 64           |\n"
            "+----------+----------+-----------+----------+-----------+-------------+--------------+\n"
            "| node-b   | <none>   | <none>    | <none>   | <none>    | <none>      | <none>       |\n"
            "+----------+----------+-----------+----------+-----------+-------------+--------------+\n"
            "\n");
  auto listing = fake_.Calls(OperationId::ListClusterNodeInfos);
  ASSERT_EQ(listing.size(), 1u);
  // The listing is sent once with an empty request, so no paging fields go out.
  EXPECT_TRUE(listing[0].request.empty());  // no paging fields
}

TEST_F(ClusterInfoTest, AbsentFiguresAndNoNodes) {
  fake_.Reply(OperationId::GetClusterTotalInfo, sdk::GetClusterInfoResponse());
  fake_.Reply(OperationId::GetClusterRequestInfo, sdk::GetClusterRequestInfoResponse());
  fake_.Reply(OperationId::ListClusterNodeInfos, sdk::ListClusterNodesResponse());
  ASSERT_TRUE(Run());
  EXPECT_EQ(env_.Output(),
            "+--------------------------------+----------------------+----------------------+--------------------------------+\n"
            "|              CPU               |         GPU          |     GPU Details      |             Memory             |\n"
            "+--------------------------------+----------------------+----------------------+--------------------------------+\n"
            "| Total: <none>, Request: <none> | Total: 0, Request: 0 | Total:{}, Request:{} | Total: <none>, Request: <none> |\n"
            "+--------------------------------+----------------------+----------------------+--------------------------------+\n"
            "\n");
}

TEST_F(ClusterInfoTest, AFailedCallEndsTheCommand) {
  // The fake fails the first call with a service error that carries an SDK message.
  Error e("SDKError", ErrorKind::kService);
  auto sdk = std::make_shared<apicore::SDKError>();
  sdk->Message = "no cluster";
  e.sdk = std::move(sdk);
  fake_.FailWith(OperationId::GetClusterTotalInfo, e);
  auto r = Run();
  ASSERT_FALSE(r);
  // The error comes back with its SDK detail intact. No further call is made and nothing is
  // printed.
  EXPECT_EQ(r.error().sdk->Message, "no cluster");
  EXPECT_EQ(fake_.Calls().size(), 1u);
  EXPECT_EQ(env_.Output(), "");
}

}  // namespace
}  // namespace oxt::wrapper
