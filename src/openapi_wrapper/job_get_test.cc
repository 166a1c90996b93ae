/*
 * Tests GetJob against fake clients handed out by a fixture factory: the job client comes first,
 * then the pod task's client. Handlers are installed on the fakes before the call and record what
 * arrives, and tests check the printed JSON, the recorded paths, requests and headers, and the
 * returned error. The derived fixture turns on EnableListJobPodsSeparately. In that mode pods are
 * fetched page by page and replace the job's own list, and a job error still waits for the pod
 * task.
 */
#include "openapi_wrapper/job_get.h"

#include <gtest/gtest.h>

#include <atomic>

#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"

namespace oxt::wrapper {
namespace {

using sdk::OperationId;
using sdk::RecordedCall;

// Builds one ListJobPods answer with a pod per ID and the total the pager reads. For example,
// PodsPage({"p1","p2"}, 45) carries two pods but announces 45.
sdk::ListJobPodsResponse PodsPage(std::vector<std::string> ids, int64_t total) {
  std::vector<sdk::PodItem> pods;
  for (auto& id : ids) pods.push_back(sdk::PodItem().SetPodId(id));
  return sdk::ListJobPodsResponse().SetBody(
      sdk::ListJobPodsResponseBody().SetPods(pods).SetTotalCount(total));
}

// The request expected for page `number`. At 20 per page, a total of 45 takes pages 1, 2 and 3
// (45/20 rounded up).
sdk::ListJobPodsRequest Page(int32_t number) {
  return sdk::ListJobPodsRequest().SetPageSize(20).SetPageNumber(number);
}

// Hands out the job client first, then the pod task's client. The code
// under test owns and drops them, so handlers record what tests check.
class GetJobTest : public ::testing::Test {
 protected:
  // Only GetJobWithSeparatePodsTest passes true.
  explicit GetJobTest(bool separate_pods = false)
      : edition_(manager::InnerConfig{.EnableListJobPodsSeparately = separate_pods}) {}
  ClientFactory Factory() {
    return [this]() -> Result<std::unique_ptr<ClientWrapper>> {
      // Moving out leaves the member null, so the first call yields the job client, the second the
      // pod client and a third fails; a non-null member afterwards proves it was never requested.
      if (job_client_) return std::unique_ptr<ClientWrapper>(std::move(job_client_));
      if (pod_client_) return std::unique_ptr<ClientWrapper>(std::move(pod_client_));
      return Fail("no more clients");
    };
  }
  util::RootConfiguration root_ = [] {
    util::RootConfiguration r;
    // This ID appears in the edition header value "AK/oxt" that the tests expect.
    r.AccessId = "AK";
    return r;
  }();
  // Supplies the CommandManager passed to GetJob and captures the console text read back by
  // Output().
  EditionAndOutput edition_;
  std::unique_ptr<sdk::FakeClient> job_client_ = std::make_unique<sdk::FakeClient>();
  std::unique_ptr<sdk::FakeClient> pod_client_ = std::make_unique<sdk::FakeClient>();
};

class GetJobWithSeparatePodsTest : public GetJobTest {
 protected:
  GetJobWithSeparatePodsTest() : GetJobTest(true) {}
};

TEST_F(GetJobTest, PrintsTheWholeBodyAsIndentedJson) {
  const auto body = sdk::GetJobResponseBody().SetJobId("j1").SetPods(
      {sdk::PodItem().SetPodId("p1")});
  std::vector<RecordedCall> calls;
  // The handler must be set before GetJob takes ownership of the fake; `calls` outlives the
  // client, so the record survives it.
  job_client_->On(OperationId::GetJob, [&](const RecordedCall& call) {
    calls.push_back(call);
    return Result<apicore::json::Object>(
        sdk::ResultMapOf(sdk::GetJobResponse().SetBody(body)));
  });
  ASSERT_TRUE(GetJob(edition_.Mgr(), Factory(), root_, "j1"));
  // Three spaces per level, keys in name order, and a final newline.
  EXPECT_EQ(edition_.Output(),
            "{\n   \"JobId\": \"j1\",\n   \"Pods\": [\n      {\n         \"PodId\": \"p1\"\n"
            "      }\n   ]\n}\n");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, std::vector<std::string>{"j1"});
  // Without separate pod listing the request is the default one, with no NeedDetail set.
  EXPECT_EQ(calls[0].Request<sdk::GetJobRequest>(), sdk::GetJobRequest());
  // The edition's extras travel with the call.
  EXPECT_EQ(calls[0].headers, (sdk::HeaderMap{{"x-test-edition", "AK/oxt"}}));
}

TEST_F(GetJobTest, SetButEmptyListsAndMapsArePrinted) {
  // Only absent fields are left out: "Pods": [] says the job has no pods.
  job_client_->Reply(OperationId::GetJob,
                     sdk::GetJobResponse().SetBody(
                         sdk::GetJobResponseBody().SetJobId("j1").SetPods({}).SetEnvs({})));
  // Reply installs a fixed answer where On installs a handler.
  ASSERT_TRUE(GetJob(edition_.Mgr(), Factory(), root_, "j1"));
  EXPECT_EQ(edition_.Output(),
            "{\n   \"Envs\": {},\n   \"JobId\": \"j1\",\n   \"Pods\": []\n}\n");
}

TEST_F(GetJobTest, ServiceErrorIsReturned) {
  // The service's error text comes back unchanged and nothing is printed.
  job_client_->FailWith(OperationId::GetJob, oxt::Error("nope"));
  const auto r = GetJob(edition_.Mgr(), Factory(), root_, "j1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "nope");
  EXPECT_EQ(edition_.Output(), "");
}

TEST_F(GetJobTest, EmptyIdSendsNothing) {
  // The empty ID is rejected before the factory is called.
  const auto r = GetJob(edition_.Mgr(), Factory(), root_, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "job id can not be empty");
  // Neither client was asked for.
  EXPECT_NE(job_client_, nullptr);
  EXPECT_NE(pod_client_, nullptr);
}

TEST_F(GetJobWithSeparatePodsTest, PodsArePagedAndAFailedLaterPageIsSkipped) {
  // 45 pods: pages 1 to 3; page 2 fails and is not retried.
  std::vector<RecordedCall> pod_calls;
  pod_client_->On(OperationId::ListJobPods,
                  [&](const RecordedCall& call) -> Result<apicore::json::Object> {
                    pod_calls.push_back(call);
                    // The page number alone decides the answer, so the call order does not matter
                    // to the script.
                    const auto page = call.Request<sdk::ListJobPodsRequest>().PageNumber;
                    if (page == 2) return Fail("page 2 lost");
                    // Page 3 (and any later page) returns p5, so p5 in the output shows that
                    // paging went on past the failed page.
                    return sdk::ResultMapOf(page == 1 ? PodsPage({"p1", "p2"}, 45)
                                                      : PodsPage({"p5"}, 45));
                  });
  std::vector<RecordedCall> job_calls;
  // This "from-job" pod must not appear in the output, since the paged list takes its place.
  const auto record = sdk::GetJobResponseBody().SetJobId("j1").SetPods(
      {sdk::PodItem().SetPodId("from-job")});
  job_client_->On(OperationId::GetJob, [&](const RecordedCall& call) {
    job_calls.push_back(call);
    return Result<apicore::json::Object>(
        sdk::ResultMapOf(sdk::GetJobResponse().SetBody(record)));
  });

  ASSERT_TRUE(GetJob(edition_.Mgr(), Factory(), root_, "j1"));
  EXPECT_EQ(edition_.Output(),
            "{\n   \"JobId\": \"j1\",\n   \"Pods\": [\n"
            "      {\n         \"PodId\": \"p1\"\n      },\n"
            "      {\n         \"PodId\": \"p2\"\n      },\n"
            "      {\n         \"PodId\": \"p5\"\n      }\n   ]\n}\n");
  ASSERT_EQ(job_calls.size(), 1u);
  // With separate pod listing the job request asks for NeedDetail false, unlike the default
  // request above.
  EXPECT_EQ(job_calls[0].Request<sdk::GetJobRequest>(),
            sdk::GetJobRequest().SetNeedDetail(false));
  // Exactly three page requests, the i-th for page i+1, each with the job ID in its path.
  ASSERT_EQ(pod_calls.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pod_calls[i].path, std::vector<std::string>{"j1"});
    EXPECT_EQ(pod_calls[i].Request<sdk::ListJobPodsRequest>(), Page(i + 1));
  }
}

TEST_F(GetJobWithSeparatePodsTest, FailedFirstPageLeavesNoPods) {
  // Every page fails, including the first.
  pod_client_->FailWith(OperationId::ListJobPods, oxt::Error("pods unavailable"));
  job_client_->Reply(OperationId::GetJob,
                     sdk::GetJobResponse().SetBody(sdk::GetJobResponseBody().SetJobId("j1").SetPods(
                         {sdk::PodItem().SetPodId("x")})));
  // A pod failure does not fail the command; its text is printed before the JSON.
  ASSERT_TRUE(GetJob(edition_.Mgr(), Factory(), root_, "j1"));
  // The collected list replaces the job's pods, empty as it is.
  EXPECT_EQ(edition_.Output(),
            "pods unavailable\n{\n   \"JobId\": \"j1\",\n   \"Pods\": []\n}\n");
}

TEST_F(GetJobWithSeparatePodsTest, JobErrorWaitsForThePodTask) {
  // Atomic because the pod handler may run on another thread than the test.
  std::atomic<bool> pods_done{false};
  pod_client_->On(OperationId::ListJobPods, [&](const RecordedCall&) {
    pods_done = true;
    return Result<apicore::json::Object>(sdk::ResultMapOf(PodsPage({"p1"}, 1)));
  });
  job_client_->FailWith(OperationId::GetJob, oxt::Error("gone"));
  // GetJob returns only after the pod handler has run, even though the job request already failed.
  const auto r = GetJob(edition_.Mgr(), Factory(), root_, "j1");
  ASSERT_FALSE(r);
  EXPECT_TRUE(pods_done);
  // The fetched pod page is discarded and nothing is printed.
  EXPECT_EQ(edition_.Output(), "");
}

}  // namespace
}  // namespace oxt::wrapper
