/*
 * Drives the event and log commands through one emulator that the whole suite shares. The emulator
 * is seeded from Seed(), and the base class resets it before each test. Each test runs the CLI
 * with a fresh home directory and compares its exact output. It then reads the emulator's record
 * of the last request of an action to check the query parameters the CLI sent. Tests that run
 * several commands reset again, or check Received, so that records left by earlier runs do not
 * count.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "emulator_fixture.h"
#include "run_oxt.h"

// `oxt get job ID --events/--events_only`, `oxt get pod` and `oxt logs`
// against the emulator: headings, lines as stored, the warnings for empty
// answers, and what each request carried.
namespace oxt::e2e {
namespace {

// This is large enough that the default line limit of 2000 returns every line, while -n 3 returns
// only the last three, steps 498 to 500.
constexpr int kLogLines = 500;

// One running job: two job events, a pod with events and many log lines,
// and a second pod with neither; one job with no events at all.
std::string Seed() {
  // The lines are numbered in order from 1, so the tail of the log is easy to recognise in the
  // output.
  nlohmann::json logs = nlohmann::json::array();
  for (int i = 1; i <= kLogLines; ++i) logs.push_back("step " + std::to_string(i));
  // The job events include an empty entry, which the output keeps as a blank line. The pod
  // oxj-ev-worker-1 and the job oxj-silent have no events or logs; they feed the warning cases.
  nlohmann::json seed = {
      {"Jobs",
       {{{"JobId", "oxj-ev"},
         {"DisplayName", "events"},
         {"Status", "Running"},
         {"GmtCreateTime", "2026-01-02T03:04:05Z"},
         {"Pods",
          {{{"PodId", "oxj-ev-worker-0"}, {"PodUid", "u-0"}},
           {{"PodId", "oxj-ev-worker-1"}, {"PodUid", "u-1"}}}},
         {"Events", {"2026-01-02T03:04:05Z Normal Creating job created", "",
                     "2026-01-02T03:05:00Z Normal Running job running"}},
         {"PodEvents", {{"oxj-ev-worker-0", {"pe 1", "pe 2", "pe 3"}}}},
         {"PodLogs", {{"oxj-ev-worker-0", logs}}}},
        {{"JobId", "oxj-silent"}, {"Status", "Queuing"}}}}};
  return seed.dump();
}

// The base template calls SeedText and EmulatorArgs once, in SetUpTestSuite, to start the shared
// emulator.
class EventsE2eTest : public SeededEmulatorTest<EventsE2eTest> {
 public:
  static std::string SeedText() { return Seed(); }
  static std::vector<std::string> EmulatorArgs() { return {}; }

 protected:
  // home_ is fresh for each test, so no saved configuration is read; the credentials come from the
  // environment that Oxt adds.
  Outcome Run(const std::vector<std::string>& args) { return emulator_->Oxt(args, home_.path()); }
  // Query holds every parameter as a string, for example MaxEventsNum as "2000", so the
  // expectations use string values.
  static nlohmann::json Query(const std::string& action) {
    return nlohmann::json::parse(emulator_->LastRequest(action))["Query"];
  }

  TempDir home_;
};

constexpr const char* kJobEvents =
    "[OK] Job Events for [oxj-ev]\n"
    "2026-01-02T03:04:05Z Normal Creating job created\n"
    "\n"
    "2026-01-02T03:05:00Z Normal Running job running\n";

TEST_F(EventsE2eTest, JobEventsFollowTheRecordOrReplaceIt) {
  const Outcome with_record = Run({"get", "job", "oxj-ev", "--events"});
  EXPECT_EQ(with_record.status, 0) << with_record.out;
  // The record is printed first, as indented JSON; the events heading and the event lines follow
  // its closing brace.
  ASSERT_TRUE(with_record.out.starts_with("{\n   \"DisplayName\": \"events\",")) << with_record.out;
  EXPECT_TRUE(with_record.out.ends_with("}\n" + std::string(kJobEvents))) << with_record.out;
  // get job's own time flags bound the events; the count has its default.
  EXPECT_EQ(Query("GetJobEvents"), (nlohmann::json{{"MaxEventsNum", "2000"}}));

  // The reset clears the recorded requests, so Received sees only the next run: with events_only
  // the record must not be fetched.
  ASSERT_EQ(emulator_->Control("POST", "reset").status, 200);
  const Outcome only = Run({"get", "job", "oxj-ev", "--events_only", "--max_events_num", "5",
                            "--start_time", "2026-01-01T00:00:00Z"});
  EXPECT_EQ(only.status, 0) << only.out;
  EXPECT_EQ(only.out, kJobEvents);
  EXPECT_FALSE(Received("GetJob"));
  EXPECT_EQ(Query("GetJobEvents"),
            (nlohmann::json{{"MaxEventsNum", "5"}, {"StartTime", "2026-01-01T00:00:00Z"}}));
}

TEST_F(EventsE2eTest, PodEventsAndLogsWithALimit) {
  const Outcome events = Run({"get", "pod", "oxj-ev", "oxj-ev-worker-0", "-n", "2",
                              "--start_time", "2026-01-01T00:00:00Z"});
  EXPECT_EQ(events.status, 0) << events.out;
  // -n 2 keeps the first two of the three pod events, and --start_time is forwarded as StartTime.
  EXPECT_EQ(events.out, "[OK] Pod Events for [oxj-ev-worker-0]\npe 1\npe 2\n");
  EXPECT_EQ(Query("GetPodEvents"),
            (nlohmann::json{{"MaxEventsNum", "2"}, {"StartTime", "2026-01-01T00:00:00Z"}}));

  const Outcome logs = Run({"logs", "oxj-ev", "oxj-ev-worker-0", "-n", "3"});
  EXPECT_EQ(logs.status, 0) << logs.out;
  // For logs, -n keeps the last three lines (498 to 500) and is sent as MaxLines; DownloadToFile
  // goes out as false unless the switch is given.
  EXPECT_EQ(logs.out,
            "[OK] Pod logs for [oxj-ev]-[oxj-ev-worker-0]\nstep 498\nstep 499\nstep 500\n");
  EXPECT_EQ(Query("GetPodLogs"),
            (nlohmann::json{{"MaxLines", "3"}, {"DownloadToFile", "false"}}));

  // The default limit, and the hidden switch.
  const Outcome all = Run({"logs", "oxj-ev", "oxj-ev-worker-0", "--download_to_file"});
  EXPECT_EQ(all.status, 0);
  // The 500 log lines plus the heading line give 501 newlines.
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), kLogLines + 1);
  EXPECT_EQ(Query("GetPodLogs"),
            (nlohmann::json{{"MaxLines", "2000"}, {"DownloadToFile", "true"}}));
}

TEST_F(EventsE2eTest, EmptyAnswersWarnWithWhatWasAsked) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"get", "job", "oxj-silent", "--events_only"},
       "[WARN] No events found for the job [oxj-silent]\n"},
      {{"get", "pod", "oxj-ev", "oxj-ev-worker-1"},
       "[WARN] No events found for the pod [oxj-ev-worker-1]\n"},
      {{"logs", "oxj-ev", "oxj-ev-worker-1"},
       "[WARN] No logs found for the pod [oxj-ev]-[oxj-ev-worker-1]\n"},
  };
  // Empty answers are not failures: each case exits with status 0 and one warning naming what was
  // asked, which is the job and pod ids in the case of logs.
  for (const Case& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 0) << c.out;
    EXPECT_EQ(o.out, c.out);
  }
}

TEST_F(EventsE2eTest, FailuresEndWith255) {
  struct Case {
    std::vector<std::string> args;
    std::string out_prefix;
    std::string not_sent;  // an operation that must not have been called
  };
  // A 404 from the service prints its code and message, while an empty id fails in the CLI itself.
  // not_sent then names the call that must not have been made; ListJobs is included so that get
  // job with an empty id does not fall back to a listing.
  const Case cases[] = {
      {{"logs", "oxj-ev", "nope"}, "[FAILED] code: 404, pod nope not found request id: ", ""},
      {{"get", "job", "oxj-nope", "--events"}, "[FAILED] code: 404, job oxj-nope not found", ""},
      {{"logs", "", "oxj-ev-worker-0"}, "[FAILED] job id can not be empty\n", "GetPodLogs"},
      {{"get", "pod", "oxj-ev", ""}, "[FAILED] pod id can not be empty\n", "GetPodEvents"},
      {{"get", "job", "", "--events_only"}, "[FAILED] job id can not be empty\n",
       "GetJobEvents"},
      {{"get", "job", ""}, "[FAILED] job id can not be empty\n", "ListJobs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out_prefix);
    // Each case starts from the seed with no recorded requests, so Received reflects only this
    // run.
    ASSERT_EQ(emulator_->Control("POST", "reset").status, 200);
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 255);
    EXPECT_TRUE(o.out.starts_with(c.out_prefix)) << o.out;
    if (!c.not_sent.empty()) {
      EXPECT_FALSE(Received(c.not_sent));
    }
  }
}

}  // namespace
}  // namespace oxt::e2e
