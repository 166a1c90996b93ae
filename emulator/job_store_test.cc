/*
 * Tests JobStore through its public calls alone, with a fake clock standing in for time. They
 * cover the lifecycle driven by the clock, the lifecycle driven by polls, stopping and deleting,
 * loading and rejecting seeds, and listing with filters, sorting and paging. Each test builds a
 * fresh store through Store(), which passes a 1000 ms step and the fixture's clock. In time mode a
 * test advances the clock between Get calls. In poll mode it calls Get with poll set to true. Jobs
 * come either from Create with kBody or from LoadSeed with kSeed.
 */
#include "job_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oxt::emulator {
namespace {

using std::chrono::milliseconds;

// A parse failure is recorded against the offending text, but a default Value is still returned so
// that the test keeps running.
json::Value MustParse(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : json::Value();
}

// Strings compare without their quotes and other values compare as written JSON, so Envs reads
// {"A":"b"} and Duration reads 3. "<absent>" lets a test assert that a key was left out of a
// record.
std::string Text(const json::Object& o, std::string_view key) {
  const json::Value* v = o.Find(key);
  if (v == nullptr) return "<absent>";
  return v->IsString() ? v->AsString() : json::Write(*v);
}

// The Master count is the string "1", yet the test expects three pods in all, so counts written as
// strings are honoured. "Unknown" is expected to be dropped from the record.
constexpr char kBody[] = R"({
  "DisplayName": "train", "JobType": "PyTorchJob", "WorkspaceId": "ws-1",
  "JobSpecs": [{"Type": "Worker", "PodCount": 2}, {"Type": "Master", "PodCount": "1"}],
  "Envs": {"A": "b"}, "UserCommand": "python train.py", "Unknown": 1
})";

class JobStoreTest : public ::testing::Test {
 protected:
  // Positional aggregate initialisation fills step, advance_on_poll and clock in that order. The
  // runner stays null, so created jobs move through their statuses by themselves.
  JobStore Store(bool advance_on_poll) {
    return JobStore(StoreSettings{milliseconds(1000), advance_on_poll, &clock_});
  }
  base::FakeClock clock_{std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 56)};
};

TEST_F(JobStoreTest, NewJobMovesThroughItsStatusesOnTheClock) {
  JobStore store = Store(false);
  const std::string id = store.Create(MustParse(kBody).AsObject(), "AK1", "Succeeded");
  // The ID is the "oxj" prefix followed by 14 characters, each a digit or a lowercase letter.
  EXPECT_EQ(id.size(), 17u);
  EXPECT_EQ(id.substr(0, 3), "oxj");
  for (char c : id.substr(3)) EXPECT_TRUE(std::isdigit(c) || std::islower(c)) << id;

  json::Object job = *store.Get(id, true);
  EXPECT_EQ(Text(job, "Status"), "Creating");
  EXPECT_EQ(Text(job, "DisplayName"), "train");
  EXPECT_EQ(Text(job, "UserId"), "AK1");
  EXPECT_EQ(Text(job, "Envs"), R"({"A":"b"})");
  EXPECT_EQ(Text(job, "Unknown"), "<absent>");
  ASSERT_TRUE(job.Find("Pods")->IsArray());
  std::vector<std::string> pod_ids;
  for (const json::Value& p : job.Find("Pods")->AsArray()) pod_ids.push_back(Text(p.AsObject(), "PodId"));
  EXPECT_EQ(pod_ids, (std::vector<std::string>{id + "-worker-0", id + "-worker-1", id + "-master-0"}));

  struct Step {
    int after_ms;
    const char* status;
  };
  // The after_ms values are increments, so the checks fall at 999, 1000, 2000, 3000 and 8000 ms.
  // With a 1000 ms step, Queuing appears exactly at 1000 and not at 999, so the boundary itself
  // counts. Succeeded holds once it is reached.
  const Step kSteps[] = {{999, "Creating"}, {1, "Queuing"}, {1000, "Running"}, {1000, "Succeeded"},
                         {5000, "Succeeded"}};
  for (const Step& s : kSteps) {
    clock_.Advance(milliseconds(s.after_ms));
    EXPECT_EQ(Text(*store.Get(id, true), "Status"), s.status);
  }
  job = *store.Get(id, true);
  // A Duration of 3 matches the 3000 ms between creation and Succeeded. The four events match the
  // four statuses the job passed through.
  EXPECT_EQ(Text(job, "Duration"), "3");
  EXPECT_NE(Text(job, "GmtSuccessedTime"), "<absent>");
  EXPECT_EQ(Text(job.Find("Pods")->AsArray()[0].AsObject(), "Status"), "Succeeded");
  EXPECT_EQ(store.Events(id)->size(), 4u);
}

TEST_F(JobStoreTest, AdvancingOnPollsIgnoresTimeAndEndsWhereTold) {
  JobStore store = Store(true);
  const std::string id = store.Create(MustParse(kBody).AsObject(), "AK1", "Failed");
  // Sixty seconds of clock time must not move a job while advancing on polls, and a Get with poll
  // set to false is not counted.
  clock_.Advance(milliseconds(60000));
  EXPECT_EQ(Text(*store.Get(id, false), "Status"), "Creating");  // not a poll
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) seen.push_back(Text(*store.Get(id, true), "Status"));
  // Three polls reach the requested final status, and later polls leave it unchanged.
  EXPECT_EQ(seen, (std::vector<std::string>{"Queuing", "Running", "Failed", "Failed", "Failed"}));
  EXPECT_EQ(Text(*store.Get(id, false), "ReasonCode"), "JobFailed");
}

TEST_F(JobStoreTest, StopGoesThroughStoppingAndKeepsFinishedJobs) {
  JobStore store = Store(true);
  const std::string running = store.Create(MustParse(kBody).AsObject(), "AK1", "Succeeded");
  // Two polls take the job from Creating to Running, so the stop that follows interrupts a running
  // job.
  store.Get(running, true);
  store.Get(running, true);
  ASSERT_TRUE(store.Stop(running));
  EXPECT_EQ(Text(*store.Get(running, false), "Status"), "Stopping");
  // Delete refuses a job that is still stopping. After the next poll reaches Stopped, Delete
  // succeeds once and then reports kNotFound.
  EXPECT_EQ(store.Delete(running), DeleteOutcome::kNotFinished);
  EXPECT_EQ(Text(*store.Get(running, true), "Status"), "Stopped");
  EXPECT_EQ(store.Delete(running), DeleteOutcome::kDeleted);
  EXPECT_EQ(store.Delete(running), DeleteOutcome::kNotFound);
  EXPECT_FALSE(store.Stop(running));

  const std::string done = store.Create(MustParse(kBody).AsObject(), "AK1", "Succeeded");
  // Three polls finish this job as Succeeded, so Stop must leave that status in place rather than
  // move it to Stopped.
  for (int i = 0; i < 3; ++i) store.Get(done, true);
  ASSERT_TRUE(store.Stop(done));
  EXPECT_EQ(Text(*store.Get(done, true), "Status"), "Succeeded");
}

TEST_F(JobStoreTest, SeededStopStatusIsWhereAStopEnds) {
  JobStore store = Store(true);
  ASSERT_TRUE(store
                  .LoadSeed(MustParse(R"({"Jobs": [
                    {"JobId": "f", "Status": "Running", "StopStatus": "failed"},
                    {"JobId": "s", "Status": "Running"}]})"))
                  .has_value());
  for (const char* id : {"f", "s"}) ASSERT_TRUE(store.Stop(id));
  // The seed's lowercase "failed" is accepted and respelt as Failed. StopStatus itself never
  // appears in the record, and a job without it stops as Stopped.
  EXPECT_EQ(Text(*store.Get("f", false), "StopStatus"), "<absent>");
  EXPECT_EQ(Text(*store.Get("f", true), "Status"), "Failed");
  EXPECT_EQ(Text(*store.Get("s", true), "Status"), "Stopped");
  auto bad = store.LoadSeed(MustParse(R"({"Jobs": [{"JobId": "a", "StopStatus": "Gone"}]})"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text, "Jobs[0].StopStatus must be Succeeded, Failed or Stopped");
}

// The creation times run j1, j3, j2, so a newest-first listing gives j2, j3, j1. Only j1 has pods,
// events and logs, and only j3 has a Priority.
constexpr char kSeed[] = R"({"Jobs": [
  {"JobId": "j1", "DisplayName": "alpha train", "JobType": "TFJob", "Status": "Running",
   "WorkspaceId": "w1", "UserId": "AK1", "GmtCreateTime": "2024-01-01T00:00:01Z",
   "Settings": {"Tags": {"team": "a"}},
   "Pods": [{"PodId": "j1-worker-0", "PodUid": "u1", "Status": "Running"}],
   "Events": ["e1", "e2"], "PodEvents": {"j1-worker-0": ["pe1"]},
   "PodLogs": {"j1-worker-0": ["l1", "l2"]}},
  {"JobId": "j2", "DisplayName": "beta", "JobType": "PyTorchJob", "Status": "Succeeded",
   "WorkspaceId": "w1", "UserId": "AK2", "GmtCreateTime": "2024-01-01T00:00:03Z",
   "Settings": {"Tags": {"team": "b"}}},
  {"JobId": "j3", "DisplayName": "Alpha eval", "JobType": "PyTorchJob", "Status": "Failed",
   "WorkspaceId": "w2", "UserId": "AK1", "GmtCreateTime": "2024-01-01T00:00:02Z",
   "Priority": 9, "FinalStatus": "Failed"}
]})";

std::vector<std::string> Ids(const JobPage& page) {
  std::vector<std::string> ids;
  for (const json::Value& j : page.jobs) ids.push_back(Text(j.AsObject(), "JobId"));
  return ids;
}

TEST_F(JobStoreTest, SeedProvidesJobsPodsEventsAndLogs) {
  JobStore store = Store(false);
  ASSERT_TRUE(store.LoadSeed(MustParse(kSeed)).has_value());
  EXPECT_EQ(store.size(), 3u);
  // Seeded jobs keep their status; the emulator-only keys stay out of the record.
  clock_.Advance(milliseconds(100000));
  json::Object j1 = *store.Get("j1", true);
  EXPECT_EQ(Text(j1, "Status"), "Running");
  EXPECT_EQ(Text(j1, "Events"), "<absent>");
  EXPECT_EQ(Text(j1, "PodLogs"), "<absent>");
  EXPECT_EQ(*store.Events("j1"), (std::vector<std::string>{"e1", "e2"}));
  EXPECT_EQ(*store.PodEvents("j1", "j1-worker-0"), (std::vector<std::string>{"pe1"}));
  EXPECT_EQ(*store.PodLogs("j1", "j1-worker-0"), (std::vector<std::string>{"l1", "l2"}));
  EXPECT_EQ(*store.PodUid("j1", "j1-worker-0"), "u1");
  EXPECT_FALSE(store.PodLogs("j1", "nope").has_value());
  EXPECT_FALSE(store.Get("j9", false).has_value());
}

TEST_F(JobStoreTest, MalformedSeedsAreRejectedWithTheirPlace) {
  struct Case {
    const char* seed;
    const char* error;
  };
  const Case kCases[] = {
      {R"([])", "the seed must be a JSON object"},
      {R"({"Jobs": {}})", "\"Jobs\" must be a list of jobs"},
      {R"({"Jobs": [1]})", "Jobs[0] must be an object"},
      {R"({"Jobs": [{"DisplayName": "x"}]})", "Jobs[0].JobId must be a non-empty string"},
      {R"({"Jobs": [{"JobId": "a"}, {"JobId": "a"}]})", "Jobs[1]: JobId \"a\" appears twice"},
      {R"({"Jobs": [{"JobId": "a", "Events": "e"}]})", "Jobs[0].Events must be a list of strings"},
      {R"({"Jobs": [{"JobId": "a", "PodLogs": {"p": [1]}}]})",
       "Jobs[0].PodLogs.p must be a list of strings"},
      {R"({"Jobs": [{"JobId": "a", "FinalStatus": "Running"}]})",
       "Jobs[0].FinalStatus must be Succeeded, Failed or Stopped"},
  };
  for (const Case& c : kCases) {
    JobStore store = Store(false);
    // Each case first loads one job, so the size check afterwards shows that a rejected seed
    // leaves the earlier jobs in place.
    ASSERT_TRUE(store.LoadSeed(MustParse(R"({"Jobs": [{"JobId": "keep"}]})")).has_value());
    auto st = store.LoadSeed(MustParse(c.seed));
    ASSERT_FALSE(st.has_value()) << c.seed;
    EXPECT_EQ(st.error().text, c.error);
    EXPECT_EQ(store.size(), 1u) << "a failed load leaves the jobs as they were";
  }
}

TEST_F(JobStoreTest, ListFiltersSortsAndPages) {
  JobStore store = Store(false);
  ASSERT_TRUE(store.LoadSeed(MustParse(kSeed)).has_value());
  struct Case {
    const char* name;
    ListFilter filter;
    std::vector<std::string> ids;
    std::int64_t total;
  };
  // Paging happens after filtering, and total_count counts every match. With a page size of 2,
  // page 2 begins at the third match (j1) and page 3 begins past the end, giving an empty page
  // with a total of 3. The time window includes both ends, so a start and end of 00:00:02 still
  // select j3. For the Priority sort, j3 (9) comes first and the two jobs without a Priority
  // follow it.
  const Case kCases[] = {
      {"newest first by default", {}, {"j2", "j3", "j1"}, 3},
      {"ascending", {.ascending = true}, {"j1", "j3", "j2"}, 3},
      {"name substring ignoring case", {.display_name = "ALPHA"}, {"j3", "j1"}, 2},
      {"job type ignoring case", {.job_type = "pytorchjob"}, {"j2", "j3"}, 2},
      {"status ignoring case", {.status = "running"}, {"j1"}, 1},
      {"workspace", {.workspace_id = "w2"}, {"j3"}, 1},
      {"job ids", {.job_ids = {"j1", "j2"}}, {"j2", "j1"}, 2},
      {"tags", {.tags = {{"team", "a"}}}, {"j1"}, 1},
      {"tags not matching", {.tags = {{"team", "c"}}}, {}, 0},
      {"own jobs", {.own_user_id = "AK1"}, {"j3", "j1"}, 2},
      {"time window", {.start_time = "2024-01-01T00:00:02Z", .end_time = "2024-01-01T00:00:02Z"},
       {"j3"}, 1},
      {"sort by a number, absent last when descending", {.sort_by = "Priority"}, {"j3", "j2", "j1"}, 3},
      {"second page", {.page_number = 2, .page_size = 2}, {"j1"}, 3},
      {"page past the end", {.page_number = 3, .page_size = 2}, {}, 3},
  };
  // Each case lists from the same three seeded jobs, and a failing check names its case.
  for (const Case& c : kCases) {
    JobPage page = store.List(c.filter);
    EXPECT_EQ(Ids(page), c.ids) << c.name;
    EXPECT_EQ(page.total_count, c.total) << c.name;
  }
  // Listed items carry no pods.
  EXPECT_EQ(store.List({.job_id = "j1"}).jobs[0].Find("Pods"), nullptr);
}

}  // namespace
}  // namespace oxt::emulator
