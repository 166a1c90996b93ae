/*
 * Tests single-job deletion, the sweep's listing request and the sweep itself, all against a fake
 * client. The fixture hands out a factory that counts how many clients were made, installs canned
 * or computed answers on the fake, and reads back the recorded calls and the captured console
 * output. The sweep test pins the clock so that its listing request can be compared field by
 * field.
 */
#include "openapi_wrapper/job_delete.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"

namespace oxt::wrapper {
namespace {

using sdk::OperationId;
using namespace std::chrono;

// Builds a UTC moment from a calendar date and a time of day, e.g. At(2024y / March / 1, 9h, 5min,
// 7s).
sys_seconds At(year_month_day day, hours h, minutes m, seconds s) {
  return sys_days(day) + h + m + s;
}

class JobDeleteTest : public ::testing::Test {
 protected:
  // Each call of the returned factory increments clients_made_, which lets tests prove that a
  // validation failure built no client.
  ClientFactory Factory() {
    return [this]() -> Result<std::unique_ptr<ClientWrapper>> {
      ++clients_made_;
      return fake_.Handle();
    };
  }
  // Answers DeleteJob with the ID it was asked for, or fails for `refused`.
  void DeleteAnswers(const std::string& refused = "") {
    // The handler echoes the first path element, which is the job ID the call addressed, as the
    // deleted ID.
    fake_.On(OperationId::DeleteJob,
             [refused](const sdk::RecordedCall& call) -> Result<apicore::json::Object> {
               if (call.path.at(0) == refused) return Fail("code: 400, refused request id: r");
               return sdk::ResultMapOf(sdk::DeleteJobResponse().SetBody(
                   sdk::DeleteJobResponseBody().SetJobId(call.path.at(0))));
             });
  }
  // Queues a listing answer whose jobs carry the given ID and status pairs in order.
  void List(std::vector<std::pair<std::string, std::string>> jobs) {
    std::vector<sdk::JobItem> items;
    for (auto& [id, status] : jobs) items.push_back(sdk::JobItem().SetJobId(id).SetStatus(status));
    fake_.Reply(OperationId::ListJobs,
                sdk::ListJobsResponse().SetBody(sdk::ListJobsResponseBody().SetJobs(items)));
  }
  // Returns the IDs that DeleteJob calls addressed, in the order they were sent, including any the
  // fake refused.
  std::vector<std::string> Deleted() const {
    std::vector<std::string> out;
    for (const auto& c : fake_.Calls(OperationId::DeleteJob)) out.push_back(c.path.at(0));
    return out;
  }

  // The access ID AK shows up in the expected header value AK/oxt.
  util::RootConfiguration root_ = [] {
    util::RootConfiguration r;
    r.AccessId = "AK";
    return r;
  }();
  EditionAndOutput edition_;
  sdk::FakeClient fake_;
  int clients_made_ = 0;
};

TEST_F(JobDeleteTest, DeleteJobReportsTheAnsweredId) {
  DeleteAnswers();
  ASSERT_TRUE(DeleteJob(edition_.Mgr(), Factory(), root_, {"oxj1"}));
  EXPECT_EQ(edition_.Output(), "[OK] Delete Job oxj1 succcess\n");
  EXPECT_EQ(Deleted(), std::vector<std::string>{"oxj1"});
  // The only header sent is the edition header built from the access ID.
  EXPECT_EQ(fake_.Calls()[0].headers, (sdk::HeaderMap{{"x-test-edition", "AK/oxt"}}));

  // An answer without a body deletes silently.
  fake_.ClearCalls();
  // The second deletion gets an answer without a body, so the captured output still holds only the
  // first line.
  fake_.Reply(OperationId::DeleteJob, sdk::DeleteJobResponse());
  ASSERT_TRUE(DeleteJob(edition_.Mgr(), Factory(), root_, {"oxj2"}));
  EXPECT_EQ(edition_.Output(), "[OK] Delete Job oxj1 succcess\n");
}

// An empty ID fails with the required-ID text before any client is made or any call is recorded.
TEST_F(JobDeleteTest, DeleteJobWithoutAnIdSendsNothing) {
  const auto r = DeleteJob(edition_.Mgr(), Factory(), root_, {""});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "job_id can not be empty");
  EXPECT_EQ(clients_made_, 0);
  EXPECT_TRUE(fake_.Calls().empty());
}

TEST(DeleteJobsListRequestTest, TenYearsUpToNowInUtc) {
  struct Case {
    sys_seconds now;
    std::string start, end;
  };
  // Each case gives now and the expected start and end texts; each start is ten calendar years
  // before its end.
  const Case cases[] = {
      {At(2024y / March / 1, 9h, 5min, 7s), "2014-03-01T09:05:07Z", "2024-03-01T09:05:07Z"},
      // No 29 February ten years before: the day after it.
      {At(2024y / February / 29, 23h, 59min, 59s), "2014-03-01T23:59:59Z",
       "2024-02-29T23:59:59Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    EXPECT_EQ(DeleteJobsListRequest({"ws-1"}, c.now),
              sdk::ListJobsRequest()
                  .SetDisplayName("")
                  .SetJobType("")
                  .SetStartTime(c.start)
                  .SetEndTime(c.end)
                  .SetPageNumber(1)
                  .SetPageSize(100)
                  .SetWorkspaceId("ws-1")
                  .SetShowOwn(false));
  }
  // An empty workspace is sent as it is.
  EXPECT_EQ(DeleteJobsListRequest({""}, cases[0].now).WorkspaceId, std::string());
}

TEST_F(JobDeleteTest, SweepDeletesFinishedJobsInOrder) {
  // The fake clock fixes now at 2026-12-15T08:00:00Z, so the listing request can be rebuilt below
  // from the same moment.
  base::FakeClock clock(At(2026y / December / 15, 8h, 0min, 0s));
  base::SetClock(&clock);
  // The statuses mix letter cases to show which ones the sweep treats as finished.
  List({{"a", "Succeeded"}, {"b", "Running"}, {"c", "FAILED"}, {"d", "stopped"},
        {"e", "Stopping"}});
  DeleteAnswers();
  ASSERT_TRUE(DeleteJobs(edition_.Mgr(), Factory(), root_, {"ws-1"}));
  // The fake clock is uninstalled right after the call, before the checks below.
  base::SetClock(nullptr);
  // Only a, c and d are deleted; b and e stay, and each gets a stop-first line in list order.
  EXPECT_EQ(Deleted(), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(edition_.Output(),
            "[OK] Delete job a success\n"
            "[OK] The job b need to be stopped first and its current status is Running\n"
            "[OK] Delete job c success\n"
            "[OK] Delete job d success\n"
            "[OK] The job e need to be stopped first and its current status is Stopping\n");
  const auto listed = fake_.Calls(OperationId::ListJobs);
  // Exactly one listing is sent, because the sweep never asks for a second page.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].Request<sdk::ListJobsRequest>(),
            DeleteJobsListRequest({"ws-1"}, clock.Now()));
}

TEST_F(JobDeleteTest, SweepEndsAtTheFirstFailedDeletion) {
  List({{"a", "Succeeded"}, {"b", "Failed"}, {"c", "Stopped"}});
  DeleteAnswers("b");
  const auto r = DeleteJobs(edition_.Mgr(), Factory(), root_, {"ws-1"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "code: 400, refused request id: r");
  // b appears because its call was sent and refused; c is never sent because the sweep stops at b.
  EXPECT_EQ(Deleted(), (std::vector<std::string>{"a", "b"}));  // c is left alone
  // The refused deletion prints nothing, so only a's line is output.
  EXPECT_EQ(edition_.Output(), "[OK] Delete job a success\n");
}

TEST_F(JobDeleteTest, SweepNeverDeletesWithoutAnId) {
  // Both listed jobs are finished, but one has no ID and the other has an empty one; the sweep
  // fails on the first without sending any deletion.
  fake_.Reply(OperationId::ListJobs,
              sdk::ListJobsResponse().SetBody(sdk::ListJobsResponseBody().SetJobs(
                  {sdk::JobItem().SetStatus("Succeeded"), sdk::JobItem().SetJobId("")
                                                              .SetStatus("Failed")})));
  DeleteAnswers();
  ASSERT_FALSE(DeleteJobs(edition_.Mgr(), Factory(), root_, {"ws-1"}));
  EXPECT_TRUE(Deleted().empty());
}

TEST_F(JobDeleteTest, SweepOfAnEmptyPageOrAFailedListing) {
  // An empty job list succeeds and prints nothing.
  List({});
  ASSERT_TRUE(DeleteJobs(edition_.Mgr(), Factory(), root_, {"ws-1"}));
  EXPECT_EQ(edition_.Output(), "");

  // A failed listing returns the listing's own error and deletes nothing.
  fake_.FailWith(OperationId::ListJobs, oxt::Error("denied"));
  const auto r = DeleteJobs(edition_.Mgr(), Factory(), root_, {"ws-1"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "denied");
  EXPECT_TRUE(Deleted().empty());
}

}  // namespace
}  // namespace oxt::wrapper
