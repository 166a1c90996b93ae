/*
 * Drives each debugger operation against a FakeClient through the ClientFactory form, so no real
 * service is contacted. Each test registers replies with Reply or FailWith before calling an
 * operation. It then checks the returned text, what env_ captured as printed output, and the
 * requests the fake recorded in Calls(). Console input comes from `in_`, so prompts can be
 * answered from a string.
 */
#include "openapi_wrapper/debugger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "apicore/runtime/sdk_error.h"
#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/debugger_models.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"

namespace oxt::wrapper {
namespace {

namespace fs = std::filesystem;
using sdk::OperationId;

// Mirrors a service failure: the Error's text carries the "SDKError: " prefix, and the attached
// SDKError holds the bare message. Tests can then check both the printed text and `sdk->Message`.
Error ServiceError(const std::string& message) {
  Error e("SDKError: " + message, ErrorKind::kService);
  auto sdk = std::make_shared<apicore::SDKError>();
  sdk->Message = message;
  e.sdk = std::move(sdk);
  return e;
}

class DebuggerTest : public ::testing::Test {
 protected:
  // Prompts read from `in_` during the test. TearDown unhooks the stream so that no later test
  // reads from a destroyed object.
  void SetUp() override { util::SetInput(&in_); }
  void TearDown() override { util::SetInput(nullptr); }

  // Every client the factory hands out is a handle on the same `fake_`, so replies and the call
  // log are shared by all operations in a test.
  ClientFactory Factory() {
    return [this]() -> Result<std::unique_ptr<ClientWrapper>> { return fake_.Handle(); };
  }

  EditionAndOutput env_;
  std::istringstream in_;
  sdk::FakeClient fake_;
  util::RootConfiguration root_;
};

TEST_F(DebuggerTest, ListingsShowOneRowPerConfigurationAndNothingWithoutAny) {
  fake_.Reply(OperationId::ListDebuggerConfigTemplates,
              sdk::ListDebuggerConfigTemplatesResponse().SetBody(
                  sdk::ListDebuggerConfigTemplatesResponseBody().SetDebuggerConfigTemplates(
                      {sdk::DebuggerConfig()
                           .SetDebuggerConfigId("dct-1")
                           .SetDisplayName("gpu-util")
                           .SetDescription("GPU use"),
                       sdk::DebuggerConfig().SetDebuggerConfigId("dct-2")})));
  auto text = ListDebuggerConfigTemplates(env_.Mgr(), Factory(), root_, {.Name = "gpu"});
  ASSERT_TRUE(text) << text.error().text;
  EXPECT_EQ(*text,
            "+------------------+-------------+-------------+\n"
            "| DebuggerConfigId | DisplayName | Description |\n"
            "+------------------+-------------+-------------+\n"
            "| dct-1            | gpu-util    | GPU use     |\n"
            "+------------------+-------------+-------------+\n"
            "| dct-2            | <none>      | <none>      |\n"
            "+------------------+-------------+-------------+\n");
  EXPECT_EQ(fake_.Calls()[0].Request<sdk::ListDebuggerConfigTemplatesRequest>(),
            sdk::ListDebuggerConfigTemplatesRequest().SetDisplayName("gpu"));
  EXPECT_EQ(fake_.Calls()[0].headers, CallHeaders(env_.Mgr(), root_));

  // The body has a count but no list, so the table form gives an empty text. The default options
  // send an empty display name.
  fake_.Reply(OperationId::ListDebuggerConfigs,
              sdk::ListDebuggerConfigsResponse().SetBody(
                  sdk::ListDebuggerConfigsResponseBody().SetTotalCount(0)));
  EXPECT_EQ(ListDebuggerConfigs(env_.Mgr(), Factory(), root_, {}).value(), "");
  EXPECT_EQ(fake_.Calls(OperationId::ListDebuggerConfigs)[0]
                .Request<sdk::ListDebuggerConfigsRequest>(),
            sdk::ListDebuggerConfigsRequest().SetDisplayName(""));
}

TEST_F(DebuggerTest, SingleRecordsAndTheirAbsentBodies) {
  fake_.Reply(OperationId::GetDebuggerConfig,
              sdk::GetDebuggerConfigResponse().SetBody(sdk::GetDebuggerConfigResponseBody()
                                                           .SetDebuggerConfigId("dc-1")
                                                           .SetDisplayName("d")
                                                           .SetContent("{\"a\":1}")));
  EXPECT_EQ(GetDebuggerConfig(env_.Mgr(), Factory(), root_, {"dc-1"}).value(),
            "+------------------+-------------+-------------+---------+\n"
            "| DebuggerConfigId | DisplayName | Description | Content |\n"
            "+------------------+-------------+-------------+---------+\n"
            "| dc-1             | d           | <none>      | {\"a\":1} |\n"
            "+------------------+-------------+-------------+---------+\n");
  // The configuration ID is sent as a path part, not in a request body.
  EXPECT_EQ(fake_.Calls()[0].path, std::vector<std::string>{"dc-1"});

  fake_.Reply(OperationId::GetJobDebuggerConfig,
              sdk::GetJobDebuggerConfigResponse().SetBody(
                  sdk::GetJobDebuggerConfigResponseBody()
                      .SetDebuggerConfigId("dc-1")
                      .SetJobId("oxj-1")
                      .SetGmtCreateTime("2026-12-15T08:00:00Z")
                      .SetDebuggerConfigContent("c")));
  EXPECT_EQ(GetJobDebuggerConfig(env_.Mgr(), Factory(), root_, {"oxj-1"}).value(),
            "+------------------+-------+----------------------+-----------------------+\n"
            "| DebuggerConfigId | JobId |    GmtCreateTime     | DebuggerConfigContent |\n"
            "+------------------+-------+----------------------+-----------------------+\n"
            "| dc-1             | oxj-1 | 2026-12-15T08:00:00Z | c                     |\n"
            "+------------------+-------+----------------------+-----------------------+\n");

  // Answers without a body replace the earlier ones and must give empty text from both getters.
  fake_.Reply(OperationId::GetDebuggerConfig, sdk::GetDebuggerConfigResponse());
  fake_.Reply(OperationId::GetJobDebuggerConfig, sdk::GetJobDebuggerConfigResponse());
  EXPECT_EQ(GetDebuggerConfig(env_.Mgr(), Factory(), root_, {"dc-1"}).value(), "");
  EXPECT_EQ(GetJobDebuggerConfig(env_.Mgr(), Factory(), root_, {"oxj-1"}).value(), "");
}

TEST_F(DebuggerTest, ResultRowNeedsBothStatusAndIssues) {
  using apicore::json::Value;
  sdk::GetDebuggerResultResponseBody body;
  // The status keys are given as b then a, and one value contains "<" and ">". This checks the
  // sorted order and the escaping in the row.
  body.SetJobId("oxj-1")
      .SetJobDisplayName("mnist")
      .SetDebuggerJobStatus({{"b", Value(2)}, {"a", Value("<ok>")}})
      .SetDebuggerJobIssues({{"slow", Value(true)}});
  fake_.Reply(OperationId::GetDebuggerResult, sdk::GetDebuggerResultResponse().SetBody(body));
  const std::string rule =
      "+-------+----------------+------------------------------+-------------------+"
      "-------------------+\n";
  EXPECT_EQ(GetDebuggerResult(env_.Mgr(), Factory(), root_, {"oxj-1"}).value(),
            rule +
                "| JobId | JobDisplayName |      DebuggerJobStatus       | DebuggerReportURL "
                "| DebuggerJobIssues |\n" +
                rule +
                "| oxj-1 | mnist          | {\"a\":\"\\u003cok\\u003e\",\"b\":2} | <none>"
                "            | {\"slow\":true}     |\n" +
                rule);

  // With the issues removed, only the heading remains, and its columns shrink to the header
  // widths.
  body.DebuggerJobIssues.reset();
  fake_.Reply(OperationId::GetDebuggerResult, sdk::GetDebuggerResultResponse().SetBody(body));
  EXPECT_EQ(GetDebuggerResult(env_.Mgr(), Factory(), root_, {"oxj-1"}).value(),
            "+-------+----------------+-------------------+-------------------+---------------"
            "----+\n"
            "| JobId | JobDisplayName | DebuggerJobStatus | DebuggerReportURL | DebuggerJobIss"
            "ues |\n"
            "+-------+----------------+-------------------+-------------------+---------------"
            "----+\n");
}

// The printed line adds "error: " to the error text, and the returned error still carries the
// service message.
TEST_F(DebuggerTest, GetterErrorsAreShownThenReturned) {
  fake_.FailWith(OperationId::GetDebuggerResult, ServiceError("job not found"));
  auto r = GetDebuggerResult(env_.Mgr(), Factory(), root_, {"oxj-1"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().sdk->Message, "job not found");
  EXPECT_EQ(env_.Output(), "error: SDKError: job not found\n");
}

TEST_F(DebuggerTest, EmptyIdsFailBeforeAnyRequest) {
  EXPECT_EQ(GetDebuggerConfig(env_.Mgr(), Factory(), root_, {""}).error().text,
            "debugger_config_id can not be empty");
  EXPECT_EQ(GetJobDebuggerConfig(env_.Mgr(), Factory(), root_, {""}).error().text,
            "job_id can not be empty");
  EXPECT_EQ(GetDebuggerResult(env_.Mgr(), Factory(), root_, {""}).error().text,
            "job_id can not be empty");
  // Force is set so that no prompt can stand in for the missing ID check. Nothing is sent and
  // nothing is printed.
  EXPECT_FALSE(DeleteDebuggerConfig(env_.Mgr(), Factory(), root_, {"", {.Force = true}}));
  EXPECT_FALSE(StopDebuggerJobs(env_.Mgr(), Factory(), root_, {"", {.Force = true}}));
  EXPECT_TRUE(fake_.Calls().empty());
  EXPECT_EQ(env_.Output(), "");
}

TEST_F(DebuggerTest, CreateSendsTheFileAndShowsTheNewId) {
  EXPECT_EQ(CreateDebuggerConfig(env_.Mgr(), Factory(), root_, {}).error().text,
            "debugger config path can not be empty");
  // A path that cannot be read fails with an I/O error. Like the empty path, it must not reach the
  // fake.
  EXPECT_EQ(CreateDebuggerConfig(env_.Mgr(), Factory(), root_, {"/nonexistent/oxt-dc.json", "", ""})
                .error()
                .kind,
            ErrorKind::kIo);
  EXPECT_TRUE(fake_.Calls().empty());

  // The process ID in the name gives each concurrent test process its own file.
  const fs::path file =
      fs::temp_directory_path() / ("oxt-dc-" + std::to_string(getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << "{\"rules\": [\"gpu\"]}\n";
  fake_.Reply(OperationId::CreateDebuggerConfig,
              sdk::CreateDebuggerConfigResponse().SetBody(
                  sdk::CreateDebuggerConfigResponseBody().SetDebuggerConfigId("dc-9").SetRequestId(
                      "req-1")));
  ASSERT_TRUE(CreateDebuggerConfig(env_.Mgr(), Factory(), root_,
                                   {file.string(), "gpu-watch", "watches GPUs"}));
  fs::remove(file);
  // The request must hold the file's exact bytes, including the newline. Request equality does not
  // depend on the order in which setters were called.
  EXPECT_EQ(fake_.Calls()[0].Request<sdk::CreateDebuggerConfigRequest>(),
            sdk::CreateDebuggerConfigRequest()
                .SetContent("{\"rules\": [\"gpu\"]}\n")
                .SetDescription("watches GPUs")
                .SetDisplayName("gpu-watch"));
  // The new ID and request ID come out as a printed table; the function itself returns no text.
  EXPECT_EQ(env_.Output(),
            "+------------------+-----------+\n"
            "| DebuggerConfigId | RequestId |\n"
            "+------------------+-----------+\n"
            "| dc-9             | req-1     |\n"
            "+------------------+-----------+\n");
}

TEST_F(DebuggerTest, DeleteAndStopAskFirstAndANoSendsNothing) {
  fake_.Reply(OperationId::DeleteDebuggerConfig, sdk::DeleteDebuggerConfigResponse());
  fake_.Reply(OperationId::StopDebuggerJobs, sdk::StopDebuggerJobsResponse());

  // The two lines "no" and "n" decline both prompts. The prompts carry " [Y/n]" with no newline,
  // and no request is sent.
  in_.str("no\nn\n");
  ASSERT_TRUE(DeleteDebuggerConfig(env_.Mgr(), Factory(), root_, {"dc-1", {}}));
  ASSERT_TRUE(StopDebuggerJobs(env_.Mgr(), Factory(), root_, {"oxj-1", {}}));
  EXPECT_TRUE(fake_.Calls().empty());
  EXPECT_EQ(env_.Output(),
            "Are you sure to delete the debugger config [dc-1] ? [Y/n]"
            "Are you sure to stop job [oxj-1] debugger profiling? [Y/n]");

  // The previous reads hit the end of the stream. clear() resets its state so that the new
  // contents can be read.
  in_.clear();
  in_.str("yes\n");
  // The forced delete asks nothing, so the single "yes" is left for the stop prompt.
  ASSERT_TRUE(DeleteDebuggerConfig(env_.Mgr(), Factory(), root_, {"dc-1", {.Force = true}}));
  ASSERT_TRUE(StopDebuggerJobs(env_.Mgr(), Factory(), root_, {"oxj-1", {}}));
  ASSERT_EQ(fake_.Calls().size(), 2u);
  EXPECT_EQ(fake_.Calls()[0].path, std::vector<std::string>{"dc-1"});
  EXPECT_EQ(fake_.Calls()[1].Request<sdk::StopDebuggerJobsRequest>(),
            sdk::StopDebuggerJobsRequest().SetJobId("oxj-1"));
  // ends_with is used because the output still holds the prompts from the first half. Info lines
  // begin with "[OK] ".
  EXPECT_TRUE(env_.Output().ends_with(
      "[OK] Debugger config dc-1 deleted.\n"
      "Are you sure to stop job [oxj-1] debugger profiling? [Y/n]"
      "[OK] Stopping debugger job for job oxj-1.\n"))
      << env_.Output();
}

}  // namespace
}  // namespace oxt::wrapper
