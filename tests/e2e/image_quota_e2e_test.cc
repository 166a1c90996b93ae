/*
 * End-to-end tests that run the oxt command-line client against an emulator seeded from kSeed,
 * then check the exit status, the exact printed output and the requests the emulator recorded.
 * Each test gets a fresh fixture. SetUp stops the test if the emulator did not start. Run and
 * RunAll call the public or the all-enabled edition with this fixture's temporary home directory,
 * and Last and LastBody read back the most recent recorded request for an action. Tables are
 * compared byte for byte, while lines carrying a request ID are matched by regex. Some tests reset
 * the emulator partway through, so that a later null from Last shows that the commands after the
 * reset sent nothing.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>

#include "emulator_fixture.h"
#include "run_oxt.h"

// Images, instance specifications and quotas against the emulator: the
// tables, the requests the service received and the result lines.
namespace oxt::e2e {
namespace {

using nlohmann::json;

// Two images of users (tags holding "user" in any case) among three offered
// ones; a job whose pod can be saved as an image; two specifications; two
// quotas.
constexpr const char* kSeed = R"({
  "Jobs": [{"JobId": "abc", "Status": "Running", "Pods": [{"PodId": "abc-worker-0"}]}],
  "Images": [
    {"ImageId": "image-tf", "ImageTag": "tensorflow:2.14-gpu",
     "ImageUrl": "registry.oxt.example/ryl/tensorflow:2.14-gpu",
     "ImageUrlVpc": "vpc.registry.oxt.example/ryl/tensorflow:2.14-gpu",
     "ImageProviderType": "Ryl", "AcceleratorType": "gpu", "Framework": "tensorflow",
     "AuthorId": "ryl", "GmtCreateTime": "2024-06-03T00:00:00Z"},
    {"ImageId": "image-mine", "ImageTag": "mine-User:v1",
     "ImageUrl": "registry.oxt.example/saved/mine:v1", "ImageProviderType": "Custom",
     "AcceleratorType": "gpu", "Framework": "pytorch", "GmtCreateTime": "2024-06-02T12:00:00Z"},
    {"ImageId": "image-pt", "ImageTag": "pytorch:2.1-cpu",
     "ImageUrl": "registry.oxt.example/community/pytorch:2.1-cpu",
     "ImageProviderType": "Community", "AcceleratorType": "cpu", "Framework": "pytorch",
     "GmtCreateTime": "2024-06-02T00:00:00Z"},
    {"ImageId": "image-shared", "ImageTag": "team/USERS:v2",
     "ImageUrl": "registry.oxt.example/saved/team:v2", "ImageProviderType": "Custom",
     "AcceleratorType": "cpu", "Framework": "pytorch", "GmtCreateTime": "2024-06-01T00:00:00Z"}
  ],
  "KavoSpecs": [
    {"InstanceType": "kavo.c6.large", "Cpu": 2, "Gpu": 0, "Memory": 4, "AcceleratorType": "cpu"},
    {"InstanceType": "kavo.gn6.xlarge", "Cpu": 8, "Gpu": 1, "GpuType": "V100", "Memory": 32,
     "AcceleratorType": "gpu"}
  ],
  "Quotas": [
    {"QuotaId": "quota-a", "QuotaName": "team-a", "QuotaType": "oxt",
     "TotalQuota": {"CPU": "10", "Memory": "20Gi", "GPUDetails": [{"GPU": "2", "GPUType": "V100"}]},
     "UsedQuota": {"CPU": "1", "Memory": "2Gi"}},
    {"QuotaId": "quota-b", "QuotaName": "team-b", "QuotaType": "oxt"}
  ]
})";

// Expected output of a plain `get images`. Only the two images whose tags lack "user" appear,
// newest GmtCreateTime first (06-03 before 06-02). Each column is as wide as its longest cell, a
// missing ImageUrlVpc prints as blanks, and the table ends with an empty line.
constexpr const char* kImageTable =
    "+------------------------------------------------+--------------------------------------------------+---------------+-------------+------------+\n"
    "|                    ImageUrl                    |                   ImageUrlVpc                    | ImageProvider | Accelerator | Framework  |\n"
    "+------------------------------------------------+--------------------------------------------------+---------------+-------------+------------+\n"
    "| registry.oxt.example/ryl/tensorflow:2.14-gpu   | vpc.registry.oxt.example/ryl/tensorflow:2.14-gpu | Ryl           | gpu         | tensorflow |\n"
    "+------------------------------------------------+--------------------------------------------------+---------------+-------------+------------+\n"
    "| registry.oxt.example/community/pytorch:2.1-cpu |                                                  | Community     | cpu         | pytorch    |\n"
    "+------------------------------------------------+--------------------------------------------------+---------------+-------------+------------+\n"
    "\n";

// Expected `get specs` output: rows in descending Memory order (32 before 4), a spec without
// GpuType shows an empty cell, and AcceleratorType is not a column.
constexpr const char* kSpecTable =
    "+-----------------+-----+-----+---------+--------+\n"
    "|  INSTANCETYPE   | CPU | GPU | GPUTYPE | MEMORY |\n"
    "+-----------------+-----+-----+---------+--------+\n"
    "| kavo.gn6.xlarge | 8   | 1   | V100    | 32     |\n"
    "+-----------------+-----+-----+---------+--------+\n"
    "| kavo.c6.large   | 2   | 0   |         | 4      |\n"
    "+-----------------+-----+-----+---------+--------+\n"
    "\n";

// Sorted by name, descending.
constexpr const char* kQuotaTable =
    "+-----------+---------+----------------------------+--------------------------------------------------------------------------+\n"
    "| QuotaName | QuotaId |         UsedQuota          |                                TotalQuota                                |\n"
    "+-----------+---------+----------------------------+--------------------------------------------------------------------------+\n"
    "| team-b    | quota-b | null                       | null                                                                     |\n"
    "+-----------+---------+----------------------------+--------------------------------------------------------------------------+\n"
    "| team-a    | quota-a | {\"CPU\":\"1\",\"Memory\":\"2Gi\"} | {\"CPU\":\"10\",\"GPUDetails\":[{\"GPU\":\"2\",\"GPUType\":\"V100\"}],\"Memory\":\"20Gi\"} |\n"
    "+-----------+---------+----------------------------+--------------------------------------------------------------------------+\n"
    "\n";

// The failure line of a service error: the service's message with its
// status and request ID.
std::regex FailureLine(const std::string& status_and_message) {
  // The argument is spliced in as regex syntax, not escaped, so callers pass plain words and
  // commas. The request ID must be exactly 36 uppercase hex digits or hyphens, and the final
  // newline is required because callers use regex_match on the whole text.
  return std::regex("\\[FAILED\\] code: " + status_and_message + " request id: [0-9A-F-]{36}\n");
}

// Each test builds a new fixture, so every test starts from the seed with its own home and file
// directories.
class ImageQuotaE2eTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp skips the test body; the emulator's startup output is printed to
  // show why it failed.
  void SetUp() override { ASSERT_TRUE(emulator_.ok()) << emulator_.startup_output(); }
  Outcome Run(const std::vector<std::string>& args) { return emulator_.Oxt(args, home_.path()); }
  // The all-enabled edition, for the commands the public one hides.
  Outcome RunAll(const std::vector<std::string>& args) {
    return emulator_.OxtAll(args, home_.path());
  }
  // The last request of an operation, or null when none arrived.
  json Last(const std::string& action) {
    // A status other than 200 means no request of that action was recorded; returning null json
    // lets tests prove with is_null that a command was refused before it sent anything.
    auto answer = emulator_.Control("GET", "requests/" + action);
    return answer.status == 200 ? json::parse(answer.body) : json();
  }
  // The recorded Body is a string holding JSON, so it is parsed a second time. Calling this when
  // no request arrived throws, because the null Body cannot be read as a string.
  json LastBody(const std::string& action) { return json::parse(Last(action)["Body"].get<std::string>()); }

  TempDir home_;
  TempDir files_;
  // Members are constructed in declaration order, so files_ already exists and the seed file is
  // written before the emulator is built from its path; declaring emulator_ above files_ would use
  // an unconstructed directory.
  Emulator emulator_{files_.Write("seed.json", kSeed)};
};

TEST_F(ImageQuotaE2eTest, GetImagesSkipsUserImagesAndSendsTrimmedFilters) {
  const Outcome all = Run({"get", "images"});
  EXPECT_EQ(all.status, 0) << all.out;
  EXPECT_EQ(all.out, kImageTable);
  // Unset filters are still sent, as empty strings, next to the default sort by creation time,
  // descending.
  EXPECT_EQ(Last("ListImages")["Query"],
            json({{"AcceleratorType", ""}, {"Framework", ""}, {"ImageProviderType", ""},
                  {"Order", "desc"}, {"SortBy", "GmtCreateTime"}}));

  // The device and framework values are padded with spaces and a tab, and the recorded query shows
  // them trimmed.
  const Outcome gpu = Run({"get", "images", "--device", " gpu ", "-f", "tensorflow\t"});
  EXPECT_EQ(gpu.status, 0);
  EXPECT_EQ(Last("ListImages")["Query"]["AcceleratorType"], "gpu");
  EXPECT_EQ(Last("ListImages")["Query"]["Framework"], "tensorflow");
  EXPECT_NE(gpu.out.find("tensorflow:2.14-gpu"), std::string::npos);
  // No pytorch row appears, so the framework filter reached the service and was applied there.
  EXPECT_EQ(gpu.out.find("pytorch"), std::string::npos) << gpu.out;
}

TEST_F(ImageQuotaE2eTest, GetImagesShowsTheHeadingAloneOrWarnsWhenThereAreNone) {
  // Both custom images are users' own.
  const Outcome users = Run({"get", "images", "-p", "Custom"});
  EXPECT_EQ(users.status, 0);
  // Both Custom images are filtered out by the client, so only the heading is printed, with each
  // column sized by its title alone.
  EXPECT_EQ(users.out,
            "+----------+-------------+---------------+-------------+-----------+\n"
            "| ImageUrl | ImageUrlVpc | ImageProvider | Accelerator | Framework |\n"
            "+----------+-------------+---------------+-------------+-----------+\n"
            "\n");
  // Here the service itself returns no images, which gives a warning instead of an empty table.
  const Outcome none = Run({"get", "images", "-f", "xgboost"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "[WARN] Can not get images by your specific flags\n");
}

TEST_F(ImageQuotaE2eTest, GetImagesFailurePrintsTheErrorLineFirst) {
  ASSERT_TRUE(emulator_.AddFault(
      R"({"Action": "ListImages", "Status": 503, "Code": "ServiceUnavailable", "Message": "try later"})"));
  const Outcome o = Run({"get", "images"});
  // A service error makes the client exit with status 255.
  EXPECT_EQ(o.status, 255);
  EXPECT_TRUE(o.out.starts_with("error: SDKError:\n   StatusCode: 503\n   Code: ServiceUnavailable\n"))
      << o.out;
  // The SDK error block comes first, so rfind takes the last "[FAILED]" and the regex is matched
  // against that final line alone.
  const auto failed = o.out.rfind("[FAILED]");
  ASSERT_NE(failed, std::string::npos) << o.out;
  EXPECT_TRUE(std::regex_match(o.out.substr(failed), FailureLine("503, try later"))) << o.out;
}

TEST_F(ImageQuotaE2eTest, GetSpecsShowsCapitalHeadingsOnePageAtATime) {
  const Outcome o = Run({"get", "specs"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, kSpecTable);
  // Paging values travel as strings. The defaults are page 1 with 10 per page, sorted by Memory,
  // descending.
  EXPECT_EQ(Last("ListKavoSpecs")["Query"],
            json({{"Order", "desc"}, {"PageNumber", "1"}, {"PageSize", "10"}, {"SortBy", "Memory"}}));

  // Two specs at 10 per page leave page 2 empty, which gives the warning. The padded " asc " order
  // arrives trimmed.
  const Outcome past = Run({"get", "specs", "--page_num", "2", "-o", " asc "});
  EXPECT_EQ(past.status, 0);
  EXPECT_EQ(past.out, "[WARN] Can not get specs by your specific flags\n");
  EXPECT_EQ(Last("ListKavoSpecs")["Query"]["Order"], "asc");
}

TEST_F(ImageQuotaE2eTest, SyncImageSendsEveryFieldAndPrintsTheUrl) {
  const Outcome o = Run({"sync-image", "--image_tag", "ryl/base/cuda:12"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "[OK] Sync image success, image url: registry.oxt.example/ryl/base/cuda:12\n");
  const json request = Last("SyncImage");
  EXPECT_EQ(request["Method"], "PUT");
  EXPECT_EQ(request["Path"], "/api/v1/images/sync");
  // All four fields are sent even when unset, each as an empty string.
  EXPECT_EQ(LastBody("SyncImage"), json({{"ImageTag", "ryl/base/cuda:12"}, {"AuthorId", ""},
                                         {"WorkspaceId", ""}, {"VisibilityScope", ""}}));

  // The service, not the client, checks the values.
  const Outcome bad = Run({"sync-image", "--image_tag", "a:1", "--visibility_scope", "Everyone"});
  // The client passes "Everyone" through unchanged, and the service's 400 answer becomes the
  // failure line.
  EXPECT_EQ(bad.status, 255);
  EXPECT_TRUE(std::regex_match(
      bad.out, FailureLine("400, VisibilityScope must be Private, WorkspaceOnly or Public")))
      << bad.out;
}

TEST_F(ImageQuotaE2eTest, ImageSyncJobSendsTheWorkspaceAsWorkspaceID) {
  const Outcome o = Run({"create", "image-sync-job", "--image_name", "tf", "--image_url",
                         "docker.example/tf:2", "--image_tag", "v1", "--workspace_id", "ws-7",
                         "--image_type", "Public", "--visibility_scope", "WorkspaceOnly"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "[OK] Create image sync job success, imageUrl: registry.oxt.example/ws-7/tf:v1\n");
  EXPECT_EQ(Last("CreateImageSyncJob")["Path"], "/api/v1/images");
  // The workspace flag is sent under the key "WorkspaceID", with a capital D, unlike the
  // "WorkspaceId" of sync-image.
  EXPECT_EQ(LastBody("CreateImageSyncJob"),
            json({{"ImageName", "tf"}, {"ImageUrl", "docker.example/tf:2"}, {"ImageTag", "v1"},
                  {"WorkspaceID", "ws-7"}, {"ImageType", "Public"},
                  {"VisibilityScope", "WorkspaceOnly"}}));
  // The synchronised image is listed from now on.
  EXPECT_NE(Run({"get", "images"}).out.find("registry.oxt.example/ws-7/tf:v1"), std::string::npos);
}

TEST_F(ImageQuotaE2eTest, WarmUpJobAddressesTheImageAndRefusesIdsThatChangeThePath) {
  const Outcome o = Run({"create", "image-warmup-job", "--image_id", "image-tf"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "[OK] Create image warm up job success\n");
  const json request = Last("CreateImageWarmUpJob");
  // The image ID appears both in the path and in the query.
  EXPECT_EQ(request["Path"], "/api/v1/images/image-tf/warmup");
  EXPECT_EQ(request["Query"], json({{"ImageId", "image-tf"}}));

  // The reset clears the recorded requests, so the null check below covers only the two refused
  // commands.
  ASSERT_EQ(emulator_.Control("POST", "reset").status, 200);
  const Outcome empty = Run({"create", "image-warmup-job"});
  EXPECT_EQ(empty.status, 255);
  // An omitted ID is refused by the client with no request made.
  EXPECT_EQ(empty.out, "[FAILED] image id isn't provided, please provide legal image id.\n");
  // An ID such as "../jobs/x" would move the request to a different path once inserted into it, so
  // the client refuses it.
  const Outcome escape = Run({"create", "image-warmup-job", "--image_id", "../jobs/x"});
  EXPECT_EQ(escape.status, 255);
  EXPECT_EQ(escape.out,
            "[FAILED] image id [../jobs/x] is illegal, it must not be \".\" or \"..\" nor hold "
            "\"/\", \"?\" or \"#\"\n");
  EXPECT_TRUE(Last("CreateImageWarmUpJob").is_null());

  // A well-formed but unknown ID does reach the service, which answers 404.
  const Outcome unknown = Run({"create", "image-warmup-job", "--image_id", "image-none"});
  EXPECT_EQ(unknown.status, 255);
  EXPECT_TRUE(std::regex_match(unknown.out, FailureLine("404, image image-none not found")))
      << unknown.out;
}

TEST_F(ImageQuotaE2eTest, ListQuotasShowsDetailsAsCompactJson) {
  const Outcome o = Run({"list-quotas"});
  EXPECT_EQ(o.status, 0) << o.out;
  // Quota details are printed as compact JSON with keys in sorted order (CPU, GPUDetails, Memory,
  // unlike the seed's order), and a quota without details shows null.
  EXPECT_EQ(o.out, kQuotaTable);
  EXPECT_EQ(Last("ListQuotas")["Query"],
            json({{"Order", "desc"}, {"PageNumber", "1"}, {"PageSize", "10"},
                  {"SortBy", "QuotaName"}}));
  const Outcome none = Run({"list-quotas", "--page_num", "3"});
  EXPECT_EQ(none.status, 0);
  // An empty page of quotas gives an OK line rather than the warning used for images and specs.
  EXPECT_EQ(none.out, "[OK] List no quotas.\n");
}

TEST_F(ImageQuotaE2eTest, UpdateQuotaSendsTheResourceDescription) {
  // Each comma-separated GPU entry is split at its colon into a type and a count. "bad" has no
  // colon and is dropped, leaving two entries.
  const Outcome o = Run({"update-quota", "--id", "quota-b", "--name", "team-b2", "--cpu", "8",
                         "--memory", "10", "--gpu_details", "V100:5,bad,A100:6"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "[OK] Update quota quota-b success\n");
  EXPECT_EQ(Last("UpdateQuota")["Path"], "/api/v1/quotas/quota-b");
  // The memory "10" gains the suffix "Gi", and QuotaType "oxt" is sent although no flag gave it.
  EXPECT_EQ(LastBody("UpdateQuota"),
            json({{"QuotaDetail",
                   {{"CPU", "8"},
                    {"GPUDetails", {{{"GPU", "5"}, {"GPUType", "V100"}},
                                    {{"GPU", "6"}, {"GPUType", "A100"}}}},
                    {"Memory", "10Gi"}}},
                  {"QuotaName", "team-b2"},
                  {"QuotaType", "oxt"}}));

  // Without --memory the memory is "Gi"; the ID is percent-encoded.
  const Outcome bare = Run({"update-quota", "--id", "quota a"});
  // The request is still sent; the 255 comes from the service's 404 for an unknown quota.
  EXPECT_EQ(bare.status, 255);
  EXPECT_EQ(Last("UpdateQuota")["Path"], "/api/v1/quotas/quota%20a");
  // Without --gpu_details the GPUDetails key is left out entirely, while an unset CPU is still
  // sent as an empty string.
  EXPECT_EQ(LastBody("UpdateQuota")["QuotaDetail"], json({{"CPU", ""}, {"Memory", "Gi"}}));
  EXPECT_TRUE(std::regex_match(bare.out, FailureLine("404, quota quota a not found"))) << bare.out;
}

TEST_F(ImageQuotaE2eTest, UpdateQuotaWithoutIdSendsNothing) {
  // Both an empty ID and ".." are refused by the client; the null check after the loop proves
  // neither produced a request.
  for (const char* id : {"", ".."}) {
    const Outcome o = Run({"update-quota", "--id", id, "--cpu", "1"});
    EXPECT_EQ(o.status, 255);
    EXPECT_TRUE(o.out.starts_with("[FAILED] quota id ")) << o.out;
  }
  EXPECT_TRUE(Last("UpdateQuota").is_null());
}

// ---- commands the public edition hides ----

TEST_F(ImageQuotaE2eTest, AllEditionListsTheAuthorColumn) {
  const Outcome o = RunAll({"get", "images", "-d", "gpu"});
  EXPECT_EQ(o.status, 0) << o.out;
  // The all-enabled edition adds an AuthorId column after Framework, eight characters wide to fit
  // its title.
  EXPECT_NE(o.out.find("| Framework  | AuthorId |"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("| tensorflow | ryl      |"), std::string::npos) << o.out;
}

TEST_F(ImageQuotaE2eTest, CreateImageTakesTheJobFromThePodId) {
  const Outcome o = RunAll({"create", "image", "--pod_id", "abc-worker-0", "--image_tag",
                            "mine:v2", "--is_shared"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "[OK] Create image success, image url: registry.oxt.example/saved/mine:v2\n");
  // Only the pod ID was given, yet its job "abc" fills the path and the body.
  EXPECT_EQ(Last("CreateImage")["Path"], "/api/v1/jobs/abc/pods/abc-worker-0/SaveContainerImage");
  EXPECT_EQ(LastBody("CreateImage"), json({{"ImageTag", "mine:v2"}, {"JobId", "abc"},
                                           {"PodId", "abc-worker-0"}, {"IsShared", true}}));

  ASSERT_EQ(emulator_.Control("POST", "reset").status, 200);
  // An empty ID, one that climbs out of the path, and one that appends a query string are each
  // refused before any request.
  for (const char* pod : {"", "../../x", "abc-worker-0?x=1"}) {
    const Outcome refused = RunAll({"create", "image", "--pod_id", pod});
    EXPECT_EQ(refused.status, 255) << pod;
    EXPECT_TRUE(refused.out.starts_with("[FAILED] pod id ")) << refused.out;
  }
  EXPECT_TRUE(Last("CreateImage").is_null());
}

TEST_F(ImageQuotaE2eTest, DeleteImageSendsTheTagInTheBody) {
  const Outcome o = RunAll({"delete", "image", "--image_tag", "tensorflow:2.14-gpu"});
  EXPECT_EQ(o.status, 0) << o.out;
  // The printed URL is that of the seeded image with the deleted tag.
  EXPECT_EQ(o.out,
            "[OK] Delete image success, image url: registry.oxt.example/ryl/tensorflow:2.14-gpu\n");
  // The tag travels in the body of a DELETE request, not in the path.
  EXPECT_EQ(Last("DeleteImage")["Method"], "DELETE");
  EXPECT_EQ(LastBody("DeleteImage"), json({{"ImageTag", "tensorflow:2.14-gpu"}}));
}

TEST_F(ImageQuotaE2eTest, QuotaIsCreatedShownAndDeleted) {
  const Outcome created = RunAll({"create", "quota", "--name", "gpu", "--cpu", "8", "--memory",
                                  "10", "--gpu_details", "V100:5,bad,A100:6"});
  EXPECT_EQ(created.status, 0) << created.out;
  // quota-0001 is the ID the emulator gives to the first quota created in a test.
  EXPECT_EQ(created.out, "[OK] Create quota success, quota id: quota-0001\n");
  EXPECT_EQ(LastBody("CreateQuota"),
            json({{"QuotaDetail",
                   {{"CPU", "8"},
                    {"GPUDetails", {{{"GPU", "5"}, {"GPUType", "V100"}},
                                    {{"GPU", "6"}, {"GPUType", "A100"}}}},
                    {"Memory", "10Gi"}}},
                  {"QuotaName", "gpu"},
                  {"QuotaType", "oxt"}}));

  const Outcome shown = RunAll({"get", "quota", "--id", "quota-0001", "--workspace_id", "ws-1"});
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_NE(shown.out.find("| QuotaName |  QuotaId   |"), std::string::npos) << shown.out;
  // A new quota's used resources show as zeros, including a GPU key. The QuotaId column widens to
  // fit "quota-0001", and its title stays centred.
  EXPECT_NE(shown.out.find(
                "| gpu       | quota-0001 | {\"CPU\":\"0\",\"GPU\":\"0\",\"Memory\":\"0Gi\"} | "
                "{\"CPU\":\"8\",\"GPUDetails\":[{\"GPU\":\"5\",\"GPUType\":\"V100\"},{\"GPU\":\"6\","
                "\"GPUType\":\"A100\"}],\"Memory\":\"10Gi\"} |"),
            std::string::npos)
      << shown.out;
  // The workspace flag of `get quota` is sent only as a query parameter.
  EXPECT_EQ(Last("GetQuota")["Query"], json({{"WorkspaceId", "ws-1"}}));

  const Outcome deleted = RunAll({"delete", "quota", "--id", "quota-0001"});
  EXPECT_EQ(deleted.status, 0) << deleted.out;
  // A deleted quota is confirmed with the request ID, which the regex matches.
  EXPECT_TRUE(std::regex_match(
      deleted.out, std::regex("\\[OK\\] Quota quota-0001 deleted, RequestId: [0-9A-F-]{36}\\.\n")))
      << deleted.out;
}

TEST_F(ImageQuotaE2eTest, GetQuotaWithoutIdFailsBeforeAnyRequest) {
  const Outcome o = RunAll({"get", "quota"});
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.out, "[FAILED] quota id isn't provided, please provide legal quota id.\n");
  // Only the status is checked here; the two null checks below prove that neither command reached
  // the service.
  const Outcome del = RunAll({"delete", "quota"});
  EXPECT_EQ(del.status, 255);
  EXPECT_TRUE(Last("GetQuota").is_null());
  EXPECT_TRUE(Last("DeleteQuota").is_null());
}

TEST_F(ImageQuotaE2eTest, WorkspaceIsCreatedShownListedAndDeleted) {
  const Outcome created = RunAll({"create", "workspace", "--name", "vision", "--members",
                                  " alice = WorkspaceAdmin ,bob", "--quotas", "quota-a"});
  EXPECT_EQ(created.status, 0) << created.out;
  EXPECT_EQ(created.out, "[OK] Create workspace success, workspace id: ws-0001\n");
  EXPECT_EQ(LastBody("CreateWorkspace"),
            json({{"WorkspaceName", "vision"},
                  {"Members", {{{"MemberId", "alice"}, {"MemberType", "WorkspaceAdmin"}},
                               {{"MemberId", "bob"}, {"MemberType", "WorkspaceUser"}}}},
                  {"Quotas", {{{"QuotaId", "quota-a"}}}}}));

  // `get workspace` takes the ID as a positional argument and prints the answer as JSON indented
  // by three spaces.
  const Outcome shown = RunAll({"get", "workspace", "ws-0001"});
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_TRUE(shown.out.starts_with("{\n   \"IsWorkspaceAdmin\": true,\n   \"RequestId\": \""))
      << shown.out;
  EXPECT_NE(shown.out.find("\"WorkspaceName\": \"vision\""), std::string::npos);

  const Outcome listed = RunAll({"get", "workspace"});
  EXPECT_EQ(listed.status, 0) << listed.out;
  EXPECT_NE(listed.out.find("| vision | ws-0001     | AK-E2E  |"), std::string::npos) << listed.out;
  // Listing workspaces uses the same paging defaults as quotas, sorted by WorkspaceName.
  EXPECT_EQ(Last("ListWorkspaces")["Query"],
            json({{"Order", "desc"}, {"PageNumber", "1"}, {"PageSize", "10"},
                  {"SortBy", "WorkspaceName"}}));

  const Outcome deleted = RunAll({"delete", "workspace", "--workspace_id", "ws-0001"});
  EXPECT_EQ(deleted.status, 0) << deleted.out;
  EXPECT_EQ(deleted.out, "[OK] Delete workspace ws-0001 success\n");
  EXPECT_EQ(Last("DeleteWorkspace")["Path"], "/api/v1/workspaces/ws-0001");
  // Once the only workspace is deleted, the listing prints the OK line for an empty result.
  const Outcome none = RunAll({"get", "workspace"});
  EXPECT_EQ(none.out, "[OK] Get no workspace with your requested flags!\n");
}

TEST_F(ImageQuotaE2eTest, WorkspaceIdsThatChangeThePathAreRefused) {
  // The four cases are a missing flag, an ID that climbs out of the path, an empty positional ID
  // and "..".
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"delete", "workspace"},
        std::vector<std::string>{"delete", "workspace", "--workspace_id", "ws-1/../../jobs"},
        std::vector<std::string>{"get", "workspace", ""},
        std::vector<std::string>{"get", "workspace", ".."}}) {
    const Outcome o = RunAll(args);
    // args.back() names the failing case in the assertion message.
    EXPECT_EQ(o.status, 255) << args.back();
    EXPECT_TRUE(o.out.starts_with("[FAILED] workspace id ")) << o.out;
  }
  // Neither action was recorded, so every case was refused before any request was made.
  EXPECT_TRUE(Last("DeleteWorkspace").is_null());
  EXPECT_TRUE(Last("GetWorkspace").is_null());
}

}  // namespace
}  // namespace oxt::e2e
