/*
 * Tests the overlap trimming and the follow loop. OverlapLength and LogFollow are checked with
 * tables of cases; the LogFollow cases go through Follow, which feeds timed fetches to one
 * LogFollow and joins what it returns. FollowPodLogsTest runs FollowPodLogs against a fake client
 * whose job and log answers come from per-round scripts. It also uses a fake clock, so sleeps cost
 * nothing and request start times are predictable.
 */
#include "openapi_wrapper/pod_log_follow.h"

#include <gtest/gtest.h>

#include <deque>

#include "base/clock.h"
#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"

namespace oxt::wrapper {
namespace {

using std::chrono::seconds;
using Lines = std::vector<std::string>;

TEST(OverlapLengthTest, LongestRunEndingThePreviousAndStartingTheNew) {
  struct Case {
    Lines previous;
    std::size_t candidates;
    Lines fetched;
    std::size_t overlap;
  };
  // In {a,b,a} against {a,b,a,b}, n=3 already matches a,b,a, so the longer run wins over the
  // single a. In {x,x} against {x,x,x}, n=2 matches and the third x stays new.
  const Case cases[] = {
      {{}, 0, {"a"}, 0},
      {{"a", "b"}, 2, {}, 0},
      {{"a", "b"}, 2, {"a", "b", "c"}, 2},        // nothing advanced
      {{"a", "b", "c"}, 3, {"b", "c", "d"}, 2},   // the start moved past a
      {{"a", "b"}, 2, {"c"}, 0},                  // no overlap at all
      {{"x", "x"}, 2, {"x", "x", "x"}, 2},        // a repeat beyond the overlap
      {{"a", "x"}, 2, {"x", "x"}, 1},
      {{"a", "x"}, 0, {"x", "x"}, 0},             // no candidate: nothing dropped
      {{"a", "b", "a"}, 3, {"a", "b", "a", "b"}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OverlapLength(c.previous, c.candidates, c.fetched), c.overlap);
  }
}

// A sequence of fetches: when each was made (seconds) and what it returned;
// the lines printed, joined.
struct Fetch {
  int at;
  Lines lines;
};

std::string Follow(const std::vector<Fetch>& fetches) {
  LogFollow follow;
  std::string printed;
  // Any whole-second base works; only the seconds between fetches decide which lines may be
  // overlap.
  const auto t0 = std::chrono::system_clock::time_point{} + seconds(1700000000);
  for (const Fetch& f : fetches) {
    for (const std::string& line : follow.Take(f.lines, t0 + seconds(f.at))) {
      printed += line + "\n";
    }
  }
  return printed;
}

TEST(LogFollowTest, PrintsEachLineAsOftenAsThePodPrintedIt) {
  struct Case {
    const char* name;
    std::vector<Fetch> fetches;
    std::string printed;
  };
  // In "repeats written between fetches", each fetch begins with the whole previous one, so
  // exactly one new tick is printed per fetch.
  const Case cases[] = {
      {"no new lines", {{0, {"a", "b"}}, {5, {"a", "b"}}, {10, {"a", "b"}}}, "a\nb\n"},
      {"lines appended", {{0, {"a"}}, {5, {"a", "b"}}, {10, {"a", "b", "c"}}}, "a\nb\nc\n"},
      {"start moved past old lines",
       {{0, {"a", "b"}}, {5, {"b", "c"}}, {10, {"c", "d"}}},
       "a\nb\nc\nd\n"},
      {"repeats written between fetches",
       {{0, {"tick"}}, {1, {"tick", "tick"}}, {2, {"tick", "tick", "tick"}}},
       "tick\ntick\ntick\n"},
      // Far apart fetches: the lines of second 0, already in the fetch
      // before the previous one, lie before the new start (second 3), so
      // the same text again is a tick printed later, not a repeat.
      {"the same text printed again later",
       {{0, {"a", "tick"}}, {5, {"a", "tick"}}, {11, {"tick"}}},
       "a\ntick\ntick\n"},
      {"close fetches keep the whole previous fetch as candidates",
       {{0, {"a", "tick"}}, {1, {"a", "tick"}}, {2, {"tick"}}},
       "a\ntick\n"},
      {"empty fetch in between", {{0, {"a"}}, {5, {}}, {6, {"b"}}}, "a\nb\n"},
      {"final fetch after the end", {{0, {"a"}}, {5, {"a", "b"}}, {6, {"a", "b", "end"}}},
       "a\nb\nend\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Follow(c.fetches), c.printed);
  }
}

TEST(LogFollowTest, TheStartReachesBackBeforeThePreviousFetch) {
  LogFollow follow;
  // Before any Take there is no start to give.
  EXPECT_FALSE(follow.NextStart());
  const auto at = std::chrono::system_clock::time_point{} + seconds(1772355907);
  follow.Take({"a"}, at);
  ASSERT_TRUE(follow.NextStart());
  EXPECT_EQ(*follow.NextStart(), at - seconds(kFollowOverlapSeconds));
  EXPECT_EQ(RequestTime(at), "2026-03-01T09:05:07Z");
}

// FollowPodLogs over the fake client: a job whose pods' statuses and logs
// come from scripts, one entry per round.
class FollowPodLogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.On(sdk::OperationId::GetJob,
             [this](const sdk::RecordedCall&) -> Result<apicore::json::Object> {
               // A scripted "<fails>" makes the job query return an error, which drives the retry
               // path.
               const std::string status = Next(job_statuses_);
               if (status == "<fails>") return Fail("busy");
               sdk::GetJobResponseBody body;
               body.SetStatus(status);
               std::vector<sdk::PodItem> pods;
               // Pods are listed in pods_ order, each with the status from its own script, so
               // all-pods prefixes follow that order.
               for (const auto& [id, type] : pods_) {
                 pods.push_back(sdk::PodItem().SetPodId(id).SetType(type).SetStatus(
                     Next(pod_statuses_[id])));
               }
               body.SetPods(pods);
               return sdk::ResultMapOf(sdk::GetJobResponse().SetBody(body));
             });
    fake_.On(sdk::OperationId::GetPodLogs,
             [this](const sdk::RecordedCall& call) -> Result<apicore::json::Object> {
               // The pod ID is the second path element of the call; once a script is down to one
               // entry, that entry answers every later fetch.
               auto& script = logs_[call.path.at(1)];
               Lines lines = script.empty() ? Lines{} : script.front();
               if (script.size() > 1) script.pop_front();
               return sdk::ResultMapOf(
                   sdk::GetPodLogsResponse().SetBody(sdk::GetPodLogsResponseBody().SetLogs(lines)));
             });
  }
  // An empty script answers "Running", and the last entry repeats once the others are used.
  static std::string Next(std::deque<std::string>& script) {
    if (script.empty()) return "Running";
    std::string s = script.front();
    if (script.size() > 1) script.pop_front();
    return s;
  }
  Result<int> Run(FollowLogsConfiguration config) {
    // Every run uses the fake clock, and job ID "j" unless the test sets one.
    config.Clock = &clock_;
    if (config.Logs.JobId.empty()) config.Logs.JobId = "j";
    return FollowPodLogs(
        edition_.Mgr(),
        [this]() -> Result<std::unique_ptr<ClientWrapper>> { return fake_.Handle(); }, root_,
        config);
  }

  util::RootConfiguration root_;
  EditionAndOutput edition_;
  // A fixed start lets request start times be compared as text.
  base::FakeClock clock_{std::chrono::system_clock::time_point{} + seconds(1772355907)};
  sdk::FakeClient fake_;
  std::vector<std::pair<std::string, std::string>> pods_;
  std::deque<std::string> job_statuses_;
  std::map<std::string, std::deque<std::string>> pod_statuses_;
  std::map<std::string, std::deque<Lines>> logs_;
};

TEST_F(FollowPodLogsTest, FollowsOnePodUntilItEndsWithOneFetchAfterTheEnd) {
  pods_ = {{"p0", "Worker"}};
  pod_statuses_["p0"] = {"Running", "Running", "Succeeded"};
  logs_["p0"] = {{"a"}, {"a", "b"}, {"a", "b", "c", "last"}};
  FollowLogsConfiguration config;
  config.Logs.PodId = "p0";
  config.Logs.StartTime = "2026-03-01T00:00:00Z";
  ASSERT_EQ(Run(config), 0);
  EXPECT_EQ(edition_.Output(), "a\nb\nc\nlast\n");
  const auto fetches = fake_.Calls(sdk::OperationId::GetPodLogs);
  ASSERT_EQ(fetches.size(), 3u);
  EXPECT_EQ(fetches[0].Request<sdk::GetPodLogsRequest>().StartTime, "2026-03-01T00:00:00Z");
  // Each later fetch starts a little before the one before it.
  EXPECT_EQ(fetches[1].Request<sdk::GetPodLogsRequest>().StartTime, "2026-03-01T09:05:05Z");
  // The second fetch follows one 5-second sleep, so its start is that clock time minus
  // kFollowOverlapSeconds, 3 seconds after the first fetch's clock time.
  EXPECT_EQ(fetches[2].Request<sdk::GetPodLogsRequest>().StartTime, "2026-03-01T09:05:10Z");
  // Two sleeps, between rounds 1 and 2 and between rounds 2 and 3; there is none after the round
  // that sees Succeeded.
  EXPECT_EQ(clock_.slept(), seconds(2 * kFollowPollSeconds));
}

TEST_F(FollowPodLogsTest, AllPodsPrefixesRoleAndIndexAndEndsWithTheJob) {
  pods_ = {{"j-worker-0", "Worker"}, {"j-ps-0", "PS"}, {"j-worker-1", "Worker"}};
  // The second query's "Failed" ends the follow after that round's fetches, although every pod
  // still reports Running.
  job_statuses_ = {"Running", "Failed"};
  logs_["j-worker-0"] = {{"w0"}, {"w0", "w0 done"}};
  // The ps pod's first fetch is empty, so nothing overlaps "ps" in round 2. worker-1 returns "w1"
  // again, which is the whole previous fetch and prints nothing.
  logs_["j-ps-0"] = {{}, {"ps"}};
  logs_["j-worker-1"] = {{"w1"}};
  FollowLogsConfiguration config;
  config.AllPods = true;
  ASSERT_EQ(Run(config), 0);
  EXPECT_EQ(edition_.Output(),
            "[worker-0] w0\n[worker-1] w1\n[worker-0] w0 done\n[ps-0] ps\n");
}

TEST_F(FollowPodLogsTest, ToleratesAFewFailuresAndStopsWhenInterrupted) {
  pods_ = {{"p0", "Worker"}};
  // Two of the four queries fail and are warned about; the fourth query's Succeeded ends the
  // follow.
  job_statuses_ = {"<fails>", "Running", "<fails>", "Succeeded"};
  logs_["p0"] = {{"a"}};
  FollowLogsConfiguration config;
  config.Logs.PodId = "p0";
  ASSERT_EQ(Run(config), 0);
  EXPECT_NE(edition_.Output().find("will retry"), std::string::npos);

  int asked = 0;
  // Asks come at the round's start, before the pod's fetch, and before each 250 ms sleep step; the
  // fourth ask, before the second step, returns true.
  config.Interrupted = [&asked] { return ++asked > 3; };
  job_statuses_ = {"Running"};
  EXPECT_EQ(Run(config), kInterruptedStatus);
}

TEST_F(FollowPodLogsTest, RefusesAnEndTimeAndMissingIds) {
  FollowLogsConfiguration config;
  config.Logs.PodId = "p0";
  config.Logs.EndTime = "2026-03-01T00:00:00Z";
  // JobId is filled in by Run, so only the end time fails here.
  EXPECT_FALSE(Run(config));
  config.Logs.EndTime.clear();
  config.Logs.PodId.clear();
  // Without AllPods, the empty pod ID now fails.
  EXPECT_FALSE(Run(config));
  // Neither run reached the client, since the checks come before any call.
  EXPECT_TRUE(fake_.Calls().empty());
}

}  // namespace
}  // namespace oxt::wrapper
