/*
 * End-to-end tests for stopping a single job and for deleting jobs one at a time or in sweeps, run
 * against an emulator seeded from JSON. Seed builds three stand-alone jobs plus a workspace of 152
 * jobs whose creation times fall as the index rises. SeedText and EmulatorArgs are static members
 * read by the SeededEmulatorTest base, which is a template over this class. Stop runs the standard
 * binary with a string on standard input, and All runs the all-commands edition. Both write the
 * same sleep log, so tests can count pauses. Status reads a job's status back through oxt and
 * returns <gone> when the output has no Status field.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "emulator_fixture.h"
#include "run_oxt.h"

// `oxt stop job` and the hidden `delete job` and `delete jobs` (through the
// all-enabled edition) against the emulator. oxt runs with its sleeps
// short-circuited and logged (the preloaded fast-sleep library), and the
// emulator moves a job one status further per status query, so every wait
// is followed without waiting.
namespace oxt::e2e {
namespace {

// 150 finished jobs make one full page of 100 plus 50 more, which the sweep test deletes over two
// runs.
constexpr int kSweepJobs = 150;

// Jobs to stop, and a workspace with 150 finished jobs and two running
// ones, the running ones oldest so that the first page of 100 holds
// finished jobs only.
std::string Seed() {
  nlohmann::json jobs = {
      {{"JobId", "oxj-run"}, {"Status", "Running"}, {"GmtCreateTime", "2026-01-01T00:00:00Z"}},
      {{"JobId", "oxj-flaky"},
       {"Status", "Running"},
       {"StopStatus", "Failed"},
       {"GmtCreateTime", "2026-01-01T00:00:00Z"}},
      {{"JobId", "oxj-done"}, {"Status", "Succeeded"}, {"GmtCreateTime", "2026-01-01T00:00:00Z"}},
  };
  // Statuses cycle by i % 3, so oxj-sw-002 is "stopped" and oxj-sw-003 is "Succeeded", as the
  // failed-deletion test expects.
  const char* finished[] = {"Succeeded", "FAILED", "stopped"};
  char created[32];
  for (int i = 0; i < kSweepJobs + 2; ++i) {
    // Newest first: job 0 is the newest.
    std::snprintf(created, sizeof created, "2025-06-01T%02d:%02d:00Z", 23 - i / 60, 59 - i % 60);
    char id[32];
    // The three-digit padding keeps IDs the same width, so oxj-sw-000 is the newest and oxj-sw-151
    // the oldest.
    std::snprintf(id, sizeof id, "oxj-sw-%03d", i);
    jobs.push_back({{"JobId", id},
                    {"WorkspaceId", "ws-sweep"},
                    {"Status", i < kSweepJobs ? finished[i % 3] : "Running"},
                    {"GmtCreateTime", created}});
  }
  return nlohmann::json{{"Jobs", jobs}}.dump();
}

class StopDeleteE2eTest : public SeededEmulatorTest<StopDeleteE2eTest> {
 public:
  static std::string SeedText() { return Seed(); }
  static std::vector<std::string> EmulatorArgs() { return {"--advance-on-poll"}; }

 protected:
  // oxt with fast sleeps, each logged to sleeps_path_.
  std::map<std::string, std::string> FastSleep() const {
    return FastSleepEnv(sleeps_path_);
  }
  // The job ID and options follow "stop job", and the emulator flags come last.
  Outcome Stop(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> all = {"stop", "job"};
    all.insert(all.end(), args.begin(), args.end());
    const auto flags = emulator_->Flags();
    all.insert(all.end(), flags.begin(), flags.end());
    auto env = Emulator::KeyEnv();
    // merge keeps the KeyEnv value for any key present in both maps.
    env.merge(FastSleep());
    return RunOxtWithInput(input, all, home_.path(), env);
  }
  Outcome All(const std::vector<std::string>& args) {
    // Runs the all-commands edition through the emulator helper, with this fixture's home and
    // sleep log.
    return emulator_->OxtAll(args, home_.path(), FastSleep());
  }
  std::string Sleeps() const { return ReadFile(sleeps_path_); }
  static std::string Status(const std::string& job_id) {
    const Outcome o = emulator_->Oxt({"get", "job", job_id}, "/nonexistent");
    const auto at = o.out.find("\"Status\": \"");
    // 11 is the length of the prefix "Status": " (with its quotes); the value runs from there to
    // the next quote.
    return at == std::string::npos ? "<gone>" : o.out.substr(at + 11, o.out.find('"', at + 11) - at - 11);
  }

  TempDir home_;
  TempDir files_;
  // files_ is declared before this member, so it is constructed first and its path exists when
  // this initializer runs.
  std::string sleeps_path_ = files_.path() + "/sleeps";
};

TEST_F(StopDeleteE2eTest, ForcedQuietStopAsksAndPrintsNothing) {
  const Outcome o = Stop({"oxj-run", "-f", "-q"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "");
  // -f and -q skip the prompt, look the job up without detail, send the stop and do not wait, so
  // the sleep log stays empty.
  EXPECT_EQ(nlohmann::json::parse(emulator_->LastRequest("GetJob"))["Query"],
            (nlohmann::json{{"NeedDetail", "false"}}));
  EXPECT_TRUE(Received("StopJob"));
  EXPECT_EQ(Sleeps(), "");
  EXPECT_EQ(Status("oxj-run"), "Stopped");
}

TEST_F(StopDeleteE2eTest, NoOnStandardInputStopsNothing) {
  const Outcome o = Stop({"oxj-run"}, "n\n");
  EXPECT_EQ(o.status, 0);
  // The prompt is printed without a newline; "n" ends the run before any StopJob is sent.
  EXPECT_EQ(o.out, "Are you sure to stop the job [oxj-run] ? [Y/n]");
  EXPECT_FALSE(Received("StopJob"));
}

TEST_F(StopDeleteE2eTest, StopIsFollowedToTheFinalStatus) {
  struct Case {
    std::string job, input, out;
  };
  const Case cases[] = {
      // An empty answer takes the default, yes.
      {"oxj-run", "\n",
       "Are you sure to stop the job [oxj-run] ? [Y/n][OK] Job [oxj-run] was stopped successfully\n"},
      {"oxj-flaky", "y\n",
       "Are you sure to stop the job [oxj-flaky] ? [Y/n][WARN] Job [oxj-flaky] ended in [Failed] "
       "status instead of being stopped\n"},
      // Already finished: the first status query ends the wait.
      {"oxj-done", "yes\n",
       "Are you sure to stop the job [oxj-done] ? [Y/n][WARN] Job [oxj-done] ended in "
       "[Succeeded] status instead of being stopped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    // The log is removed before each case so that it holds only this run's pauses.
    std::remove(sleeps_path_.c_str());
    const Outcome o = Stop({c.job}, c.input);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, c.out);
    // One 2-second pause before the one status query.
    EXPECT_EQ(Sleeps(), "2000\n");
  }
}

TEST_F(StopDeleteE2eTest, StopFailuresEndWith255) {
  Outcome o = Stop({"oxj-missing", "-f"});
  EXPECT_EQ(o.status, 255);
  EXPECT_TRUE(o.out.starts_with("[FAILED] code: 404, job oxj-missing not found")) << o.out;
  EXPECT_FALSE(Received("StopJob"));

  // Resetting clears the recorded requests, so the GetJob check below sees only the next run.
  ASSERT_EQ(emulator_->Control("POST", "reset").status, 200);
  o = Stop({"", "-f"});
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.out, "[FAILED] job id can not be empty\n");
  // An empty ID fails before any request is sent.
  EXPECT_FALSE(Received("GetJob"));

  // Status queries failing past the budget end the wait.
  ASSERT_TRUE(emulator_->AddFault(
      R"({"Action": "GetJob", "Skip": 1, "Count": 4, "Status": 503, "Code": "Busy", "Message": "later"})"));
  // The fault lets the first GetJob (the lookup before the stop) through and fails the next four:
  // the first status query and three retries, each after a 2000 ms pause, giving four logged
  // pauses.
  o = Stop({"oxj-run", "-f"});
  EXPECT_EQ(o.status, 255);
  EXPECT_TRUE(o.out.ends_with(
      "[FAILED] Failed to get job [oxj-run]'s status after 3 retries, will exit.\n"))
      << o.out;
  EXPECT_EQ(Sleeps(), "2000\n2000\n2000\n2000\n");
}

TEST_F(StopDeleteE2eTest, DeleteJob) {
  Outcome o = All({"delete", "job", "--job_id", "oxj-done"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "[OK] Delete Job oxj-done succcess\n");
  EXPECT_EQ(Status("oxj-done"), "<gone>");

  o = All({"delete", "job", "--job_id", "oxj-run"});
  // The service refuses to delete a running job with a 400.
  EXPECT_EQ(o.status, 255);
  EXPECT_TRUE(o.out.starts_with("[FAILED] code: 400, job oxj-run must be finished")) << o.out;

  ASSERT_EQ(emulator_->Control("POST", "reset").status, 200);
  // Without --job_id the command fails before any request.
  o = All({"delete", "job"});
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.out, "[FAILED] job_id can not be empty\n");
  EXPECT_FALSE(Received("DeleteJob"));
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping occurrences are counted too.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(StopDeleteE2eTest, SweepDeletesOnePageOfFinishedJobsPerRun) {
  Outcome o = All({"delete", "jobs", "--workspace_id", "ws-sweep"});
  EXPECT_EQ(o.status, 0) << o.out;
  // One run deletes one page of 100, all of them finished, because the two running jobs are the
  // oldest and fall outside the first page.
  EXPECT_EQ(Count(o.out, "[OK] Delete job oxj-sw-"), 100);
  // Deletion goes newest first, starting at oxj-sw-000.
  EXPECT_TRUE(o.out.starts_with("[OK] Delete job oxj-sw-000 success\n[OK] Delete job oxj-sw-001 success\n"))
      << o.out.substr(0, 200);
  const auto query = nlohmann::json::parse(emulator_->LastRequest("ListJobs"))["Query"];
  EXPECT_EQ(query["WorkspaceId"], "ws-sweep");
  // The query values are recorded as strings, so "100" is compared as text.
  EXPECT_EQ(query["PageSize"], "100");
  EXPECT_EQ(query["ShowOwn"], "false");
  EXPECT_TRUE(query.contains("StartTime") && query.contains("EndTime"));

  o = All({"delete", "jobs", "--workspace_id", "ws-sweep"});
  EXPECT_EQ(o.status, 0) << o.out;
  // The second run deletes the remaining 50 finished jobs, then reports the two running ones and
  // keeps them.
  EXPECT_EQ(Count(o.out, "[OK] Delete job oxj-sw-"), kSweepJobs - 100);
  EXPECT_TRUE(o.out.ends_with(
      "[OK] The job oxj-sw-150 need to be stopped first and its current status is Running\n"
      "[OK] The job oxj-sw-151 need to be stopped first and its current status is Running\n"))
      << o.out;

  o = All({"delete", "jobs", "--workspace_id", "ws-sweep"});
  // Only the running pair remains, so a third run deletes nothing.
  EXPECT_EQ(Count(o.out, "Delete job"), 0);
  EXPECT_EQ(Status("oxj-done"), "Succeeded");  // other workspaces untouched
}

TEST_F(StopDeleteE2eTest, SweepEndsAtAFailedDeletionAndKeepsEarlierOnes) {
  // The fault lets two deletions through and fails the third, which is oxj-sw-002.
  ASSERT_TRUE(emulator_->AddFault(
      R"({"Action": "DeleteJob", "Skip": 2, "Status": 500, "Message": "disk busy"})"));
  const Outcome o = All({"delete", "jobs", "--workspace_id", "ws-sweep"});
  // The failed deletion ends the sweep with 255, after the two successes were printed.
  EXPECT_EQ(o.status, 255);
  EXPECT_TRUE(o.out.starts_with("[OK] Delete job oxj-sw-000 success\n"
                                "[OK] Delete job oxj-sw-001 success\n"
                                "[FAILED] code: 500, disk busy request id: "))
      << o.out;
  // Deletions made before the failure stay done.
  EXPECT_EQ(Status("oxj-sw-001"), "<gone>");
  EXPECT_EQ(Status("oxj-sw-002"), "stopped");  // the failed one
  EXPECT_EQ(Status("oxj-sw-003"), "Succeeded");  // never reached
}

}  // namespace
}  // namespace oxt::e2e
