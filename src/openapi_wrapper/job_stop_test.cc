/*
 * Tests StopJob with a fake clock, standard input read from a string and a FakeClient. The
 * client's GetJob handler pops statuses from a script; the first entry answers the existence check
 * and the rest answer the polls. Tests cover the call sequence, each answer to the prompt, every
 * kind of final status, the shared failure budget and the failures that end the command before any
 * wait.
 */
#include "openapi_wrapper/job_stop.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "base/clock.h"
#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"

namespace oxt::wrapper {
namespace {

using sdk::OperationId;

// Marker entries for the status script, told apart from real statuses by exact comparison.
constexpr const char* kFails = "<fails>";     // the status query fails
constexpr const char* kNoStatus = "<none>";  // answered without a status

// Answers GetJob from a script of statuses (the first for the existence
// check) and StopJob with success; standard input from a string; a fake
// clock.
class StopJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock and input are global; TearDown resets both to null.
    base::SetClock(&clock_);
    util::SetInput(&in_);
    fake_.On(OperationId::GetJob, [this](const sdk::RecordedCall&) -> Result<apicore::json::Object> {
      // A poll beyond the end of the script fails, which shows up as an unexpected retry.
      if (statuses_.empty()) return Fail("no status scripted");
      const std::string s = statuses_.front();
      statuses_.pop_front();
      if (s == kFails) return Fail("busy");
      sdk::GetJobResponseBody body;
      body.SetJobId("j");
      // A kNoStatus answer leaves Status unset, which the wait counts as a failed query.
      if (s != kNoStatus) body.SetStatus(s);
      return sdk::ResultMapOf(sdk::GetJobResponse().SetBody(body));
    });
    fake_.Reply(OperationId::StopJob,
                sdk::StopJobResponse().SetBody(sdk::StopJobResponseBody().SetJobId("j")));
  }
  void TearDown() override {
    base::SetClock(nullptr);
    util::SetInput(nullptr);
  }
  ClientFactory Factory() {
    return [this]() -> Result<std::unique_ptr<ClientWrapper>> { return fake_.Handle(); };
  }
  // Builds the configuration from flags; the job ID defaults to the one the fake answers for.
  Result<void> Stop(bool force, bool quiet, std::string job_id = "j") {
    StopJobConfiguration config;
    config.JobId = std::move(job_id);
    config.CmdConfig.Force = force;
    config.CmdConfig.Quiet = quiet;
    return StopJob(edition_.Mgr(), Factory(), root_, config);
  }
  std::vector<OperationId> Operations() const {
    std::vector<OperationId> out;
    for (const auto& c : fake_.Calls()) out.push_back(c.id);
    return out;
  }

  util::RootConfiguration root_ = [] {
    util::RootConfiguration r;
    r.AccessId = "AK";
    return r;
  }();
  EditionAndOutput edition_;
  base::FakeClock clock_;
  std::istringstream in_;
  sdk::FakeClient fake_;
  std::deque<std::string> statuses_;
};

TEST_F(StopJobTest, ForcedAndQuietChecksStopsAndPrintsNothing) {
  statuses_ = {"Running"};
  ASSERT_TRUE(Stop(true, true));
  EXPECT_EQ(edition_.Output(), "");
  EXPECT_EQ(Operations(), (std::vector{OperationId::GetJob, OperationId::StopJob}));
  const auto calls = fake_.Calls();
  EXPECT_EQ(calls[0].path, std::vector<std::string>{"j"});
  EXPECT_EQ(calls[0].Request<sdk::GetJobRequest>(), sdk::GetJobRequest().SetNeedDetail(false));
  EXPECT_EQ(calls[1].path, std::vector<std::string>{"j"});
  EXPECT_EQ(calls[1].headers, (sdk::HeaderMap{{"x-test-edition", "AK/oxt"}}));
  // No sleep means no polling happened.
  EXPECT_EQ(clock_.sleeps(), 0);
}

TEST_F(StopJobTest, TheAnswerToThePromptDecides) {
  struct Case {
    std::string input;
    bool stopped;
  };
  // An empty line or the end of input takes the default, yes.
  const Case cases[] = {{"n\n", false}, {"NO\n", false}, {"\n", true}, {"", true},
                        {"yes\n", true}, {"maybe\nn\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    fake_.ClearCalls();
    // Clears the end-of-file state left by the previous case before the stream is reused.
    in_.clear();
    in_.str(c.input);
    statuses_ = {"Running"};
    std::ostringstream out;
    // Each case redirects output to its own stream, so only this case's prompt is compared.
    util::SetOutput(&out);
    ASSERT_TRUE(Stop(false, true));
    util::SetOutput(nullptr);
    EXPECT_EQ(fake_.Calls(OperationId::StopJob).size(), c.stopped ? 1u : 0u);
    // Nothing follows the prompt (and its re-ask) whatever the answer.
    std::string want = "Are you sure to stop the job [j] ? [Y/n]";
    if (c.input.starts_with("maybe")) want += "Please type yes or no and then press enter:\n";
    EXPECT_EQ(out.str(), want);
  }
}

TEST_F(StopJobTest, TheWaitEndsOnAnyFinalStatus) {
  struct Case {
    std::deque<std::string> after_stop;
    std::string last_line;
  };
  const Case cases[] = {
      {{"Stopping", "Running", "Stopped"}, "[OK] Job [j] was stopped successfully\n"},
      {{"STOPPED"}, "[OK] Job [j] was stopped successfully\n"},
      {{"Stopping", "failed"}, "[WARN] Job [j] ended in [failed] status instead of being stopped\n"},
      {{"Succeeded"}, "[WARN] Job [j] ended in [Succeeded] status instead of being stopped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_line);
    // A fresh clock per case makes slept() count only this case's pauses.
    base::FakeClock clock;
    base::SetClock(&clock);
    std::ostringstream out;
    util::SetOutput(&out);
    fake_.ClearCalls();
    statuses_ = c.after_stop;
    // The first "Running" answers the existence check, not a poll.
    statuses_.push_front("Running");
    ASSERT_TRUE(Stop(true, false));
    util::SetOutput(nullptr);
    EXPECT_TRUE(statuses_.empty());
    // A pause before every query; "terminating" for every status not final.
    EXPECT_EQ(clock.slept(), std::chrono::seconds(2) * c.after_stop.size());
    std::string want;
    // Every status but the last is not final, so each one prints one terminating line.
    for (std::size_t i = 1; i < c.after_stop.size(); ++i) want += "[OK] Job is terminating\n";
    EXPECT_EQ(out.str(), want + c.last_line);
    // Every query asks the same thing with the same headers.
    for (const auto& call : fake_.Calls(OperationId::GetJob)) {
      EXPECT_EQ(call.Request<sdk::GetJobRequest>(), sdk::GetJobRequest().SetNeedDetail(false));
      EXPECT_EQ(call.headers, (sdk::HeaderMap{{"x-test-edition", "AK/oxt"}}));
    }
  }
  // The loop's clock has already been destroyed, so the fixture clock is reinstalled to avoid
  // leaving a dangling one.
  base::SetClock(&clock_);
}

TEST_F(StopJobTest, TheWaitToleratesThreeFailedQueriesInAll) {
  // Two failed queries plus one answer with no status make three failures in total, which is still
  // within the budget.
  statuses_ = {"Running", kFails, "Stopping", kNoStatus, kFails, "Stopped"};
  ASSERT_TRUE(Stop(true, false));
  const std::string out = edition_.Output();
  EXPECT_NE(out.find("[WARN] Failed to get job [j]'s status, error: busy, will retry.\n"),
            std::string::npos);
  EXPECT_NE(out.find("[WARN] Failed to get job [j]'s status, error: the answer carries no "
                     "job status, will retry.\n"),
            std::string::npos);
  EXPECT_TRUE(out.ends_with("[OK] Job [j] was stopped successfully\n")) << out;

  // Four failed queries: the fourth exceeds the budget, and the final "Stopped" is never read.
  statuses_ = {"Running", kFails, kFails, "Stopping", kFails, kFails, "Stopped"};
  const auto fourth = Stop(true, false);
  ASSERT_FALSE(fourth);
  EXPECT_EQ(fourth.error().text, "Failed to get job [j]'s status after 3 retries, will exit.");
  EXPECT_EQ(statuses_.size(), 1u);  // the last answer was never asked for
}

TEST_F(StopJobTest, FailuresBeforeTheWaitEndTheCommand) {
  // The job cannot be found: nothing is asked or stopped.
  fake_.FailWith(OperationId::GetJob, oxt::Error("job not found"));
  auto r = Stop(false, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "job not found");
  EXPECT_EQ(Operations(), std::vector{OperationId::GetJob});
  EXPECT_EQ(edition_.Output(), "");

  // The stop request is refused: no wait.
  fake_.ClearCalls();
  statuses_ = {"Running"};
  // Reinstalls the scripted handlers that FailWith replaced; statuses_ is set first because SetUp
  // leaves it alone.
  SetUp();
  fake_.FailWith(OperationId::StopJob, oxt::Error("not allowed"));
  r = Stop(true, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "not allowed");
  // The refused stop request ends the command before any pause.
  EXPECT_EQ(clock_.sleeps(), 0);

  // An empty ID never reaches the service.
  fake_.ClearCalls();
  // Forced and quiet, so only the ID check could stop a request from being sent.
  r = Stop(true, true, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "job id can not be empty");
  EXPECT_TRUE(fake_.Calls().empty());
}

}  // namespace
}  // namespace oxt::wrapper
