/*
 * Drives the two pod control operations against a JobStore seeded with one running job, j1. Its
 * pods p0 and p1 are running, and p0's log already holds l1. Append always targets job j1 and End
 * always targets pod p1, so the tests vary only the other id and the body. Logs and pod statuses
 * are read back from the store to check that appends keep their order and that ending one pod
 * leaves the other running.
 */
#include "pod_log_control.h"

#include <gtest/gtest.h>

namespace oxt::emulator {
namespace {

constexpr char kSeed[] = R"({"Jobs": [
  {"JobId": "j1", "Status": "Running",
   "Pods": [{"PodId": "p0", "Status": "Running"}, {"PodId": "p1", "Status": "Running"}],
   "PodLogs": {"p0": ["l1"]}}]})";

class PodLogControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto seed = json::Parse(kSeed);
    ASSERT_TRUE(seed);
    ASSERT_TRUE(store_.LoadSeed(*seed));
  }
  Reply Append(const std::string& pod, const std::string& body) {
    return AppendPodLogLines(store_, {"j1", pod, body, "r"});
  }
  Reply End(const std::string& job, const std::string& body) {
    return EndPod(store_, {job, "p1", body, "r"});
  }
  std::string PodStatus(const std::string& pod) {
    const auto pods = store_.Pods("j1");
    for (const json::Value& p : *pods) {
      const json::Object& o = p.AsObject();
      if (o.Find("PodId")->AsString() == pod) return o.Find("Status")->AsString();
    }
    return "<missing>";
  }

  JobStore store_{StoreSettings{}};
};

TEST_F(PodLogControlTest, AppendsLinesInOrder) {
  EXPECT_EQ(Append("p0", R"({"Lines": ["l2", "l2"]})").status, 200);
  EXPECT_EQ(Append("p1", R"({"Lines": ["x"]})").status, 200);
  EXPECT_EQ(*store_.PodLogs("j1", "p0"), (std::vector<std::string>{"l1", "l2", "l2"}));
  EXPECT_EQ(*store_.PodLogs("j1", "p1"), (std::vector<std::string>{"x"}));
}

TEST_F(PodLogControlTest, EndsOnePodOnly) {
  EXPECT_EQ(End("j1", R"({"Status": "failed"})").status, 200);
  EXPECT_EQ(PodStatus("p1"), "Failed");
  EXPECT_EQ(PodStatus("p0"), "Running");
}

TEST_F(PodLogControlTest, RefusesBadBodiesAndUnknownPods) {
  EXPECT_EQ(Append("p0", R"({"Lines": "l2"})").status, 400);
  EXPECT_EQ(Append("p0", R"({"Lines": ["ok", 3]})").status, 400);
  EXPECT_EQ(Append("p0", "not json").status, 400);
  EXPECT_EQ(Append("nope", R"({"Lines": []})").status, 404);
  // After the refused appends, p0 still holds only its seeded line, so a rejected body appends
  // nothing.
  EXPECT_EQ(*store_.PodLogs("j1", "p0"), (std::vector<std::string>{"l1"}));
  EXPECT_EQ(End("j1", R"({"Status": "Running"})").status, 400);
  EXPECT_EQ(End("ghost", R"({"Status": "Succeeded"})").status, 404);
}

}  // namespace
}  // namespace oxt::emulator
