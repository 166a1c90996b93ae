#include "openapi_wrapper/job_get.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "openapi_wrapper/client_wrapper_mock.h"
#include "openapi_wrapper/test_edition.h"

namespace oxt::wrapper {
namespace {

using ::testing::_;
using ::testing::Return;

sdk::ListJobPodsResponse PodsPage(std::vector<std::string> ids, int64_t total) {
  std::vector<sdk::PodItem> pods;
  for (auto& id : ids) pods.push_back(sdk::PodItem().SetPodId(id));
  return sdk::ListJobPodsResponse().SetBody(
      sdk::ListJobPodsResponseBody().SetPods(pods).SetTotalCount(total));
}

sdk::ListJobPodsRequest Page(int32_t number) {
  return sdk::ListJobPodsRequest().SetPageSize(20).SetPageNumber(number);
}

// Hands out the job client first, then the pod task's client.
class GetJobTest : public ::testing::Test {
 protected:
  explicit GetJobTest(bool separate_pods = false)
      : edition_(manager::InnerConfig{.EnableListJobPodsSeparately = separate_pods}) {}
  ClientFactory Factory() {
    return [this]() -> Result<std::unique_ptr<ClientWrapper>> {
      if (job_client_) return std::unique_ptr<ClientWrapper>(std::move(job_client_));
      if (pod_client_) return std::unique_ptr<ClientWrapper>(std::move(pod_client_));
      return Fail("no more clients");
    };
  }
  util::RootConfiguration root_;
  EditionAndOutput edition_;
  std::unique_ptr<MockClientWrapper> job_client_ = std::make_unique<MockClientWrapper>();
  std::unique_ptr<MockClientWrapper> pod_client_ = std::make_unique<MockClientWrapper>();
};

class GetJobWithSeparatePodsTest : public GetJobTest {
 protected:
  GetJobWithSeparatePodsTest() : GetJobTest(true) {}
};

TEST_F(GetJobTest, PrintsTheWholeBodyAsIndentedJson) {
  const auto body = sdk::GetJobResponseBody().SetJobId("j1").SetPods(
      {sdk::PodItem().SetPodId("p1")});
  EXPECT_CALL(*job_client_, GetJobWithOptions("j1", sdk::GetJobRequest(), _, _))
      .WillOnce(Return(sdk::GetJobResponse().SetBody(body)));
  ASSERT_TRUE(GetJob(Factory(), root_, "j1"));
  EXPECT_EQ(edition_.Output(),
            "{\n   \"JobId\": \"j1\",\n   \"Pods\": [\n      {\n         \"PodId\": \"p1\"\n"
            "      }\n   ]\n}\n");
}

TEST_F(GetJobTest, ServiceErrorIsReturned) {
  EXPECT_CALL(*job_client_, GetJobWithOptions(_, _, _, _))
      .WillOnce([](auto&&...) -> Result<sdk::GetJobResponse> { return Fail("nope"); });
  const auto r = GetJob(Factory(), root_, "j1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "nope");
  EXPECT_EQ(edition_.Output(), "");
}

TEST_F(GetJobWithSeparatePodsTest, PodsArePagedAndAFailedLaterPageIsSkipped) {
  // 45 pods: pages 1 to 3; page 2 fails and is not retried.
  EXPECT_CALL(*pod_client_, ListJobPodsWithOptions("j1", Page(1), _, _))
      .WillOnce(Return(PodsPage({"p1", "p2"}, 45)));
  EXPECT_CALL(*pod_client_, ListJobPodsWithOptions("j1", Page(2), _, _))
      .WillOnce([](auto&&...) -> Result<sdk::ListJobPodsResponse> { return Fail("page 2 lost"); });
  EXPECT_CALL(*pod_client_, ListJobPodsWithOptions("j1", Page(3), _, _))
      .WillOnce(Return(PodsPage({"p5"}, 45)));
  const auto record = sdk::GetJobResponseBody().SetJobId("j1").SetPods(
      {sdk::PodItem().SetPodId("from-job")});
  EXPECT_CALL(*job_client_,
              GetJobWithOptions("j1", sdk::GetJobRequest().SetNeedDetail(false), _, _))
      .WillOnce(Return(sdk::GetJobResponse().SetBody(record)));

  ASSERT_TRUE(GetJob(Factory(), root_, "j1"));
  const std::string out = edition_.Output();
  EXPECT_EQ(out,
            "{\n   \"JobId\": \"j1\",\n   \"Pods\": [\n"
            "      {\n         \"PodId\": \"p1\"\n      },\n"
            "      {\n         \"PodId\": \"p2\"\n      },\n"
            "      {\n         \"PodId\": \"p5\"\n      }\n   ]\n}\n");
}

TEST_F(GetJobWithSeparatePodsTest, FailedFirstPageLeavesNoPods) {
  EXPECT_CALL(*pod_client_, ListJobPodsWithOptions(_, _, _, _))
      .WillOnce([](auto&&...) -> Result<sdk::ListJobPodsResponse> { return Fail("pods unavailable"); });
  EXPECT_CALL(*job_client_, GetJobWithOptions(_, _, _, _))
      .WillOnce(Return(sdk::GetJobResponse().SetBody(
          sdk::GetJobResponseBody().SetJobId("j1").SetPods({sdk::PodItem().SetPodId("x")}))));
  ASSERT_TRUE(GetJob(Factory(), root_, "j1"));
  EXPECT_EQ(edition_.Output(), "pods unavailable\n{\n   \"JobId\": \"j1\"\n}\n");
}

TEST_F(GetJobWithSeparatePodsTest, JobErrorWaitsForThePodTask) {
  std::atomic<bool> pods_done{false};
  EXPECT_CALL(*pod_client_, ListJobPodsWithOptions(_, _, _, _))
      .WillOnce([&](auto&&...) {
        pods_done = true;
        return Result<sdk::ListJobPodsResponse>(PodsPage({"p1"}, 1));
      });
  EXPECT_CALL(*job_client_, GetJobWithOptions(_, _, _, _))
      .WillOnce([](auto&&...) -> Result<sdk::GetJobResponse> { return Fail("gone"); });
  const auto r = GetJob(Factory(), root_, "j1");
  ASSERT_FALSE(r);
  EXPECT_TRUE(pods_done);
  EXPECT_EQ(edition_.Output(), "");
}

}  // namespace
}  // namespace oxt::wrapper
