/*
 * Tests the job-list helpers and ListJobs. Utf8Prefix is checked to cut only at character
 * boundaries, and JobRow for its cell layout, placeholder cells and name cutting and wrapping.
 * ListJobs runs against a FakeClient owned by the fixture, with checks on the one request it
 * sends, the table rows kept by the name pattern, the "no jobs" notice and error handling.
 */
#include "openapi_wrapper/job_list.h"

#include <gtest/gtest.h>

#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"

namespace oxt::wrapper {
namespace {

using sdk::OperationId;

TEST(Utf8PrefixTest, NeverEndsInsideACharacter) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string want;
  };
  // Trace of "ab\xE2\x82\xAC" with max 4: byte 4 is a continuation byte, so is byte 3, and byte 2
  // starts the character, giving "ab". With the four-byte character first the cut steps back to 0;
  // in that case NamePiece falls back to a plain byte cut.
  const Case cases[] = {
      {"abcdef", 4, "abcd"},
      {"abc", 4, "abc"},
      {"a\xC3\xA9" "b", 2, "a"},             // é would need bytes 2 and 3
      {"a\xC3\xA9" "b", 3, "a\xC3\xA9"},     // é ends exactly at the limit
      {"ab\xE2\x82\xAC", 4, "ab"},           // three-byte euro sign
      {"\xF0\x9F\x98\x80z", 3, ""},          // four-byte character first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Prefix(c.text, c.max), c.want) << c.text << " " << c.max;
  }
}

TEST(JobRowTest, CellsFollowTheTableRules) {
  // Priority and Duration are set to 0 to show that a present zero prints "0"; only an absent
  // Priority prints "-".
  const sdk::JobItem full = sdk::JobItem()
                                .SetDisplayName("n")
                                .SetJobId("j")
                                .SetWorkspaceId("w")
                                .SetWorkspaceName("wn")
                                .SetResourceId("r")
                                .SetResourceName("rn")
                                .SetJobType("TFJob")
                                .SetPriority(0)
                                .SetStatus("Running")
                                .SetUserId("u")
                                .SetGmtCreateTime("c")
                                .SetGmtSubmittedTime("s")
                                .SetGmtRunningTime("r")
                                .SetGmtFinishTime("f")
                                .SetDuration(0);
  EXPECT_EQ(JobRow(full, false), (util::Row{"n", "j", "u", "Running", "c", "s", "r", "f"}));
  EXPECT_EQ(JobRow(full, true), (util::Row{"n", "j", "w", "wn", "r", "rn", "TFJob", "0",
                                           "Running", "u", "c", "s", "r", "f", "0"}));
  // Absent fields: empty cells, except Priority which shows "-".
  const sdk::JobItem empty;
  EXPECT_EQ(JobRow(empty, false), util::Row(8, ""));
  // Fifteen detailed cells, of which index 7 is Priority.
  util::Row detailed(15, "");
  detailed[7] = "-";
  EXPECT_EQ(JobRow(empty, true), detailed);
}

TEST(JobRowTest, LongNamesAreCutOrWrapped) {
  const std::string a30(30, 'a');
  // 29 ASCII bytes then a two-byte character across the 30-byte mark.
  const std::string split = std::string(29, 'b') + "\xC3\xA9" "c";
  struct Case {
    std::string name;
    std::string brief;
    std::string detailed;
  };
  // A 30-byte name is kept whole. One byte over is cut after 30 bytes plus "..." in the brief
  // form, or wrapped in the detailed form; 65 bytes wrap into lines of 30, 30 and 5.
  const Case cases[] = {
      {a30, a30, a30},
      {a30 + "z", a30 + "...", a30 + "\nz"},
      {split, std::string(29, 'b') + "...", std::string(29, 'b') + "\n\xC3\xA9" "c"},
      {a30 + a30 + "12345", a30 + "...", a30 + "\n" + a30 + "\n12345"},
  };
  for (const Case& c : cases) {
    const auto job = sdk::JobItem().SetDisplayName(c.name);
    EXPECT_EQ(JobRow(job, false)[0], c.brief);
    EXPECT_EQ(JobRow(job, true)[0], c.detailed);
  }
}

// The fixture owns the fake and the factory hands out fake_.Handle(), so fake_.Calls() can be read
// after ListJobs returns.
class ListJobsTest : public ::testing::Test {
 protected:
  ClientFactory Factory() {
    return [this]() -> Result<std::unique_ptr<ClientWrapper>> { return fake_.Handle(); };
  }
  util::RootConfiguration root_ = [] {
    util::RootConfiguration r;
    r.AccessId = "AK";
    return r;
  }();
  EditionAndOutput edition_;
  sdk::FakeClient fake_;
};

// Only WorkspaceId is set, so ShowOwn is sent as false.
TEST_F(ListJobsTest, SendsOneRequestWithTheEditionsExtras) {
  ListJobsConfiguration config;
  config.WorkspaceId = "ws";
  // An empty answer means no job was received, and the default table output prints the notice
  // instead of a table.
  fake_.Reply(OperationId::ListJobs, sdk::ListJobsResponse());
  ASSERT_TRUE(ListJobs(edition_.Mgr(), Factory(), root_, config));
  EXPECT_EQ(edition_.Output(), "[OK] Get no jobs with your requested flags!\n");
  const auto calls = fake_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].id, OperationId::ListJobs);
  EXPECT_TRUE(calls[0].path.empty());
  EXPECT_EQ(calls[0].headers, (sdk::HeaderMap{{"x-test-edition", "AK/oxt"}}));
  // The string fields are always sent, even when empty. JobIds, ResourceId and ResourceQuotaName
  // are left out because BuildRequest sets them only when they are non-empty.
  EXPECT_EQ(apicore::model::ToJson(calls[0].Request<sdk::ListJobsRequest>()),
            R"({"DisplayName":"","EndTime":"","JobType":"","Order":"",)"
            R"("PageNumber":1,"PageSize":10,"ShowOwn":false,"SortBy":"",)"
            R"("StartTime":"","Status":"","WorkspaceId":"ws"})");
}

TEST_F(ListJobsTest, ServiceErrorIsReturnedWithNothingPrinted) {
  fake_.FailWith(OperationId::ListJobs, oxt::Error("boom"));
  ListJobsConfiguration config;
  // "(" does not compile, but the notice about it is printed only after a successful call, so a
  // failed call prints nothing.
  config.DisplayNameRegex = "(";  // the notice comes only after a good answer
  const auto r = ListJobs(edition_.Mgr(), Factory(), root_, config);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "boom");
  EXPECT_EQ(edition_.Output(), "");
}

TEST_F(ListJobsTest, RegexMatchesAnywhereInTheName) {
  sdk::ListJobsResponseBody body;
  body.SetJobs({sdk::JobItem().SetDisplayName("pre-train-1").SetJobId("j1"),
                sdk::JobItem().SetJobId("j2"),  // no name: matched as ""
                sdk::JobItem().SetDisplayName("eval").SetJobId("j3")});
  fake_.Reply(OperationId::ListJobs, sdk::ListJobsResponse().SetBody(body));
  ListJobsConfiguration config;
  // A partial match is enough, so "pre-train-1" matches "train", a missing name matches "^$", and
  // "eval" matches neither.
  config.DisplayNameRegex = "train|^$";
  ASSERT_TRUE(ListJobs(edition_.Mgr(), Factory(), root_, config));
  const std::string out = edition_.Output();
  EXPECT_NE(out.find("| pre-train-1 | j1 "), std::string::npos) << out;
  // The empty name cell is padded to the width of "pre-train-1".
  EXPECT_NE(out.find("|             | j2 "), std::string::npos) << out;
  // The unmatched job leaves no row at all.
  EXPECT_EQ(out.find("j3"), std::string::npos) << out;
}

}  // namespace
}  // namespace oxt::wrapper
