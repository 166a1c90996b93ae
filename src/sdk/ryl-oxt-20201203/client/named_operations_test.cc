// The named operations are thin wrappers over the one generic call: they
// hand it the operation's row, the path arguments, the request's fields,
// the headers and runtime options, and decode what it answers.

#include <gtest/gtest.h>

#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"
#include "sdk/ryl-oxt-20201203/client/source_models.h"

namespace oxt::sdk {
namespace {

TEST(NamedOperationsTest, EachShapeReachesTheGenericCallWithItsArguments) {
  FakeClient fake;
  const HeaderMap headers{{"x-a", "1"}};
  const RuntimeOptions runtime = RuntimeOptions().SetMaxAttempts(2);

  ASSERT_FALSE(fake.GetPodLogsWithOptions("j 1", "p/2", GetPodLogsRequest().SetMaxLines(5),
                                          headers, runtime));
  ASSERT_FALSE(fake.DeleteCodeSource("cs-1"));
  ASSERT_FALSE(fake.ListJobs(ListJobsRequest().SetShowOwn(false)));
  ASSERT_FALSE(fake.GetConfigsWithOptions(headers, runtime));

  const auto calls = fake.Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].id, OperationId::GetPodLogs);
  // Path arguments travel as given; encoding is the call path's business.
  EXPECT_EQ(calls[0].path, (std::vector<std::string>{"j 1", "p/2"}));
  EXPECT_EQ(calls[0].Request<GetPodLogsRequest>(), GetPodLogsRequest().SetMaxLines(5));
  EXPECT_EQ(calls[0].headers, headers);
  EXPECT_EQ(calls[0].runtime, runtime);

  // The plain form: no extra headers, default runtime options.
  EXPECT_EQ(calls[1].id, OperationId::DeleteCodeSource);
  EXPECT_EQ(calls[1].path, std::vector<std::string>{"cs-1"});
  EXPECT_TRUE(calls[1].request.empty());
  EXPECT_TRUE(calls[1].headers.empty());
  EXPECT_EQ(calls[1].runtime, RuntimeOptions());

  EXPECT_EQ(calls[2].id, OperationId::ListJobs);
  EXPECT_TRUE(calls[2].path.empty());
  EXPECT_EQ(calls[2].Request<ListJobsRequest>(), ListJobsRequest().SetShowOwn(false));

  EXPECT_EQ(calls[3].id, OperationId::GetConfigs);
  EXPECT_EQ(calls[3].headers, headers);
}

TEST(NamedOperationsTest, AnswersAreDecodedAndErrorsPassedOnUnchanged) {
  FakeClient fake;
  fake.Reply(OperationId::GetJob,
             GetJobResponse().SetStatusCode(200).SetBody(
                 GetJobResponseBody().SetJobId("j1").SetStatus("Running")));
  auto job = fake.GetJob("j1", GetJobRequest());
  ASSERT_TRUE(job) << job.error().text;
  EXPECT_EQ(job->StatusCode, 200);
  EXPECT_EQ(job->Body->Status, "Running");

  Error service("service error", ErrorKind::kService);
  fake.FailWith(OperationId::StopJob, service);
  auto stopped = fake.StopJob("j1");
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, ErrorKind::kService);
  EXPECT_EQ(stopped.error().text, "service error");

  // Nothing scripted: the call fails and names the action.
  auto images = fake.ListImages(ListImagesRequest());
  ASSERT_FALSE(images);
  EXPECT_EQ(images.error().text, "unexpected call of ListImages");
}

TEST(NamedOperationsTest, AnAnswerOfTheWrongShapeIsADecodingError) {
  FakeClient fake;
  fake.On(OperationId::GetJob, [](const RecordedCall&) -> Result<apicore::json::Object> {
    apicore::json::Object map;
    map.Append("statusCode", apicore::json::Value(std::string("not a number")));
    return map;
  });
  EXPECT_FALSE(fake.GetJob("j1", GetJobRequest()));
}

}  // namespace
}  // namespace oxt::sdk
