/*
 * Tests the workspace wrappers against a fake client. Each fixture test queues a canned answer per
 * operation with Reply, runs a wrapper through a factory that asks the fake for a handle, and
 * reads the recorded calls back to compare the request that was built. Member parsing is tested as
 * a plain function with no client. The checks cover the request fields, the failure on an answer
 * without an ID, the JSON and table output, and IDs that are refused before the fake sees any
 * call.
 */
#include "openapi_wrapper/workspace.h"

#include <gtest/gtest.h>

#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"

namespace oxt::wrapper {
namespace {

using sdk::OperationId;

class WorkspaceTest : public ::testing::Test {
 protected:
  // The returned factory captures this, so every client it hands out comes from fake_ and every
  // call lands where Calls() reads it. The fixture must outlive any factory taken from it.
  ClientFactory Factory() {
    return [this]() -> Result<std::unique_ptr<ClientWrapper>> { return fake_.Handle(); };
  }
  util::RootConfiguration root_;
  EditionAndOutput edition_;
  sdk::FakeClient fake_;
};

// Builds an expected Member from an id and a type, so the expectations below stay on one line per
// member.
sdk::Member M(const char* id, const char* type) {
  return sdk::Member().SetMemberId(id).SetMemberType(type);
}

// " alice = WorkspaceAdmin " trims on both sides of "=". "carol=Owner" and "dave=workspaceadmin"
// fall back to WorkspaceUser because the match is exact and case-sensitive. The erin case shows
// that a second "=" and the text after it leave the type WorkspaceAdmin. "frank=" with nothing
// after "=" gets the default.
TEST(WorkspaceMembers, TrimsBlanksAndKeepsOnlyKnownTypes) {
  EXPECT_EQ(WorkspaceMembers({" alice = WorkspaceAdmin ", "bob", "carol=Owner",
                              "dave=workspaceadmin", "erin=WorkspaceAdmin=x", "frank="}),
            (std::vector<sdk::Member>{M("alice", "WorkspaceAdmin"), M("bob", "WorkspaceUser"),
                                      M("carol", "WorkspaceUser"), M("dave", "WorkspaceUser"),
                                      M("erin", "WorkspaceAdmin"), M("frank", "WorkspaceUser")}));
}

TEST_F(WorkspaceTest, CreateSendsMembersAndQuotaReferences) {
  fake_.Reply(OperationId::CreateWorkspace,
              sdk::CreateWorkspaceResponse().SetBody(
                  sdk::CreateWorkspaceResponseBody().SetWorkspaceId("ws-1")));
  EXPECT_EQ(CreateWorkspace(edition_.Mgr(), Factory(), root_,
                            {.Members = {"alice=WorkspaceAdmin", "bob"}, .Quotas = {"q-1"},
                             .WorkspaceName = "vision"})
                .value(),
            "ws-1");
  // Each member must carry its parsed type, and each quota string must arrive as a Quota holding
  // only that ID.
  EXPECT_EQ(fake_.Calls()[0].Request<sdk::CreateWorkspaceRequest>(),
            sdk::CreateWorkspaceRequest()
                .SetWorkspaceName("vision")
                .SetMembers({M("alice", "WorkspaceAdmin"), M("bob", "WorkspaceUser")})
                .SetQuotas({sdk::Quota().SetQuotaId("q-1")}));
}

// The three answers are no body, a body without an ID, and an empty ID. All three must give the
// same "create workspace failed" text.
TEST_F(WorkspaceTest, CreateAnswerWithoutIdIsAFailure) {
  for (const auto& resp :
       {sdk::CreateWorkspaceResponse(),
        sdk::CreateWorkspaceResponse().SetBody(sdk::CreateWorkspaceResponseBody()),
        sdk::CreateWorkspaceResponse().SetBody(
            sdk::CreateWorkspaceResponseBody().SetWorkspaceId(""))}) {
    fake_.Reply(OperationId::CreateWorkspace, resp);
    auto id = CreateWorkspace(edition_.Mgr(), Factory(), root_, {});
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().text, "create workspace failed");
  }
}

TEST_F(WorkspaceTest, GetPrintsTheBodyAndListTheTable) {
  fake_.Reply(OperationId::GetWorkspace,
              sdk::GetWorkspaceResponse().SetBody(sdk::GetWorkspaceResponseBody().SetWorkspace(
                  sdk::Workspace().SetWorkspaceId("ws-1"))));
  // The body comes back as JSON indented three spaces per level, with the key order of the
  // response model.
  EXPECT_EQ(GetWorkspace(edition_.Mgr(), Factory(), root_, "ws-1").value(),
            "{\n   \"Workspace\": {\n      \"WorkspaceId\": \"ws-1\"\n   }\n}");
  fake_.Reply(OperationId::ListWorkspaces,
              sdk::ListWorkspacesResponse().SetBody(sdk::ListWorkspacesResponseBody().SetWorkspaces(
                  {sdk::Workspace().SetWorkspaceName("v").SetWorkspaceId("ws-1").SetCreator("u")
                       .SetGmtCreateTime("2024-06-01T00:00:00Z")})));
  // The expected row lists name, ID, creator and creation time, the order in which WorkspaceRow
  // lays out the workspace's fields.
  EXPECT_EQ(ListWorkspaces(edition_.Mgr(), Factory(), root_,
                           {.PageNumber = 1, .PageSize = 10, .SortBy = "WorkspaceName",
                            .Order = "desc"})
                .value(),
            util::GetPrettyString({{"v", "ws-1", "u", "2024-06-01T00:00:00Z"}}, WorkspaceHeader()));
  // Paging and sorting options must pass into the request unchanged.
  EXPECT_EQ(fake_.Calls(OperationId::ListWorkspaces)[0].Request<sdk::ListWorkspacesRequest>(),
            sdk::ListWorkspacesRequest().SetPageNumber(1).SetPageSize(10).SetSortBy(
                "WorkspaceName").SetOrder("desc"));
}

// Delete refuses an empty ID, "/", "?", "#" and the dot segments, because each of these would
// change the request path. Get is checked only with the empty and dot IDs.
TEST_F(WorkspaceTest, IdsThatAddressSomethingElseFailBeforeAnyRequest) {
  for (const char* id : {"", "ws/1", "ws?x", "ws#x", ".", ".."}) {
    EXPECT_FALSE(DeleteWorkspace(edition_.Mgr(), Factory(), root_, {.WorkspaceId = id})) << id;
  }
  for (const char* id : {"", ".", ".."}) {
    EXPECT_FALSE(GetWorkspace(edition_.Mgr(), Factory(), root_, id)) << id;
  }
  // None of the refused IDs may have produced a call on the fake.
  EXPECT_TRUE(fake_.Calls().empty());
  fake_.Reply(OperationId::DeleteWorkspace, sdk::DeleteWorkspaceResponse());
  EXPECT_EQ(DeleteWorkspace(edition_.Mgr(), Factory(), root_, {.WorkspaceId = "ws-1"}).value(),
            std::nullopt);
  // A plain ID becomes the only path element. An answer without a body comes back as nullopt, not
  // as an error.
  EXPECT_EQ(fake_.Calls()[0].path, std::vector<std::string>{"ws-1"});
}

}  // namespace
}  // namespace oxt::wrapper
