/*
 * Tests the tensorboard wrapper functions against a fake SDK client and a fake clock, so waits
 * finish at once while sleeps are still counted. The fixture installs the clock, and
 * EditionAndOutput captures console output with colour turned off; the destructor removes the
 * clock and any test input. Statuses scripts successive GetTensorboard answers, and
 * ExpectPlainCalls checks that no recorded call carried headers or non-default runtime options.
 * Each test sets up replies, calls the factory form of a function, then checks printed text,
 * recorded requests and error text.
 */
#include "openapi_wrapper/tensorboards.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "base/clock.h"
#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "sdk/ryl-oxt-20201203/client/source_models.h"

namespace oxt::wrapper {
namespace {

using sdk::OperationId;
using sdk::RecordedCall;

class TensorboardTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so clock_ exists when it is installed.
  TensorboardTest() { base::SetClock(&clock_); }
  ~TensorboardTest() override {
    // The clock and input are cleared before the members are destroyed, so no global is left
    // pointing at a dead object.
    base::SetClock(nullptr);
    util::SetInput(nullptr);
  }
  // Each call returns a handle to the same fake, so every client a function builds records into
  // one call list.
  ClientFactory Factory() {
    return [this]() -> Result<std::unique_ptr<ClientWrapper>> { return fake_.Handle(); };
  }
  // GetTensorboard answers these statuses in turn, then the last one again
  // ("" answers a record without a status).
  void Statuses(std::vector<std::string> statuses) {
    // Installing a new handler replaces the earlier one, so one test can script several waits in a
    // row.
    fake_.On(OperationId::GetTensorboard,
             // The fake copies its handler for each call: the count is shared.
             [statuses, n = std::make_shared<std::size_t>(0)](const RecordedCall&) {
               // The index stops at the last entry. For {"Starting", "starting", "RUNNING"},
               // answers one to three follow the list and any later answer repeats "RUNNING";
               // {"Stopping"} answers "Stopping" forever.
               const std::string& s = statuses[std::min((*n)++, statuses.size() - 1)];
               sdk::Tensorboard tb;
               // Every record carries the reason "no quota", which the failure messages append
               // after the status.
               tb.SetTensorboardId("tb-1").SetReasonMessage("no quota");
               // For an empty entry the status stays unset, modelling a record with no status.
               if (!s.empty()) tb.SetStatus(s);
               return Result<apicore::json::Object>(
                   sdk::ResultMapOf(sdk::GetTensorboardResponse().SetBody(tb)));
             });
  }
  // Every call must use the plain form: no headers, default runtime options.
  void ExpectPlainCalls() const {
    for (const RecordedCall& call : fake_.Calls()) {
      EXPECT_TRUE(call.headers.empty()) << sdk::GetOperation(call.id).action;
      EXPECT_EQ(call.runtime, sdk::RuntimeOptions()) << sdk::GetOperation(call.id).action;
    }
  }

  base::FakeClock clock_;
  EditionAndOutput out_;
  sdk::FakeClient fake_;
};

// "Starting" and "starting" are neither the target nor an end status, so each prints a progress
// line; "RUNNING" matches ignoring case. That makes three sleeps of 2 s and four calls: the start
// plus three queries.
TEST_F(TensorboardTest, StartWaitsInTwoSecondRoundsUntilRunning) {
  fake_.Reply(OperationId::StartTensorboard, sdk::StartTensorboardResponse());
  Statuses({"Starting", "starting", "RUNNING"});
  auto started = StartTensorboard(Factory(), {"tb-1", {}});
  ASSERT_TRUE(started) << started.error().text;
  EXPECT_EQ(out_.Output(),
            "[OK] Tensorboard is starting\n"
            "[OK] Tensorboard is starting\n"
            "[OK] Tensorboard [tb-1] was started successfully\n");
  EXPECT_EQ(clock_.sleeps(), 3);
  EXPECT_EQ(clock_.slept(), std::chrono::seconds(6));
  const auto calls = fake_.Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].id, OperationId::StartTensorboard);
  EXPECT_EQ(calls[0].path, std::vector<std::string>{"tb-1"});
  EXPECT_EQ(calls[0].Request<sdk::StartTensorboardRequest>(), sdk::StartTensorboardRequest());
  EXPECT_EQ(calls[1].path, std::vector<std::string>{"tb-1"});
  ExpectPlainCalls();
}

// The first answer has no status, yet it still gets a progress line rather than ending the wait.
TEST_F(TensorboardTest, StopWaitsUntilStoppedAndKeepsPollingWithoutStatus) {
  fake_.Reply(OperationId::StopTensorboard, sdk::StopTensorboardResponse());
  Statuses({"", "Stopping", "Stopped"});
  ASSERT_TRUE(StopTensorboard(Factory(), {"tb-1", {}}));
  EXPECT_EQ(out_.Output(),
            "[OK] Tensorboard is Stopping\n"
            "[OK] Tensorboard is Stopping\n"
            "[OK] Tensorboard [tb-1] was Stoped successfully\n");
  ExpectPlainCalls();
}

// The start and stop replies set up once are reused by each call below, while each Statuses call
// re-scripts the status queries.
TEST_F(TensorboardTest, WaitsEndOnOtherEndStatusesErrorsAndTheRoundLimit) {
  fake_.Reply(OperationId::StartTensorboard, sdk::StartTensorboardResponse());
  fake_.Reply(OperationId::StopTensorboard, sdk::StopTensorboardResponse());

  Statuses({"Starting", "Failed"});
  auto failed = StartTensorboard(Factory(), {"tb-1", {}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text,
            "Tensorboard [tb-1] failed to start, its status is [Failed]: no quota");

  Statuses({"Running"});
  auto running = StopTensorboard(Factory(), {"tb-1", {}});
  ASSERT_FALSE(running);
  EXPECT_EQ(running.error().text,
            "Tensorboard [tb-1] failed to stop, its status is [Running]: no quota");

  // The query error's text comes back unchanged as the command's error.
  fake_.FailWith(OperationId::GetTensorboard, oxt::Error("gone"));
  auto lost = StartTensorboard(Factory(), {"tb-1", {}});
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().text, "gone");

  Statuses({"Stopping"});
  // Earlier waits in this test also slept, so only the sleeps after this point are counted.
  const int before = clock_.sleeps();
  auto stuck = StopTensorboard(Factory(), {"tb-1", {}});
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error().text, "Tensorboard [tb-1] did not stop within 30 minutes, will exit.");
  // A status that never ends uses exactly the full round count of sleeps before the timeout error.
  EXPECT_EQ(clock_.sleeps() - before, kTensorboardWaitRounds);
}

// After a reply with a body the id shows in the printed table. A reply without a body then fails
// with a fixed text.
TEST_F(TensorboardTest, CreateSendsEveryFieldAndFailsWithoutABody) {
  fake_.Reply(OperationId::CreateTensorboard,
              sdk::CreateTensorboardResponse().SetBody(
                  sdk::CreateTensorboardResponseBody().SetTensorboardId("tb-9").SetRequestId("r")));
  ASSERT_TRUE(CreateTensorboard(Factory(), {"", "ds-1", "board", "/root/data/"}));
  EXPECT_EQ(fake_.Calls()[0].Request<sdk::CreateTensorboardRequest>(),
            sdk::CreateTensorboardRequest()
                .SetJobId("")
                .SetDataSourceId("ds-1")
                .SetDisplayName("board")
                .SetSummaryPath("/root/data/"));
  EXPECT_NE(out_.Output().find("| tb-9 "), std::string::npos) << out_.Output();
  EXPECT_TRUE(out_.Output().ends_with("[OK] Tensorboard is created\n"));

  fake_.Reply(OperationId::CreateTensorboard, sdk::CreateTensorboardResponse());
  auto r = CreateTensorboard(Factory(), {"", "ds-1", "board", "/root/data/"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Create tensorboard failed.");
  ExpectPlainCalls();
}

TEST_F(TensorboardTest, ListGetAndDelete) {
  fake_.Reply(OperationId::ListTensorboards,
              sdk::ListTensorboardsResponse().SetBody(
                  sdk::ListTensorboardsResponseBody()
                      .SetTensorboards({sdk::Tensorboard().SetTensorboardId("tb-1")})
                      .SetTotalCount(12)));
  ListTensorboardsConfiguration list;
  list.DisplayName = "b";
  list.SortBy = "GmtCreateTime";
  list.Order = "desc";
  ASSERT_TRUE(ListTensorboards(Factory(), list));
  EXPECT_EQ(fake_.Calls()[0].Request<sdk::ListTensorboardsRequest>(),
            sdk::ListTensorboardsRequest()
                .SetVerbose(false)
                .SetJobId("")
                .SetStatus("")
                .SetDisplayName("b")
                .SetPageNumber(1)
                .SetPageSize(10)
                .SetSortBy("GmtCreateTime")
                .SetOrder("desc"));
  EXPECT_NE(out_.Output().find("|     Total     |      12       |"), std::string::npos) << out_.Output();

  fake_.Reply(OperationId::GetTensorboard,
              sdk::GetTensorboardResponse().SetBody(
                  sdk::Tensorboard().SetTensorboardId("tb-1").SetStatus("Running")));
  ASSERT_TRUE(GetTensorboard(Factory(), "tb-1"));
  EXPECT_NE(out_.Output().find("| Status         | Running "), std::string::npos)
      << out_.Output();
  EXPECT_NE(out_.Output().find("| TensorboardUrl | <none> "), std::string::npos);

  std::istringstream no("no\n");
  util::SetInput(&no);
  fake_.Reply(OperationId::DeleteTensorboard, sdk::DeleteTensorboardResponse());
  auto declined = DeleteTensorboard(Factory(), {"tb-1", {}});
  ASSERT_TRUE(declined);
  EXPECT_FALSE(*declined);
  EXPECT_TRUE(fake_.Calls(OperationId::DeleteTensorboard).empty());
  auto forced = DeleteTensorboard(Factory(), {"tb-1", {.Force = true}});
  ASSERT_TRUE(forced && *forced);
  EXPECT_EQ(fake_.Calls(OperationId::DeleteTensorboard)[0].path,
            std::vector<std::string>{"tb-1"});

  // The call list is cleared so that the last check proves the empty-id calls reached no client.
  fake_.ClearCalls();
  EXPECT_FALSE(GetTensorboard(Factory(), ""));
  EXPECT_FALSE(DeleteTensorboard(Factory(), {"", {.Force = true}}));
  EXPECT_FALSE(StartTensorboard(Factory(), {"", {}}));
  EXPECT_TRUE(fake_.Calls().empty());
  ExpectPlainCalls();
}

}  // namespace
}  // namespace oxt::wrapper
