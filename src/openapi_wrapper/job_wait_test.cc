/*
 * Tests the shared wait loop against scripted status sequences and a fake clock, checking pauses,
 * the failure budget and the timeout arithmetic. They also check the exit-code mapping and the
 * duration grammar. The `oxt wait` entry point is tested against a fake SDK client whose GetJob
 * handler pops scripted statuses. WaitJobTest installs its fake clock as the process clock, so
 * WaitJob's null pacing clock resolves to it.
 */
#include "openapi_wrapper/job_wait.h"

#include <gtest/gtest.h>

#include <deque>

#include "base/clock.h"
#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"

namespace oxt::wrapper {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A scripted entry that makes the query fail instead of answering, so it counts against the
// failure budget.
constexpr const char* kFails = "<fails>";

// The shared wait over a scripted sequence of statuses and a fake clock.
class SharedWaitTest : public ::testing::Test {
 protected:
  StatusQuery Script(std::deque<std::string> statuses) {
    script_ = std::move(statuses);
    return [this]() -> Result<std::string> {
      ++queries_;
      // Running past the script is also a failed query, which shows up as a budget error rather
      // than a hang.
      if (script_.empty()) return Fail("no status scripted");
      std::string s = script_.front();
      script_.pop_front();
      if (s == kFails) return Fail("busy");
      return s;
    };
  }
  // Each call replaces the script but leaves queries_, progress_ and the clock's totals in place,
  // so tests that call Wait twice see counts that build up.
  Result<WaitEnd> Wait(std::deque<std::string> statuses, WaitPacing pacing) {
    pacing.clock = &clock_;
    return WaitForFinalStatus("j", Script(std::move(statuses)), pacing,
                              [this](const std::string& s) { progress_.push_back(s); });
  }

  base::FakeClock clock_;
  EditionAndOutput edition_;  // captures the warnings
  std::deque<std::string> script_;
  std::vector<std::string> progress_;
  int queries_ = 0;
};

TEST_F(SharedWaitTest, EndsOnTheFirstFinalStatusWithTheProgressReported) {
  WaitPacing pacing;
  pacing.interval = seconds(10);
  // Lowercase "failed" still ends the wait, so this test shows that final statuses match
  // regardless of case.
  auto end = Wait({"Queuing", "Running", "failed"}, pacing);
  ASSERT_TRUE(end) << end.error().text;
  EXPECT_EQ(end->final_status, "failed");
  EXPECT_EQ(progress_, (std::vector<std::string>{"Queuing", "Running"}));
  // Two non-final answers cause two 10s sleeps, and the final answer causes none.
  EXPECT_EQ(clock_.sleeps(), 2);
  EXPECT_EQ(clock_.slept(), seconds(20));
}

TEST_F(SharedWaitTest, SleepingFirstPausesBeforeEveryQuery) {
  WaitPacing pacing;
  pacing.interval = seconds(2);
  pacing.sleep_first = true;
  ASSERT_TRUE(Wait({"Stopping", "Stopped"}, pacing));
  // The final Stopped answer still came after a pause, so two queries need two sleeps.
  EXPECT_EQ(clock_.sleeps(), 2);
  EXPECT_EQ(queries_, 2);
}

TEST_F(SharedWaitTest, TheFailureBudgetCoversTheWholeWait) {
  WaitPacing pacing;
  pacing.failure_budget = 3;
  // Three failures spread over the wait are tolerated...
  auto ok = Wait({kFails, "Running", kFails, "Running", kFails, "Succeeded"}, pacing);
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(ok->final_status, "Succeeded");
  EXPECT_NE(edition_.Output().find("Failed to get job [j]'s status, error: busy, will retry."),
            std::string::npos)
      << edition_.Output();
  // ...a fourth is not, even with successes between them.
  auto over = Wait({kFails, "Running", kFails, kFails, "Running", kFails, "Succeeded"}, pacing);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text, "Failed to get job [j]'s status after 3 retries, will exit.");
}

TEST_F(SharedWaitTest, TheTimeoutCutsTheLastPauseShortAndEndsWithoutAStatus) {
  WaitPacing pacing;
  pacing.interval = seconds(10);
  pacing.timeout = seconds(25);
  auto end = Wait(std::deque<std::string>(10, "Running"), pacing);
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->TimedOut());
  EXPECT_EQ(clock_.slept(), seconds(25));
  // The queries fall at 0, 10 and 20 seconds, then after a 5s pause cut short by the timeout. The
  // next pause finds no time left.
  EXPECT_EQ(queries_, 4);  // at 0, 10, 20 and 25 seconds

  // Time that passes outside the sleeps (slow answers) counts too.
  queries_ = 0;
  pacing.timeout = seconds(5);
  StatusQuery slow = [this]() -> Result<std::string> {
    ++queries_;
    // The clock moves 6s during the query while no sleep happens, so the 5s timeout is over at the
    // first pause.
    clock_.Advance(seconds(6));
    return std::string("Running");
  };
  pacing.clock = &clock_;
  auto late = WaitForFinalStatus("j", slow, pacing, nullptr);
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->TimedOut());
  EXPECT_EQ(queries_, 1);

  // A final status at the last query wins over the timeout.
  pacing.timeout = seconds(10);
  // The wait starts its own measure from Now, so the time used by earlier waits does not count.
  // Running at 0 is followed by a full 10s sleep, then Succeeded.
  auto just = Wait({"Running", "Succeeded"}, pacing);
  ASSERT_TRUE(just);
  EXPECT_EQ(just->final_status, "Succeeded");
}

TEST(FinalStatusExitCodeTest, MapsTheFinalStatuses) {
  EXPECT_EQ(FinalStatusExitCode("Succeeded", 7), 0);
  EXPECT_EQ(FinalStatusExitCode("FAILED", 7), 1);
  EXPECT_EQ(FinalStatusExitCode("stopped", 7), 7);
}

TEST(ParseDurationTest, ReadsSecondsAndUnitsAndRefusesTheRest) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> seconds;
  };
  const Case cases[] = {
      {"90", 90},   {"0", 0},      {"45s", 45},   {"10m", 600}, {"2h", 7200},
      {"1h30m", 5400}, {"1m30s", 90}, {"", {}},  {"-5", {}},    {"1.5h", {}},
      {"5x", {}},   {"1h30", {}},  {"h", {}},     {"10 m", {}}, {"99999999999999999999", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = ParseDuration(c.text);
    if (c.seconds) {
      ASSERT_TRUE(d) << d.error().text;
      EXPECT_EQ(d->count(), *c.seconds);
    } else {
      EXPECT_FALSE(d);
    }
  }
}

// `oxt wait` over the fake client.
class WaitJobTest : public ::testing::Test {
 protected:
  void SetUp() override { base::SetClock(&clock_); }
  void TearDown() override { base::SetClock(nullptr); }
  Result<int> Run(std::deque<std::string> statuses, WaitJobConfiguration config) {
    script_ = std::move(statuses);
    fake_.On(sdk::OperationId::GetJob,
             [this](const sdk::RecordedCall&) -> Result<apicore::json::Object> {
               if (script_.empty()) return Fail("no status scripted");
               sdk::GetJobResponseBody body;
               body.SetStatus(script_.front());
               script_.pop_front();
               return sdk::ResultMapOf(sdk::GetJobResponse().SetBody(body));
             });
    // An empty job ID is filled in so that the validation cases fail on the setting under test,
    // not on the ID.
    if (config.JobId.empty()) config.JobId = "j";
    return WaitJob(edition_.Mgr(),
                   [this]() -> Result<std::unique_ptr<ClientWrapper>> { return fake_.Handle(); },
                   root_, config);
  }

  util::RootConfiguration root_;
  EditionAndOutput edition_;
  base::FakeClock clock_;
  sdk::FakeClient fake_;
  std::deque<std::string> script_;
};

TEST_F(WaitJobTest, ReturnsTheStatusOfTheEndOrOfTheTimeout) {
  WaitJobConfiguration config;
  config.ExitCodeOnStopped = 9;
  EXPECT_EQ(Run({"Running", "Stopped"}, config), 9);
  // Only one pause happened, between Running and Stopped, and it used the 10s default from
  // WaitJobConfiguration.
  EXPECT_EQ(clock_.slept(), seconds(10));  // the default interval
  EXPECT_NE(edition_.Output().find("Job [j] is in [Stopped] status"), std::string::npos);

  config.Timeout = "1m";
  config.Interval = "20s";
  EXPECT_EQ(Run(std::deque<std::string>(10, "Running"), config), kWaitTimedOutStatus);
  // At 0, 20, 40 and 60 seconds.
  EXPECT_EQ(fake_.Calls(sdk::OperationId::GetJob).size(), 2u + 4u);
}

// Every query builds its headers anew, so a key pair renewed during a long
// wait is the one the next query carries.
TEST_F(WaitJobTest, EachQueryCarriesTheCurrentKeys) {
  root_.AccessId = "AK1";
  std::deque<std::string> statuses = {"Running", "Running", "Succeeded"};
  fake_.On(sdk::OperationId::GetJob,
           [this, &statuses](const sdk::RecordedCall&) -> Result<apicore::json::Object> {
             sdk::GetJobResponseBody body;
             body.SetStatus(statuses.front());
             statuses.pop_front();
             // The pair changes after the first answer, so every later query must show AK2 because
             // the captured root is read again each time.
             root_.AccessId = "AK2";
             return sdk::ResultMapOf(sdk::GetJobResponse().SetBody(body));
           });
  auto client = fake_.Handle();
  auto query = JobStatusQuery(*client, edition_.Mgr(), root_, "j");
  WaitPacing pacing;
  pacing.clock = &clock_;
  ASSERT_TRUE(WaitForFinalStatus("j", query, pacing, nullptr));
  const auto calls = fake_.Calls(sdk::OperationId::GetJob);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].headers, (sdk::HeaderMap{{"x-test-edition", "AK1/oxt"}}));
  EXPECT_EQ(calls[2].headers, (sdk::HeaderMap{{"x-test-edition", "AK2/oxt"}}));
}

TEST_F(WaitJobTest, RefusesBadSettingsBeforeAnyCall) {
  auto with = [](auto edit) {
    WaitJobConfiguration c;
    edit(c);
    return c;
  };
  const WaitJobConfiguration bad[] = {
      with([](auto& c) { c.ExitCodeOnStopped = kWaitTimedOutStatus; }),
      with([](auto& c) { c.ExitCodeOnStopped = -1; }),
      with([](auto& c) { c.Interval = "0"; }),
      with([](auto& c) { c.Timeout = "soon"; }),
  };
  for (const auto& c : bad) {
    auto r = Run({"Succeeded"}, c);
    EXPECT_FALSE(r);
  }
  // Calls from every case are checked together: none of the four settings may reach the client.
  EXPECT_TRUE(fake_.Calls().empty());
}

}  // namespace
}  // namespace oxt::wrapper
