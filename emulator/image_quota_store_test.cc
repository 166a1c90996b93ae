/*
 * Exercises ImageQuotaStore through its member-function operations against a seed shared with a
 * JobStore, and decodes each answer with the client's own response types, so field names and
 * shapes are checked the way a client sees them. The fixture loads the same seed into the job
 * store first and into the image store second, because saving an image asks the job store whether
 * its pod exists. Each test then drives one family of operations: images, instance specs, quotas
 * together with workspaces, and seed errors.
 */
#include "image_quota_store.h"

#include <gtest/gtest.h>

#include <string>

#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"

namespace oxt::emulator {
namespace {

// One running job with pod abc-worker-0 for CreateImage to find, one GPU image, two specs listed
// smallest first, and quota q-1, whose CPU total a test later changes.
constexpr char kSeed[] = R"({
  "Jobs": [{"JobId": "abc", "Status": "Running", "Pods": [{"PodId": "abc-worker-0"}]}],
  "Images": [{"ImageId": "image-1", "ImageTag": "tf:1", "ImageUrl": "r/tf:1",
              "AcceleratorType": "GPU", "GmtCreateTime": "2024-01-01T00:00:00Z"}],
  "KavoSpecs": [{"InstanceType": "small", "Cpu": 2, "Memory": 4},
                {"InstanceType": "large", "Cpu": 8, "Gpu": 1, "Memory": 32}],
  "Quotas": [{"QuotaId": "q-1", "QuotaName": "team", "TotalQuota": {"CPU": "4"}}]
})";

class ImageQuotaStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed is a literal, so parsing is taken to succeed.
    const json::Value seed = json::Parse(kSeed).value();
    // The job store is loaded first because the store holds a reference to jobs_ and needs its
    // pods for CreateImage.
    ASSERT_TRUE(jobs_.LoadSeed(seed));
    ASSERT_TRUE(store_.LoadSeed(seed));
  }
  // Calls one operation through a member pointer. The maps and body live in this frame, so the
  // references in StoreCall stay valid for the whole call.
  StoreAnswer Call(StoreAnswer (ImageQuotaStore::*op)(const StoreCall&),
                   std::map<std::string, std::string> path = {},
                   std::map<std::string, std::string> query = {}, std::string body = "") {
    return (store_.*op)(StoreCall{path, query, body, caller_});
  }
  // The answer decoded as the client decodes it.
  template <class Body>
  Body Decode(const StoreAnswer& answer) {
    // A non-200 answer is reported with the store's message, but decoding still goes on. A body
    // that does not decode yields a default Body, so the test reaches its own checks.
    EXPECT_EQ(answer.status, 200) << answer.message;
    // Round-trips through JSON text so the client's decoder sees exactly what the service would
    // send.
    auto body = apicore::model::FromJson<Body>(json::Write(json::Value(answer.body)));
    EXPECT_TRUE(body.has_value()) << body.error().text;
    return body.value_or(Body());
  }

  // The caller becomes the creator of any workspace it makes, which GetWorkspace later reports as
  // admin.
  std::string caller_ = "AK1";
  JobStore jobs_{StoreSettings{}};
  ImageQuotaStore store_{jobs_};
};

TEST_F(ImageQuotaStoreTest, ImagesAreListedFilteredSavedAndDeleted) {
  using S = ImageQuotaStore;
  // The filter says "gpu" while the seed says "GPU", so the match must ignore case.
  auto gpu = Decode<sdk::ListImagesResponseBody>(
      Call(&S::ListImages, {}, {{"AcceleratorType", "gpu"}}));
  ASSERT_EQ(gpu.Images->size(), 1u);
  EXPECT_EQ((*gpu.Images)[0].ImageUrl, "r/tf:1");

  auto saved = Decode<sdk::CreateImageReponseBody>(
      Call(&S::CreateImage, {{"JobId", "abc"}, {"PodId", "abc-worker-0"}}, {},
           R"({"ImageTag": "mine:v1", "JobId": "abc", "PodId": "abc-worker-0", "IsShared": true})"));
  // A saved image's URL is the registry host, then "saved/", then the tag.
  EXPECT_EQ(saved.ImageUrl, "registry.oxt.example/saved/mine:v1");
  // abc-worker-9 is not a pod of job abc.
  EXPECT_EQ(Call(&S::CreateImage, {{"JobId", "abc"}, {"PodId", "abc-worker-9"}}, {},
                 R"({"ImageTag": "x"})")
                .code,
            "PodNotFound");

  // Even with an empty AuthorId, the URL is the host followed by the tag exactly as given.
  auto synced = Decode<sdk::SyncImageResponseBody>(
      Call(&S::SyncImage, {}, {}, R"({"ImageTag": "a/b:1", "AuthorId": ""})"));
  EXPECT_EQ(synced.ImageUrl, "registry.oxt.example/a/b:1");
  auto job = Decode<sdk::CreateImageSyncJobResponseBody>(Call(
      &S::CreateImageSyncJob, {}, {}, R"({"ImageName": "pt", "ImageUrl": "docker.example/pt"})"));
  // ImageName has no tag, so the URL gets the "public/" prefix and ":latest".
  EXPECT_EQ(job.ImageUrl, "registry.oxt.example/public/pt:latest");
  // The seeded image plus the saved, synced and sync-job images make four.
  EXPECT_EQ(Decode<sdk::ListImagesResponseBody>(Call(&S::ListImages)).Images->size(), 4u);

  auto warm = Decode<sdk::CreateImageWarmUpJobResponseBody>(
      Call(&S::CreateImageWarmUpJob, {{"ImageId", "image-1"}}));
  EXPECT_EQ(warm.ImageID, "image-1");
  auto deleted = Decode<sdk::DeleteImageResponseBody>(
      Call(&S::DeleteImage, {}, {}, R"({"ImageTag": "tf:1"})"));
  EXPECT_EQ(deleted.ImageUrl, "r/tf:1");
  // The image is already gone, so a second delete answers 404.
  EXPECT_EQ(Call(&S::DeleteImage, {}, {}, R"({"ImageTag": "tf:1"})").status, 404);
}

TEST_F(ImageQuotaStoreTest, SpecsSortByMemoryAndPage) {
  // PageSize 1 returns only the spec with the most memory, while TotalCount still counts both
  // specs.
  auto page = Decode<sdk::ListKavoSpecsResponseBody>(
      Call(&ImageQuotaStore::ListKavoSpecs, {}, {{"PageSize", "1"}}));
  ASSERT_EQ(page.KavoSpecs->size(), 1u);
  EXPECT_EQ((*page.KavoSpecs)[0].InstanceType, "large");
  EXPECT_EQ((*page.KavoSpecs)[0].Gpu, 1);
  EXPECT_EQ(page.TotalCount, 2);
}

TEST_F(ImageQuotaStoreTest, QuotasAndWorkspacesLiveTogether) {
  using S = ImageQuotaStore;
  auto created = Decode<sdk::CreateQuotaResponseBody>(Call(
      &S::CreateQuota, {}, {},
      R"({"QuotaName": "gpu", "QuotaType": "oxt", "QuotaDetail": {"CPU": "8", "Memory": "10Gi"}})"));
  ASSERT_TRUE(created.QuotaId);
  auto quota = Decode<sdk::GetQuotaResponseBody>(Call(&S::GetQuota, {{"QuotaId", *created.QuotaId}}));
  EXPECT_EQ(quota.TotalQuota->Memory, "10Gi");
  // A new quota that no workspace uses reports zero CPU used.
  EXPECT_EQ(quota.UsedQuota->CPU, "0");
  // Only the status matters here, and Decode checks it.
  Decode<sdk::UpdateQuotaResponseBody>(Call(&S::UpdateQuota, {{"QuotaId", "q-1"}}, {},
                                            R"({"QuotaName": "", "QuotaDetail": {"CPU": "6"}})"));
  auto list = Decode<sdk::ListQuotasResponseBody>(Call(&S::ListQuotas, {}, {{"Order", "asc"}}));
  ASSERT_EQ(list.Quotas->size(), 2u);
  EXPECT_EQ((*list.Quotas)[0].QuotaName, "gpu");
  EXPECT_EQ((*list.Quotas)[1].QuotaName, "team");  // an empty name keeps the old one
  EXPECT_EQ((*list.Quotas)[1].TotalQuota->CPU, "6");

  auto ws = Decode<sdk::CreateWorkspaceResponseBody>(Call(
      &S::CreateWorkspace, {}, {},
      R"({"WorkspaceName": "vision", "Members": [{"MemberId": "bob", "MemberType": "WorkspaceAdmin"}],
          "Quotas": [{"QuotaId": "q-1"}]})"));
  ASSERT_TRUE(ws.WorkspaceId);
  auto got = Decode<sdk::GetWorkspaceResponseBody>(Call(&S::GetWorkspace, {{"WorkspaceId", *ws.WorkspaceId}}));
  EXPECT_EQ(got.IsWorkspaceAdmin, true);  // the creator
  // The workspace reports its quota by name, taken from q-1, and its total resources follow q-1's
  // updated CPU of 6.
  EXPECT_EQ((*got.Workspace->Quotas)[0].QuotaName, "team");
  EXPECT_EQ((*got.Workspace->WorkspaceAdmins)[0].MemberId, "bob");
  EXPECT_EQ(got.Workspace->TotalResources->CPU, "6");
  auto listed = Decode<sdk::ListWorkspacesResponseBody>(Call(&S::ListWorkspaces));
  EXPECT_EQ(listed.TotalCount, 1);

  // q-1 cannot be deleted while the workspace uses it; once the workspace is deleted below, the
  // same delete succeeds.
  EXPECT_EQ(Call(&S::DeleteQuota, {{"QuotaId", "q-1"}}).code, "QuotaInUse");
  // "Owner" is not an accepted member type, so the create fails with 400.
  EXPECT_EQ(Call(&S::CreateWorkspace, {}, {},
                 R"({"WorkspaceName": "x", "Members": [{"MemberId": "a", "MemberType": "Owner"}]})")
                .status,
            400);
  auto gone = Decode<sdk::DeleteWorkspaceResponseBody>(
      Call(&S::DeleteWorkspace, {{"WorkspaceId", *ws.WorkspaceId}}));
  EXPECT_EQ(gone.WorkspaceId, *ws.WorkspaceId);
  Decode<sdk::DeleteQuotaResponseBody>(Call(&S::DeleteQuota, {{"QuotaId", "q-1"}}));
  EXPECT_EQ(Call(&S::GetQuota, {{"QuotaId", "q-1"}}).code, "QuotaNotFound");
}

TEST_F(ImageQuotaStoreTest, MalformedSeedNamesThePlace) {
  auto bad = store_.LoadSeed(json::Parse(R"({"Quotas": [1]})").value());
  ASSERT_FALSE(bad);
  // The error names the array and the index of the bad entry.
  EXPECT_EQ(bad.error().text, "Quotas[0] must be an object");
}

}  // namespace
}  // namespace oxt::emulator
