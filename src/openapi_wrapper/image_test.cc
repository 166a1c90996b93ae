/*
 * Tests the image operations against a fake client. Each test queues canned answers or failures
 * per operation on fake_, then calls the long overload with Factory(). It then checks the returned
 * text and the requests the fake recorded. ImageTest holds a default root configuration, which the
 * tests treat as table output until they set Output, an edition built from an InnerConfig and the
 * fake. ImageWithAuthorTest switches the author column on. Most expected tables come from the same
 * GetPrettyString and ImageHeader the code uses, so they check row content and filtering. The spec
 * test instead looks for literal table lines.
 */
#include "openapi_wrapper/image.h"

#include <gtest/gtest.h>

#include "openapi_wrapper/test_edition.h"
#include "sdk/ryl-oxt-20201203/client/fake_client.h"
#include "sdk/ryl-oxt-20201203/client/resource_models.h"

namespace oxt::wrapper {
namespace {

using sdk::OperationId;

class ImageTest : public ::testing::Test {
 protected:
  // Subclasses pass an InnerConfig to change edition switches such as EnablePrintAuthorId; the
  // base tests use the default.
  explicit ImageTest(manager::InnerConfig config = {}) : edition_(config) {}
  // Each factory call returns fake_.Handle(), so every operation in a test reaches the same fake,
  // and its recorded calls add up across calls. The lambda captures this, so it must not outlive
  // the fixture.
  ClientFactory Factory() {
    return [this]() -> Result<std::unique_ptr<ClientWrapper>> { return fake_.Handle(); };
  }
  // Tests change only Output here, to move between table, JSON and YAML forms.
  util::RootConfiguration root_;
  // Mgr() supplies the command manager, and Output() returns what it printed, which the failure
  // test compares.
  EditionAndOutput edition_;
  sdk::FakeClient fake_;
};

sdk::ListImagesResponse Images(std::vector<sdk::ImageItem> images) {
  return sdk::ListImagesResponse().SetBody(sdk::ListImagesResponseBody().SetImages(images));
}

// Every field except ImageUrlVpc is set, so that column is blank in the expected rows. AuthorId is
// set so tests can see whether it is hidden or shown.
sdk::ImageItem Image(std::string url, std::string tag) {
  return sdk::ImageItem()
      .SetImageUrl(url)
      .SetImageTag(tag)
      .SetImageProviderType("Ryl")
      .SetAcceleratorType("gpu")
      .SetFramework("pytorch")
      .SetAuthorId("ryl-team");
}

TEST_F(ImageTest, ListSendsTrimmedFiltersAndSkipsUserImages) {
  // Of four images, the two whose tag holds "user" in some case are dropped. The untagged one has
  // only a URL and keeps its row with four blank cells.
  fake_.Reply(OperationId::ListImages,
              Images({Image("r/a:1", "a:1"), Image("r/b:1", "b-User:1"),
                      Image("r/c:1", "USERS"), sdk::ImageItem().SetImageUrl("r/notag")}));
  // Each filter has leading or trailing white space of a different kind, spaces or tab, to show
  // trimming on both ends.
  ListImagesConfiguration config{.SortBy = " GmtCreateTime ",
                                 .Order = " asc\t",
                                 .Framework = " pytorch",
                                 .AcceleratorType = "  gpu  ",
                                 .ImageProviderType = "Ryl "};
  auto table = ListImages(edition_.Mgr(), Factory(), root_, config);
  ASSERT_TRUE(table) << table.error().text;
  EXPECT_EQ(*table, util::GetPrettyString({{"r/a:1", "", "Ryl", "gpu", "pytorch"},
                                           {"r/notag", "", "", "", ""}},
                                          ImageHeader(false)));
  ASSERT_EQ(fake_.Calls().size(), 1u);
  // The expected request keeps the spaces in SortBy but none in the filters, showing that only the
  // filters are trimmed.
  EXPECT_EQ(fake_.Calls()[0].Request<sdk::ListImagesRequest>(),
            sdk::ListImagesRequest()
                .SetSortBy(" GmtCreateTime ")  // sent as given
                .SetOrder("asc")
                .SetAcceleratorType("gpu")
                .SetFramework("pytorch")
                .SetImageProviderType("Ryl"));
}

TEST_F(ImageTest, ListOfOnlyUserImagesIsTheHeadingAloneAndAnEmptyListIsEmpty) {
  // Every image is filtered out here, so the expected result is the heading with no rows rather
  // than "".
  fake_.Reply(OperationId::ListImages, Images({Image("r/u:1", "user:1")}));
  EXPECT_EQ(ListImages(edition_.Mgr(), Factory(), root_, {}).value(),
            util::GetPrettyString({}, ImageHeader(false)));
  fake_.Reply(OperationId::ListImages, Images({}));
  // An empty list gives "" with no heading.
  EXPECT_EQ(ListImages(edition_.Mgr(), Factory(), root_, {}).value(), "");
  fake_.Reply(OperationId::ListImages, sdk::ListImagesResponse());
  // A response with no body at all also gives "".
  EXPECT_EQ(ListImages(edition_.Mgr(), Factory(), root_, {}).value(), "");
}

TEST_F(ImageTest, ListFailurePrintsTheErrorLineFirst) {
  // The listing fails, so the error text must come back unchanged and also be printed.
  fake_.FailWith(OperationId::ListImages, oxt::Error("connection refused"));
  auto table = ListImages(edition_.Mgr(), Factory(), root_, {});
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error().text, "connection refused");
  // The edition's output must hold exactly one line, prefixed with "error: ".
  EXPECT_EQ(edition_.Output(), "error: connection refused\n");
}

class ImageWithAuthorTest : public ImageTest {
 protected:
  // Only the author switch differs from the base fixture.
  ImageWithAuthorTest() : ImageTest(manager::InnerConfig{.EnablePrintAuthorId = true}) {}
};

TEST_F(ImageWithAuthorTest, EditionSwitchAddsTheAuthorColumn) {
  fake_.Reply(OperationId::ListImages, Images({Image("r/a:1", "a:1")}));
  // AuthorId is the sixth cell, matching ImageHeader(true).
  EXPECT_EQ(ListImages(edition_.Mgr(), Factory(), root_, {}).value(),
            util::GetPrettyString({{"r/a:1", "", "Ryl", "gpu", "pytorch", "ryl-team"}},
                                  ImageHeader(true)));
}

// As data the listing keeps the table's choices: user images left out, the
// author only where the edition shows it.
TEST_F(ImageTest, ListAsDataSkipsUserImagesAndHidesTheAuthor) {
  // The second image has "User" in its tag and must be missing from the data too.
  fake_.Reply(OperationId::ListImages,
              Images({Image("r/a:1", "a:1"), Image("r/b:1", "b-User:1")}));
  root_.Output = util::OutputForm::kJson;
  auto text = ListImages(edition_.Mgr(), Factory(), root_, {});
  ASSERT_TRUE(text) << text.error().text;
  // The expected JSON has neither AuthorId, because it was cleared, nor ImageUrlVpc, which was
  // never set.
  EXPECT_EQ(*text, R"([
  {
    "AcceleratorType": "gpu",
    "Framework": "pytorch",
    "ImageProviderType": "Ryl",
    "ImageTag": "a:1",
    "ImageUrl": "r/a:1"
  }
])");
}

TEST_F(ImageWithAuthorTest, ListAsDataShowsTheAuthorWhereTheTableDoes) {
  fake_.Reply(OperationId::ListImages, Images({Image("r/a:1", "a:1")}));
  root_.Output = util::OutputForm::kYaml;
  auto text = ListImages(edition_.Mgr(), Factory(), root_, {});
  ASSERT_TRUE(text) << text.error().text;
  // With the switch on, the author survives into the YAML output.
  EXPECT_NE(text->find("AuthorId: ryl-team"), std::string::npos) << *text;
}

TEST_F(ImageTest, SpecsAreOnePageWithCapitalHeadings) {
  fake_.Reply(OperationId::ListKavoSpecs,
              sdk::ListKavoSpecsResponse().SetBody(sdk::ListKavoSpecsResponseBody().SetKavoSpecs(
                  {sdk::KavoSpec().SetInstanceType("kavo.gn6").SetCpu(8).SetGpu(1).SetGpuType(
                       "V100").SetMemory(32),
                   sdk::KavoSpec().SetInstanceType("kavo.c6")})));
  // Order has surrounding spaces that must be removed, while SortBy and the paging values must
  // arrive unchanged.
  ListKavoSpecsConfiguration config{.SortBy = "Memory", .Order = " desc ", .PageNumber = 2,
                                    .PageSize = 5};
  auto table = ListKavoSpecs(edition_.Mgr(), Factory(), root_, config);
  ASSERT_TRUE(table);
  // These are literal lines: capital headings, and cells padded to the heading widths.
  EXPECT_NE(table->find("| INSTANCETYPE | CPU | GPU | GPUTYPE | MEMORY |"), std::string::npos)
      << *table;
  EXPECT_NE(table->find("| kavo.gn6     | 8   | 1   | V100    | 32     |"), std::string::npos)
      << *table;
  EXPECT_EQ(fake_.Calls()[0].Request<sdk::ListKavoSpecsRequest>(),
            sdk::ListKavoSpecsRequest().SetSortBy("Memory").SetOrder("desc").SetPageNumber(2)
                .SetPageSize(5));
  fake_.Reply(OperationId::ListKavoSpecs, sdk::ListKavoSpecsResponse());
  // A response without a body gives "" in table form.
  EXPECT_EQ(ListKavoSpecs(edition_.Mgr(), Factory(), root_, config).value(), "");
}

TEST_F(ImageTest, CreateImageTakesTheJobFromThePodId) {
  fake_.Reply(OperationId::CreateImage,
              sdk::CreateImageResponse().SetBody(sdk::CreateImageReponseBody().SetImageUrl("r/x")));
  // The pod ID holds two dashes; only the part before the first becomes the job ID.
  CreateImageConfiguration config{.ImageTag = "tf:cpu", .PodId = "abc-worker-0", .IsShared = true};
  EXPECT_EQ(CreateImage(edition_.Mgr(), Factory(), root_, config).value(), "r/x");
  // The derived job ID is also left in the caller's configuration.
  EXPECT_EQ(config.JobId, "abc");
  EXPECT_EQ(fake_.Calls()[0].Request<sdk::CreateImageRequest>(),
            sdk::CreateImageRequest().SetImageTag("tf:cpu").SetJobId("abc").SetPodId(
                "abc-worker-0").SetIsShared(true));
  // A pod ID with no "-" is its own job ID.
  EXPECT_EQ(JobIdOfPod("plain"), "plain");
}

TEST_F(ImageTest, AnswersWithoutBodyAreSuccessWithoutUrl) {
  // Each operation is answered with a response that has no body.
  fake_.Reply(OperationId::CreateImage, sdk::CreateImageResponse());
  fake_.Reply(OperationId::DeleteImage, sdk::DeleteImageResponse());
  fake_.Reply(OperationId::SyncImage, sdk::SyncImageReponse());
  fake_.Reply(OperationId::CreateImageSyncJob, sdk::CreateImageSyncJobResponse());
  fake_.Reply(OperationId::CreateImageWarmUpJob, sdk::CreateImageWarmUpJobResponse());
  // The pod ID must pass both path checks, and "j-w-0" yields job ID "j".
  CreateImageConfiguration create{.PodId = "j-w-0"};
  EXPECT_EQ(CreateImage(edition_.Mgr(), Factory(), root_, create).value(), "");
  EXPECT_EQ(DeleteImage(edition_.Mgr(), Factory(), root_, {}).value(), "");
  EXPECT_EQ(SyncImage(edition_.Mgr(), Factory(), root_, {}).value(), "");
  EXPECT_EQ(CreateImageSyncJob(edition_.Mgr(), Factory(), root_, {}).value(), "");
  // The image ID has to pass the path check before the empty answer is read; success means no
  // error.
  EXPECT_TRUE(CreateImageWarmUpJob(edition_.Mgr(), Factory(), root_, {.ImageId = "i-1"}));
  // Empty values of body fields still travel.
  EXPECT_EQ(fake_.Calls(OperationId::SyncImage)[0].Request<sdk::SyncImageRequest>(),
            sdk::SyncImageRequest().SetImageTag("").SetAuthorId("").SetWorkspaceId("")
                .SetVisibilityScope(""));
  // The WorkspaceID key is present in the recorded request and holds an empty string.
  EXPECT_EQ(fake_.Calls(OperationId::CreateImageSyncJob)[0].request.Find("WorkspaceID")
                ->AsString(),
            "");
}

// Values that go into the path as they are must name one resource.
TEST_F(ImageTest, PathValuesThatAddressSomethingElseAreRefusedBeforeSending) {
  // Each pod ID is empty, yields an empty job ID or holds a separator, query, fragment or dot
  // segment, and each must be refused.
  for (const char* pod : {"", "-worker-0", "a/b-0", "abc-x?y", "a#b", "..", "."}) {
    CreateImageConfiguration config{.PodId = pod};
    EXPECT_FALSE(CreateImage(edition_.Mgr(), Factory(), root_, config)) << pod;
  }
  // Image IDs with a separator plus dot segment, a query mark, or nothing at all must be refused
  // before a client is built.
  for (const char* image : {"", "i/../x", "i?x", ".."}) {
    EXPECT_FALSE(CreateImageWarmUpJob(edition_.Mgr(), Factory(), root_, {.ImageId = image}))
        << image;
  }
  // No refused call reached the fake, so the checks run before any request is sent.
  EXPECT_TRUE(fake_.Calls().empty());
  CreateImageConfiguration empty;
  // An empty pod ID gives this exact message.
  EXPECT_EQ(CreateImage(edition_.Mgr(), Factory(), root_, empty).error().text,
            "pod id isn't provided, please provide legal pod id.");
}

}  // namespace
}  // namespace oxt::wrapper
