/*
 * Tests the code-source and data-source wrappers against a fake service client. The tests check
 * the requests sent, the tables printed, the masking of access tokens, the confirmation prompt on
 * delete, and the refusal of empty IDs. The fixture queues replies on fake_, captures printed
 * output through out_, and feeds prompt answers from an in-memory stream. RowCells picks single
 * table lines out of the captured text.
 */
#include "openapi_wrapper/sources.h"

#include <gtest/gtest.h>

#include <sstream>

#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "sdk/ryl-oxt-20201203/client/source_models.h"

namespace oxt::wrapper {
namespace {

using sdk::OperationId;

class SourcesTest : public ::testing::Test {
 protected:
  // The access ID set here appears in the edition header that the create test expects ("AK/oxt").
  SourcesTest() { root_.AccessId = "AK"; }
  // Resets the console input so later tests do not read from this fixture's destroyed stream.
  ~SourcesTest() override { util::SetInput(nullptr); }
  ClientFactory Factory() {
    return [this]() -> Result<std::unique_ptr<ClientWrapper>> { return fake_.Handle(); };
  }
  // Replaces the stream's text and points console input at it, so each call starts a fresh answer.
  void Answer(const std::string& text) {
    in_.str(text);
    util::SetInput(&in_);
  }
  // The cells of the table line that starts with `first`, trimmed.
  std::vector<std::string> RowCells(const std::string& first) const {
    // Each line is split on '|'. A leading '|' gives an empty first cell, which is dropped on a
    // match, and lines with two cells or fewer are skipped. Example: "| cs-1 | r-1 |" splits into
    // "", "cs-1", "r-1" and returns {"cs-1", "r-1"}.
    std::istringstream lines(out_.Output());
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> cells;
      std::istringstream parts(line);
      for (std::string cell; std::getline(parts, cell, '|');) {
        const auto b = cell.find_first_not_of(' ');
        const auto e = cell.find_last_not_of(' ');
        // A cell of only spaces trims to "", which lets RowCells("") find the footer by its empty
        // first column.
        cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
      }
      // Only the first matching line is returned; a later line with the same first cell is never
      // reached.
      if (cells.size() > 2 && cells[1] == first) {
        return std::vector<std::string>(cells.begin() + 1, cells.end());
      }
    }
    return {};
  }

  util::RootConfiguration root_;
  EditionAndOutput out_;
  sdk::FakeClient fake_;
  std::istringstream in_;
};

TEST(SourcesHelpersTest, MaskFooterAndFieldRows) {
  EXPECT_EQ(MaskToken(""), "");
  // A one-character token and a long one get equal masks, so the mask does not depend on length.
  EXPECT_EQ(MaskToken("x"), MaskToken("a-much-longer-token-value"));
  EXPECT_EQ(MaskToken("x").find('x'), std::string::npos);
  // Four columns leave two empty cells before the label and the count.
  EXPECT_EQ(TotalFooter(4, 37), (util::Row{"", "", "Total", "37"}));

  apicore::json::Object record;
  record.Set("A", "a");
  record.Set("N", std::int64_t{7});
  record.Set("E", "");
  EXPECT_EQ(FieldRows(record, {"N", "Missing", "A", "E"}),
            (std::vector<util::Row>{{"N", "7"}, {"Missing", "<none>"}, {"A", "a"}, {"E", ""}}));
}

// Only four fields are set, yet the request carries all seven, the rest as "".
TEST_F(SourcesTest, CreateCodeSourceSendsEveryFieldAlsoEmpty) {
  fake_.Reply(OperationId::CreateCodeSource,
              sdk::CreateCodeSourceResponse().SetBody(
                  sdk::CreateCodeSourceResponseBody().SetCodeSourceId("cs-1").SetRequestId("r-1")));
  CreateCodeSourceConfiguration c;
  c.DisplayName = "n";
  c.CodeRepo = "https://git.local/a.git";
  c.CodeBranch = "master";
  c.MountPath = "/root/code/";
  ASSERT_TRUE(CreateCodeSource(out_.Mgr(), Factory(), root_, c));
  const auto calls = fake_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  const auto& call = calls[0];
  EXPECT_EQ(call.Request<sdk::CreateCodeSourceRequest>(),
            sdk::CreateCodeSourceRequest()
                .SetDisplayName("n")
                .SetDescription("")
                .SetCodeRepo("https://git.local/a.git")
                .SetCodeBranch("master")
                .SetMountPath("/root/code/")
                .SetCodeRepoUserName("")
                .SetCodeRepoAccessToken(""));
  // The header comes from the test edition behind out_.Mgr(), built from the access ID set in the
  // fixture.
  EXPECT_EQ(call.headers, (sdk::HeaderMap{{"x-test-edition", "AK/oxt"}}));
  EXPECT_EQ(RowCells("cs-1"), (std::vector<std::string>{"cs-1", "r-1"}));
}

TEST_F(SourcesTest, CodeSourceListHasFooterAndMaskedTokens) {
  const auto body =
      sdk::ListCodeSourcesResponseBody()
          .SetCodeSources({sdk::CodeSourceItem().SetCodeSourceId("cs-1").SetCodeRepoAccessToken(
                               "ghp_secret"),
                           sdk::CodeSourceItem().SetCodeSourceId("cs-2").SetCodeRepoAccessToken("")})
          .SetTotalCount(23);
  fake_.Reply(OperationId::ListCodeSources, sdk::ListCodeSourcesResponse().SetBody(body));
  // Aggregate order is SortBy, Order, DisplayName, PageNumber, PageSize.
  ListCodeSourceConfiguration c{"GmtCreateTime", "desc", "x", 2, 5};
  ASSERT_TRUE(ListCodeSources(out_.Mgr(), Factory(), root_, c));
  EXPECT_EQ(fake_.Calls()[0].Request<sdk::ListCodeSourcesRequest>(),
            sdk::ListCodeSourcesRequest()
                .SetSortBy("GmtCreateTime")
                .SetOrder("desc")
                .SetDisplayName("x")
                .SetPageNumber(2)
                .SetPageSize(5));
  const std::string out = out_.Output();
  EXPECT_EQ(out.find("ghp_secret"), std::string::npos) << out;
  // Index 7 is the CodeRepoAccessToken column of the listing header.
  EXPECT_EQ(RowCells("cs-1")[7], std::string(kTokenMask));
  EXPECT_EQ(RowCells("cs-2")[7], "");
  // The footer: empty cells, then "Total" and the service's count.
  const auto footer = RowCells("");
  // The footer spans all 11 columns and carries the service's TotalCount of 23, not the two rows
  // shown.
  ASSERT_EQ(footer.size(), 11u) << out;
  EXPECT_EQ(footer[9], "Total");
  EXPECT_EQ(footer[10], "23");
}

// A reply without a body and a reply with an empty body both give only their notice.
TEST_F(SourcesTest, EmptyListsPrintTheirNotice) {
  fake_.Reply(OperationId::ListCodeSources, sdk::ListCodeSourcesResponse());
  fake_.Reply(OperationId::ListDataSources,
              sdk::ListDataSourcesResponse().SetBody(sdk::ListDataSourcesResponseBody()));
  ASSERT_TRUE(ListCodeSources(out_.Mgr(), Factory(), root_, {}));
  ASSERT_TRUE(ListDataSources(out_.Mgr(), Factory(), root_, {}));
  EXPECT_EQ(out_.Output(),
            "[OK] No code-sources found with your requested flags!\n"
            "[OK] No data-sources found with your requested flags!\n");
}

TEST_F(SourcesTest, OneObjectIsAFieldTableInOrder) {
  fake_.Reply(OperationId::GetCodeSource,
              sdk::GetCodeSourceResponse().SetBody(sdk::GetCodeSourceResponseBody()
                                                       .SetCodeSourceId("cs-1")
                                                       .SetCodeRepoAccessToken("tok")
                                                       .SetMountPath("/root/code/")
                                                       .SetRequestId("r")));
  ASSERT_TRUE(GetCodeSource(out_.Mgr(), Factory(), root_, "cs-1"));
  EXPECT_EQ(fake_.Calls()[0].path, std::vector<std::string>{"cs-1"});
  const std::string out = out_.Output();
  EXPECT_EQ(out.find("tok"), std::string::npos) << out;
  EXPECT_EQ(RowCells("CodeRepoAccessToken")[1], std::string(kTokenMask));
  EXPECT_EQ(RowCells("CodeBranch")[1], "<none>");
  EXPECT_EQ(out.find("RequestId"), std::string::npos);  // not among the fields
  const char* order[] = {"CodeSourceId", "DisplayName", "Description", "CodeRepo",
                         "CodeBranch",   "CodeCommit",  "CodeRepoUserName",
                         "CodeRepoAccessToken", "MountPath", "UserId", "GmtCreateTime",
                         "GmtModifyTime"};
  std::size_t at = 0;
  for (const char* field : order) {
    // Each search starts at the previous match, so the loop checks both presence and order.
    const std::size_t next = out.find(std::string("| ") + field + " ", at);
    ASSERT_NE(next, std::string::npos) << field << "\n" << out;
    at = next;
  }

  fake_.Reply(OperationId::GetDataSource,
              sdk::GetDataSourceResponse().SetBody(
                  sdk::GetDataSourceResponseBody().SetDataSourceId("ds-1").SetPath("")));
  ASSERT_TRUE(GetDataSource(out_.Mgr(), Factory(), root_, "ds-1"));
  EXPECT_EQ(RowCells("Endpoint")[1], "<none>");
  // An empty Path prints as "", while the unset Endpoint prints the absent text.
  EXPECT_EQ(RowCells("Path")[1], "");
}

TEST_F(SourcesTest, CreateDataSourceSendsEveryFieldAndSaysSo) {
  fake_.Reply(OperationId::CreateDataSource,
              sdk::CreateDataSourceResponse().SetBody(
                  sdk::CreateDataSourceResponseBody().SetDataSourceId("ds-1").SetRequestId("r")));
  CreateDataSourceConfiguration c;
  c.DataSourceType = "nas";
  c.DisplayName = "d";
  ASSERT_TRUE(CreateDataSource(out_.Mgr(), Factory(), root_, c));
  EXPECT_EQ(fake_.Calls()[0].Request<sdk::CreateDataSourceRequest>(),
            sdk::CreateDataSourceRequest()
                .SetDataSourceType("nas")
                .SetDescription("")
                .SetDisplayName("d")
                .SetEndpoint("")
                .SetFileSystemId("")
                .SetMountPath("")
                .SetOptions("")
                .SetPath(""));
  // The success notice is the last line printed.
  EXPECT_TRUE(out_.Output().ends_with("[OK] Data source is created\n")) << out_.Output();
}

// "n" declines: the result is false, no call is made, and only the prompt with its " [Y/n]" suffix
// is printed. "yes" accepts. A forced delete never reads the empty answer.
TEST_F(SourcesTest, DeleteAsksUnlessForced) {
  fake_.Reply(OperationId::DeleteCodeSource, sdk::DeleteCodeSourceResponse());
  fake_.Reply(OperationId::DeleteDataSource, sdk::DeleteDataSourceResponse());

  Answer("n\n");
  auto declined = DeleteCodeSource(out_.Mgr(), Factory(), root_, {"cs-1", {}});
  ASSERT_TRUE(declined);
  EXPECT_FALSE(*declined);
  EXPECT_TRUE(fake_.Calls().empty());
  EXPECT_EQ(out_.Output(), "Are you sure to delete the code source [cs-1] ? [Y/n]");

  Answer("yes\n");
  auto agreed = DeleteDataSource(out_.Mgr(), Factory(), root_, {"ds-1", {}});
  ASSERT_TRUE(agreed && *agreed);
  Answer("");  // never read
  auto forced = DeleteCodeSource(out_.Mgr(), Factory(), root_, {"cs-2", {.Force = true}});
  ASSERT_TRUE(forced && *forced);
  ASSERT_EQ(fake_.Calls().size(), 2u);
  EXPECT_EQ(fake_.Calls()[0].path, std::vector<std::string>{"ds-1"});
  EXPECT_EQ(fake_.Calls()[1].path, std::vector<std::string>{"cs-2"});
  // The forced delete prints neither a prompt nor the ID.
  EXPECT_EQ(out_.Output().find("cs-2"), std::string::npos);
}

// Empty IDs fail before any call, even when forced. A service error's text passes through
// unchanged and nothing is printed.
TEST_F(SourcesTest, EmptyIdsAndServiceErrorsFail) {
  EXPECT_FALSE(GetCodeSource(out_.Mgr(), Factory(), root_, ""));
  EXPECT_FALSE(GetDataSource(out_.Mgr(), Factory(), root_, ""));
  EXPECT_FALSE(DeleteCodeSource(out_.Mgr(), Factory(), root_, {"", {.Force = true}}));
  EXPECT_FALSE(DeleteDataSource(out_.Mgr(), Factory(), root_, {"", {.Force = true}}));
  EXPECT_TRUE(fake_.Calls().empty());

  fake_.FailWith(OperationId::CreateCodeSource, oxt::Error("denied"));
  const auto r = CreateCodeSource(out_.Mgr(), Factory(), root_, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "denied");
  EXPECT_EQ(out_.Output(), "");
}

}  // namespace
}  // namespace oxt::wrapper
