/*
 * Tests the debugger and cluster state against one fixed seed, checking each answer by decoding
 * its body through the client's response models after adding the RequestId the service would add.
 * A fixture loads the seed before each test and backs the job store with a map of two created
 * jobs: one whose CreateJob body carries a DebuggerConfigContent and one with an empty body. The
 * tests cover configuration create, list, get and delete; job configurations, findings and
 * stopping; cluster figures with node paging; and seed errors that name the entry at fault.
 */
#include "debugger_cluster_state.h"

#include <gtest/gtest.h>

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"

namespace oxt::emulator {
namespace {

// The seed gives two templates, plus one job configuration and one set of findings for j-seeded, a
// job the fixture's store does not hold. It also gives cluster totals and requests, and three
// nodes, so that a page of two leaves one node on the second page.
constexpr const char* kSeed = R"({
  "DebuggerConfigTemplates": [
    {"DebuggerConfigId": "dct-gpu", "DisplayName": "GPU use", "Content": "{}"},
    {"DebuggerConfigId": "dct-io", "DisplayName": "IO wait"}],
  "JobDebuggerConfigs": [{"JobId": "j-seeded", "DebuggerConfigId": "dc-1",
                          "DebuggerConfigContent": "{\"a\":1}"}],
  "DebuggerResults": [{"JobId": "j-seeded", "JobDisplayName": "mnist",
                       "DebuggerJobStatus": {"phase": "done"},
                       "DebuggerJobIssues": {"slow": true}}],
  "ClusterTotal": {"totalCPU": 96, "totalMemory": 3758096384,
                   "totalGPUInfos": [{"type": "A", "count": 8}]},
  "ClusterRequest": {"requestCPU": 10, "requestGpuInfos": [{"type": "A", "count": 3}]},
  "ClusterNodes": [{"nodeName": "node-a", "totalGPU": 8, "requestGPU": 0.5},
                   {"nodeName": "node-b"}, {"nodeName": "node-c"}]
})";

// The body as the client decodes it, with the RequestId the service adds.
template <class Body>
Body Decoded(const DebuggerClusterAnswer& a) {
  // Checking the status first makes an error answer report its code and message, not just a failed
  // decode.
  EXPECT_EQ(a.status, 200) << a.code << ": " << a.message;
  json::Object body = a.body;
  body.Set("RequestId", "r-1");
  // Decoding through the client's model checks that the names and types of the fields the state
  // writes are the ones the client reads.
  auto decoded = apicore::model::FromJson<Body>(json::Write(json::Value(std::move(body))));
  EXPECT_TRUE(decoded.has_value()) << decoded.error().text;
  // An empty body on failure lets the test go on and report further mismatches instead of
  // stopping.
  return decoded.value_or(Body{});
}

class DebuggerClusterStateTest : public ::testing::Test {
 protected:
  // Every test starts from the same seed; the ASSERT ends the test at once if loading fails.
  void SetUp() override { ASSERT_TRUE(state.LoadSeed(json::Parse(kSeed).value())); }

  // j-created carries a configuration content in its CreateJob body and j-plain has none; both
  // count as existing jobs.
  std::map<std::string, std::string> created_jobs = {
      {"j-created", R"({"DebuggerConfigContent":"{\"b\":2}"})"}, {"j-plain", "{}"}};
  // The lambdas capture this and read created_jobs, which is declared before state and so is
  // constructed first.
  DebuggerClusterState state{
      {.request_body = [this](const std::string& id) -> std::optional<std::string> {
         auto it = created_jobs.find(id);
         if (it == created_jobs.end()) return std::nullopt;
         return it->second;
       },
       .exists = [this](const std::string& id) { return created_jobs.contains(id); }}};
};

TEST_F(DebuggerClusterStateTest, ConfigurationsLiveFromCreateToDelete) {
  // A missing Content is named in the message, and a Content that is a number is refused with
  // status 400.
  EXPECT_EQ(state.CreateDebuggerConfig(R"({"DisplayName":"x"})").message,
            "Content is required");
  EXPECT_EQ(state.CreateDebuggerConfig(R"({"DisplayName":"x","Content":1})").status, 400);
  auto created = Decoded<sdk::CreateDebuggerConfigResponseBody>(state.CreateDebuggerConfig(
      R"({"DisplayName":"GPU watch","Description":"d","Content":"{\"rules\":[]}"})"));
  ASSERT_TRUE(created.DebuggerConfigId);
  const std::string id = *created.DebuggerConfigId;
  // A second configuration whose name lacks "gpu" makes the filter below exclude something.
  state.CreateDebuggerConfig(R"({"DisplayName":"other","Content":"c"})");

  // The filter "gpu" matches "GPU watch" in any case, so TotalCount is 1 and the single entry is
  // the created id.
  auto listed = Decoded<sdk::ListDebuggerConfigsResponseBody>(
      state.ListDebuggerConfigs({{"DisplayName", "gpu"}}));
  EXPECT_EQ(listed.TotalCount, 1);
  ASSERT_EQ(listed.DebuggerConfigs->size(), 1u);
  EXPECT_EQ(listed.DebuggerConfigs->at(0).DebuggerConfigId, id);

  auto got = Decoded<sdk::GetDebuggerConfigResponseBody>(state.GetDebuggerConfig(id));
  EXPECT_EQ(got.Content, "{\"rules\":[]}");
  EXPECT_EQ(got.Description, "d");
  EXPECT_TRUE(got.GmtModifiedTime);

  auto deleted =
      Decoded<sdk::DeleteDebuggerConfigResponseBody>(state.DeleteDebuggerConfig(id));
  EXPECT_EQ(deleted.DebuggerConfigId, id);
  // After deletion a lookup answers 404 and a second delete answers DebuggerConfigNotFound.
  EXPECT_EQ(state.GetDebuggerConfig(id).status, 404);
  EXPECT_EQ(state.DeleteDebuggerConfig(id).code, "DebuggerConfigNotFound");

  auto templates = Decoded<sdk::ListDebuggerConfigTemplatesResponseBody>(
      state.ListDebuggerConfigTemplates({{"DisplayName", "io"}, {"SortBy", "nonsense"}}));
  ASSERT_EQ(templates.DebuggerConfigTemplates->size(), 1u);
  EXPECT_EQ(templates.DebuggerConfigTemplates->at(0).DebuggerConfigId, "dct-io");
}

TEST_F(DebuggerClusterStateTest, JobConfigurationsResultsAndStopping) {
  // j-seeded is answered from the seed even though the fixture's job store does not know it.
  EXPECT_EQ(Decoded<sdk::GetJobDebuggerConfigResponseBody>(
                state.GetJobDebuggerConfig("j-seeded"))
                .DebuggerConfigId,
            "dc-1");
  // A job created with a debugger configuration answers with its content.
  EXPECT_EQ(Decoded<sdk::GetJobDebuggerConfigResponseBody>(
                state.GetJobDebuggerConfig("j-created"))
                .DebuggerConfigContent,
            "{\"b\":2}");
  // A known job created without DebuggerConfigContent has no configuration, while an unknown job
  // is reported as JobNotFound.
  EXPECT_EQ(state.GetJobDebuggerConfig("j-plain").code, "DebuggerConfigNotFound");
  EXPECT_EQ(state.GetJobDebuggerConfig("ghost").code, "JobNotFound");

  auto seeded = Decoded<sdk::GetDebuggerResultResponseBody>(state.GetDebuggerResult("j-seeded"));
  EXPECT_EQ(seeded.DebuggerJobIssues->at("slow"), json::Value(true));
  // A known job without seeded findings still answers, with its JobId and no status.
  auto plain = Decoded<sdk::GetDebuggerResultResponseBody>(state.GetDebuggerResult("j-plain"));
  EXPECT_EQ(plain.JobId, "j-plain");
  EXPECT_FALSE(plain.DebuggerJobStatus);
  EXPECT_EQ(state.GetDebuggerResult("ghost").status, 404);

  // The body is checked before the job is looked up.
  EXPECT_EQ(state.StopDebuggerJobs("{}").message, "JobId is required");
  EXPECT_EQ(state.StopDebuggerJobs(R"({"JobId":"ghost"})").status, 404);
  Decoded<sdk::StopDebuggerJobsResponseBody>(state.StopDebuggerJobs(R"({"JobId":"j-plain"})"));
  // Only the one successful stop is recorded; the refused calls add nothing.
  EXPECT_EQ(state.StoppedProfiling(), std::set<std::string>{"j-plain"});
}

TEST_F(DebuggerClusterStateTest, ClusterFiguresAndPagedNodes) {
  // 3758096384 is above the largest signed 32-bit integer, so this checks the value comes through
  // whole.
  auto total = Decoded<sdk::GetClusterInfoResponseBody>(state.GetClusterTotalInfo());
  EXPECT_EQ(total.ClusterTotal->TotalMemory, 3758096384);
  EXPECT_EQ(total.ClusterTotal->TotalGPUInfos->at(0).Count, 8);
  auto request = Decoded<sdk::GetClusterRequestInfoResponseBody>(state.GetClusterRequestInfo());
  EXPECT_EQ(request.ClusterRequest->RequestGPUInfos->at(0).Type, "A");

  // An empty body lists every node, a page larger than the list gives all three, and page 2 of
  // size 2 holds only the third node.
  struct Case {
    std::string body;
    std::vector<std::string> names;
  } cases[] = {
      {"", {"node-a", "node-b", "node-c"}},
      {R"({"current_page":1,"page_size":10000})", {"node-a", "node-b", "node-c"}},
      {R"({"current_page":2,"page_size":2})", {"node-c"}},
  };
  for (const Case& c : cases) {
    auto nodes = Decoded<sdk::ListClusterNodesResponseBody>(state.ListClusterNodeInfos(c.body));
    std::vector<std::string> names;
    // NodeName is optional in the model; a missing name would show as an empty string.
    for (const auto& n : *nodes.ClusterNodeInfos->Items) names.push_back(n.NodeName.value_or(""));
    EXPECT_EQ(names, c.names) << c.body;
  }
  // A page size that is not a number and a page number of 0 are both refused with 400.
  EXPECT_EQ(state.ListClusterNodeInfos(R"({"page_size":"x"})").status, 400);
  EXPECT_EQ(state.ListClusterNodeInfos(R"({"current_page":0})").status, 400);
}

// Each bad seed must fail with a message naming the key, and for a list the index, where it went
// wrong.
TEST_F(DebuggerClusterStateTest, AMalformedSeedNamesThePlace) {
  struct Case {
    const char* seed;
    const char* message;
  } cases[] = {
      {R"({"DebuggerResults": [{"JobDisplayName": "x"}]})",
       "DebuggerResults[0]: JobId is required"},
      {R"({"ClusterTotal": []})", "ClusterTotal must be an object"},
      {R"({"ClusterNodes": [1]})", "ClusterNodes[0] must be an object"},
  };
  for (const Case& c : cases) {
    // Each bad seed is loaded into the already seeded fixture state; only the error text is
    // compared.
    auto r = state.LoadSeed(json::Parse(c.seed).value());
    ASSERT_FALSE(r) << c.seed;
    EXPECT_EQ(r.error().text, c.message);
  }
}

}  // namespace
}  // namespace oxt::emulator
