/*
 * Tests the job events, pod events and pod logs commands against a fake client. The fixture's
 * factory counts the clients it makes, and OnlyCall checks that exactly one call was recorded. The
 * tests compare the captured console output, the path and request of the recorded call, and the
 * headers. They cover printed lines, warnings when nothing is found, ID checks that stop before
 * any request, and a service error.
 */
#include "openapi_wrapper/job_events.h"

#include <gtest/gtest.h>

#include <functional>

#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"

namespace oxt::wrapper {
namespace {

using sdk::OperationId;

class JobEventsTest : public ::testing::Test {
 protected:
  // Every call of the returned factory counts one client, so tests can prove that none was made.
  ClientFactory Factory() {
    return [this]() -> Result<std::unique_ptr<ClientWrapper>> {
      ++clients_made_;
      return fake_.Handle();
    };
  }
  // The calls are copied into calls_ so the returned reference stays valid until the next
  // OnlyCall. An extra or missing call fails the expectation, and at(0) throws when no call was
  // recorded.
  const sdk::RecordedCall& OnlyCall() {
    calls_ = fake_.Calls();
    EXPECT_EQ(calls_.size(), 1u);
    return calls_.at(0);
  }
  // The access ID AK produces the expected edition header AK/oxt.
  util::RootConfiguration root_ = [] {
    util::RootConfiguration r;
    r.AccessId = "AK";
    return r;
  }();
  EditionAndOutput edition_;
  sdk::FakeClient fake_;
  std::vector<sdk::RecordedCall> calls_;
  int clients_made_ = 0;
};

TEST_F(JobEventsTest, JobEventsPrintTheHeadingAndTheLinesAsReceived) {
  // The answer names a different job than the one asked for, and its events include control bytes
  // and an empty line.
  fake_.Reply(OperationId::GetJobEvents,
              sdk::GetJobEventsResponse().SetBody(
                  sdk::GetJobEventsResponseBody().SetJobId("oxj-served").SetEvents(
                      {"e1 \x1b[1mbold\x1b[0m", "", "e3"})));
  GetJobEventsConfiguration config;
  config.JobId = "oxj-asked";
  // A non-default limit and only a start time are set, to check exactly what the request carries.
  config.MaxEventsNum = 7;
  config.StartTime = "2026-01-01T00:00:00Z";
  ASSERT_TRUE(GetJobEvents(edition_.Mgr(), Factory(), root_, config));
  // The heading names the job the answer names; lines are not touched, an
  // empty one stays an empty line.
  EXPECT_EQ(edition_.Output(),
            "[OK] Job Events for [oxj-served]\ne1 \x1b[1mbold\x1b[0m\n\ne3\n");
  const auto& call = OnlyCall();
  // The asked ID, not the answered one, goes into the call's path.
  EXPECT_EQ(call.path, std::vector<std::string>{"oxj-asked"});
  // Only the given bound is sent; the service applies its default to the other.
  EXPECT_EQ(call.Request<sdk::GetJobEventsRequest>(),
            sdk::GetJobEventsRequest().SetMaxEventsNum(7).SetStartTime(
                "2026-01-01T00:00:00Z"));
  // Only the edition header built from the access ID is sent.
  EXPECT_EQ(call.headers, (sdk::HeaderMap{{"x-test-edition", "AK/oxt"}}));
}

TEST_F(JobEventsTest, PodEventsAndLogsSendTheirRequests) {
  fake_.Reply(OperationId::GetPodEvents,
              sdk::GetPodEventsResponse().SetBody(
                  sdk::GetPodEventsResponseBody().SetPodId("p-served").SetEvents({"ev"})));
  GetPodEventsConfiguration events;
  events.JobId = "j";
  events.PodId = "p";
  events.EndTime = "2026-02-01T00:00:00Z";
  ASSERT_TRUE(GetPodEvents(edition_.Mgr(), Factory(), root_, events));
  EXPECT_EQ(edition_.Output(), "[OK] Pod Events for [p-served]\nev\n");
  EXPECT_EQ(OnlyCall().path, (std::vector<std::string>{"j", "p"}));
  // The default limit 2000 is sent along with the one bound that was given.
  EXPECT_EQ(OnlyCall().Request<sdk::GetPodEventsRequest>(),
            sdk::GetPodEventsRequest().SetMaxEventsNum(2000).SetEndTime(
                "2026-02-01T00:00:00Z"));

  // Clearing the calls lets OnlyCall see the log request alone; the captured output is not
  // cleared.
  fake_.ClearCalls();
  fake_.Reply(OperationId::GetPodLogs,
              sdk::GetPodLogsResponse().SetBody(
                  sdk::GetPodLogsResponseBody().SetPodId("p").SetLogs({"l1", "l2"})));
  GetPodLogsConfiguration logs;
  logs.JobId = "j";
  logs.PodId = "p";
  logs.MaxLines = 10;
  ASSERT_TRUE(GetPodLogs(edition_.Mgr(), Factory(), root_, logs));
  // An absent job ID in the answer shows as the absent-value text.
  EXPECT_EQ(edition_.Output().substr(edition_.Output().find("[OK] Pod logs")),
            "[OK] Pod logs for [<none>]-[p]\nl1\nl2\n");
  EXPECT_EQ(OnlyCall().path, (std::vector<std::string>{"j", "p"}));
  // Whether to write a file is always said, false unless asked.
  EXPECT_EQ(OnlyCall().Request<sdk::GetPodLogsRequest>(),
            sdk::GetPodLogsRequest().SetMaxLines(10).SetDownloadToFile(false));
}

TEST_F(JobEventsTest, NothingFoundIsAWarningNamingWhatWasAsked) {
  // The three answers cover an empty event list, a body with no events, and a response with no
  // body; each ends in a warning naming the asked IDs.
  fake_.Reply(OperationId::GetJobEvents,
              sdk::GetJobEventsResponse().SetBody(
                  sdk::GetJobEventsResponseBody().SetJobId("other").SetEvents({})));
  fake_.Reply(OperationId::GetPodEvents,
              sdk::GetPodEventsResponse().SetBody(sdk::GetPodEventsResponseBody()));
  fake_.Reply(OperationId::GetPodLogs, sdk::GetPodLogsResponse());
  GetJobEventsConfiguration job;
  job.JobId = "j";
  GetPodEventsConfiguration pod;
  pod.JobId = "j";
  pod.PodId = "p";
  GetPodLogsConfiguration logs;
  logs.JobId = "j";
  logs.PodId = "p";
  ASSERT_TRUE(GetJobEvents(edition_.Mgr(), Factory(), root_, job));
  ASSERT_TRUE(GetPodEvents(edition_.Mgr(), Factory(), root_, pod));
  ASSERT_TRUE(GetPodLogs(edition_.Mgr(), Factory(), root_, logs));
  EXPECT_EQ(edition_.Output(),
            "[WARN] No events found for the job [j]\n"
            "[WARN] No events found for the pod [p]\n"
            "[WARN] No logs found for the pod [j]-[p]\n");
}

TEST_F(JobEventsTest, EmptyIdsFailBeforeAnyRequest) {
  struct Case {
    std::string job, pod;
    std::string error;
  };
  // Each case leaves one ID empty, and both pod commands must fail with the same text.
  const Case cases[] = {{"", "p", "job id can not be empty"},
                        {"j", "", "pod id can not be empty"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job + "/" + c.pod);
    GetPodEventsConfiguration events;
    events.JobId = c.job;
    events.PodId = c.pod;
    GetPodLogsConfiguration logs;
    logs.JobId = c.job;
    logs.PodId = c.pod;
    const auto e = GetPodEvents(edition_.Mgr(), Factory(), root_, events);
    const auto l = GetPodLogs(edition_.Mgr(), Factory(), root_, logs);
    ASSERT_FALSE(e);
    ASSERT_FALSE(l);
    EXPECT_EQ(e.error().text, c.error);
    EXPECT_EQ(l.error().text, c.error);
  }
  // A default configuration has an empty job ID.
  const auto j = GetJobEvents(edition_.Mgr(), Factory(), root_, GetJobEventsConfiguration{});
  ASSERT_FALSE(j);
  EXPECT_EQ(j.error().text, "job id can not be empty");
  // No command in this test built a client, sent a call or printed anything.
  EXPECT_EQ(clients_made_, 0);
  EXPECT_TRUE(fake_.Calls().empty());
  EXPECT_EQ(edition_.Output(), "");
}

TEST_F(JobEventsTest, ServiceErrorIsReturnedAndNothingPrinted) {
  // The failure is returned as it is, and nothing is printed, not even a warning.
  fake_.FailWith(OperationId::GetPodLogs, oxt::Error("denied"));
  GetPodLogsConfiguration logs;
  logs.JobId = "j";
  logs.PodId = "p";
  const auto r = GetPodLogs(edition_.Mgr(), Factory(), root_, logs);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "denied");
  EXPECT_EQ(edition_.Output(), "");
}

}  // namespace
}  // namespace oxt::wrapper
