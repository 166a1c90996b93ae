/*
 * Tests the quota wrappers against a fake service client. The tests cover how CPU, memory and GPU
 * flags become a quota description, which requests create, update, get and list send, how answers
 * become table rows, and which IDs are refused before any call. Each fixture test queues a canned
 * reply per operation on fake_, runs a wrapper with a factory that hands out the fake's client,
 * and then reads back the recorded calls.
 */
#include "openapi_wrapper/quota.h"

#include <gtest/gtest.h>

#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"

namespace oxt::wrapper {
namespace {

using sdk::OperationId;

class QuotaTest : public ::testing::Test {
 protected:
  // Each call of the returned factory hands out a handle on the same fake_, so every wrapper call
  // in a test shares the queued replies and the recorded calls.
  ClientFactory Factory() {
    return [this]() -> Result<std::unique_ptr<ClientWrapper>> { return fake_.Handle(); };
  }
  util::RootConfiguration root_;
  EditionAndOutput edition_;
  sdk::FakeClient fake_;
};

TEST(QuotaResourceDetail, BuildsCpuMemoryAndWellFormedGpuPieces) {
  struct Case {
    const char* cpu;
    const char* memory;
    const char* gpus;
    const char* json;
  };
  // In every case here memory gets "Gi" appended, so empty memory gives "Gi", and an empty GPU
  // list leaves out the GPUDetails key. In the first case "bad" has no ":" and is dropped while
  // the good pieces keep their order. In the third, "a:b:c" is dropped, ":" gives empty type and
  // count, and "x:" gives type "x" with an empty count.
  const Case kCases[] = {
      {"10", "10", "V100:5,bad,A100:6",
       R"({"CPU":"10","GPUDetails":[{"GPU":"5","GPUType":"V100"},{"GPU":"6","GPUType":"A100"}],"Memory":"10Gi"})"},
      {"", "", "", R"({"CPU":"","Memory":"Gi"})"},
      // No trimming; a piece needs exactly one ":".
      {" 4", "1 ", " T4 : 2,a:b:c,:,x:", R"({"CPU":" 4","GPUDetails":[{"GPU":" 2","GPUType":" T4 "},{"GPU":"","GPUType":""},{"GPU":"","GPUType":"x"}],"Memory":"1 Gi"})"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(QuotaDetailText(QuotaResourceDetail(c.cpu, c.memory, c.gpus)), c.json) << c.gpus;
  }
  // An absent detail is written as the JSON literal null, the same text the table tests below
  // expect for a missing used or total quota.
  EXPECT_EQ(QuotaDetailText(std::nullopt), "null");
}

// Both calls expect one description: memory "10" is sent as "10Gi", "V100:2" becomes one
// GPUDetail, and QuotaType "oxt" is set although the configuration never passes it.
TEST_F(QuotaTest, CreateAndUpdateSendTheResourceDescription) {
  fake_.Reply(OperationId::CreateQuota,
              sdk::CreateQuotaResponse().SetBody(sdk::CreateQuotaResponseBody().SetQuotaId("q-1")));
  fake_.Reply(OperationId::UpdateQuota, sdk::UpdateQuotaResponse());
  EXPECT_EQ(CreateQuota(edition_.Mgr(), Factory(), root_,
                        {.QuotaName = "team", .CPU = "8", .Memory = "10", .GPUDetails = "V100:2"})
                .value(),
            "q-1");
  ASSERT_TRUE(UpdateQuota(edition_.Mgr(), Factory(), root_,
                          {.QuotaID = "q/1", .QuotaName = "team", .CPU = "8", .Memory = "10",
                           .GPUDetails = "V100:2"}));
  const auto detail = sdk::QuotaDetail().SetCPU("8").SetMemory("10Gi").SetGPUDetails(
      {sdk::GPUDetail().SetGPUType("V100").SetGPU("2")});
  EXPECT_EQ(fake_.Calls(OperationId::CreateQuota)[0].Request<sdk::CreateQuotaRequest>(),
            sdk::CreateQuotaRequest().SetQuotaName("team").SetQuotaType("oxt").SetQuotaDetail(
                detail));
  const auto update = fake_.Calls(OperationId::UpdateQuota)[0];
  // The ID reaches the fake as a path value with its slash unchanged.
  EXPECT_EQ(update.path, std::vector<std::string>{"q/1"});  // encoded by the client
  EXPECT_EQ(update.Request<sdk::UpdateQuotaRequest>(),
            sdk::UpdateQuotaRequest().SetQuotaName("team").SetQuotaType("oxt").SetQuotaDetail(
                detail));
}

// A reply carrying a quota ID yields a one-row table of name, ID, used and total, with the missing
// used quota shown as null. A reply whose QuotaId is empty yields an empty string instead of a
// table.
TEST_F(QuotaTest, GetShowsOneRowOrNothing) {
  fake_.Reply(OperationId::GetQuota,
              sdk::GetQuotaResponse().SetBody(sdk::GetQuotaResponseBody()
                                                  .SetQuotaId("q-1")
                                                  .SetQuotaName("team")
                                                  .SetTotalQuota(sdk::QuotaDetail().SetCPU("8"))));
  auto table = GetQuota(edition_.Mgr(), Factory(), root_, {.QuotaID = "q-1", .WorkspaceId = "ws"});
  EXPECT_EQ(table.value(),
            util::GetPrettyString({{"team", "q-1", "null", R"({"CPU":"8"})"}}, QuotaHeader()));
  // Calls() without an operation lists every recorded call in order, so index 0 is this GetQuota.
  EXPECT_EQ(fake_.Calls()[0].Request<sdk::GetQuotaRequest>(),
            sdk::GetQuotaRequest().SetQuotaId("q-1").SetWorkspaceId("ws"));
  fake_.Reply(OperationId::GetQuota,
              sdk::GetQuotaResponse().SetBody(sdk::GetQuotaResponseBody().SetQuotaId("")));
  EXPECT_EQ(GetQuota(edition_.Mgr(), Factory(), root_, {.QuotaID = "q-1"}).value(), "");
}

// Empty, "." and ".." IDs fail in each wrapper before anything is sent, which the empty call log
// at the end checks.
TEST_F(QuotaTest, EmptyOrDotIdsFailBeforeAnyRequest) {
  EXPECT_EQ(GetQuota(edition_.Mgr(), Factory(), root_, {}).error().text,
            "quota id isn't provided, please provide legal quota id.");
  EXPECT_FALSE(UpdateQuota(edition_.Mgr(), Factory(), root_, {}));
  EXPECT_FALSE(DeleteQuota(edition_.Mgr(), Factory(), root_, {.QuotaID = ".."}));
  EXPECT_FALSE(GetQuota(edition_.Mgr(), Factory(), root_, {.QuotaID = "."}));
  EXPECT_TRUE(fake_.Calls().empty());
}

// The rows keep the answer's order ("b" before "a") even though SortBy names QuotaName. A reply
// with no body prints an empty string.
TEST_F(QuotaTest, ListRowsInAnswerOrderAndEmptyListIsEmpty) {
  fake_.Reply(OperationId::ListQuotas,
              sdk::ListQuotasResponse().SetBody(sdk::ListQuotasResponseBody().SetQuotas(
                  {sdk::Quota().SetQuotaName("b").SetQuotaId("q-b"),
                   sdk::Quota().SetQuotaName("a").SetQuotaId("q-a").SetUsedQuota(
                       sdk::QuotaDetail().SetGPU("1"))})));
  auto table = ListQuotas(edition_.Mgr(), Factory(), root_,
                          {.PageNumber = 2, .PageSize = 3, .SortBy = "QuotaName", .Order = "asc"});
  EXPECT_EQ(table.value(), util::GetPrettyString({{"b", "q-b", "null", "null"},
                                                  {"a", "q-a", R"({"GPU":"1"})", "null"}},
                                                 QuotaHeader()));
  EXPECT_EQ(fake_.Calls()[0].Request<sdk::ListQuotasRequest>(),
            sdk::ListQuotasRequest().SetOrder("asc").SetPageNumber(2).SetPageSize(3).SetSortBy(
                "QuotaName"));
  fake_.Reply(OperationId::ListQuotas, sdk::ListQuotasResponse());
  EXPECT_EQ(ListQuotas(edition_.Mgr(), Factory(), root_, {}).value(), "");
}

}  // namespace
}  // namespace oxt::wrapper
