/*
 * Checks the job listing and single-job commands end to end. Each test gets its own emulator
 * seeded from kSeed, runs the CLI against it, and compares the exact output with the tables and
 * JSON here or with a pattern. What the CLI sent is checked through the emulator's record of the
 * last request of an action, read back as JSON with its Query and Headers. Request ids change from
 * run to run, so JSON output is compared after MaskRequestId. Failure cases install faults through
 * the control API and expect exit status 255 with a single [FAILED] line.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>

#include "emulator_fixture.h"
#include "run_oxt.h"

namespace oxt::e2e {
namespace {

// Four jobs, newest first in the default order. Names of 30 and 31 bytes, a
// 31-byte name whose 30th byte falls inside a two-byte character, and a
// 65-byte name; two jobs without Priority.
constexpr const char* kSeed = R"({"Jobs": [
  {"JobId": "oxj-thirty", "DisplayName": "train-resnet50-imagenet-bs256x",
   "JobType": "PyTorchJob", "Status": "Running", "UserId": "u-1",
   "WorkspaceId": "ws-1", "WorkspaceName": "vision", "ResourceId": "rg-1",
   "ResourceName": "gpu-pool", "Priority": 5, "Duration": 120,
   "GmtCreateTime": "2024-06-05T10:00:00Z", "GmtSubmittedTime": "2024-06-05T10:00:05Z",
   "GmtRunningTime": "2024-06-05T10:01:00Z",
   "Pods": [{"PodId": "oxj-thirty-worker-0", "Type": "worker", "Status": "Running"}]},
  {"JobId": "oxj-thirtyone", "DisplayName": "train-resnet50-imagenet-bs256xy",
   "JobType": "TFJob", "Status": "Succeeded", "UserId": "u-2",
   "GmtCreateTime": "2024-06-04T10:00:00Z", "GmtFinishTime": "2024-06-04T11:00:00Z"},
  {"JobId": "oxj-utf8", "DisplayName": "xééééééééééééééé", "JobType": "TFJob",
   "Status": "Queuing", "UserId": "u-3", "Priority": 1,
   "GmtCreateTime": "2024-06-03T10:00:00Z"},
  {"JobId": "oxj-long", "DisplayName": "eval-abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij",
   "JobType": "XGBoostJob", "Status": "Failed", "UserId": "u-4",
   "GmtCreateTime": "2024-06-02T10:00:00Z", "Duration": 7}
]})";

// In the brief listing, each column is as wide as its widest cell plus one space on each side. So
// JobId is 13 + 2 = 15 wide, and headings are centred with the odd space on the right (Name gets
// 15 spaces on the left and 16 on the right). Names over 30 bytes are cut to at most 30 bytes on a
// character boundary and then get "...": the 31-byte name keeps 30 bytes and the UTF-8 name keeps
// 29. Padding counts characters, not bytes: that cell has 18 characters, so 15 spaces fill it to
// 33.
constexpr const char* kBriefTable =
    "+-----------------------------------+---------------+--------+-----------+----------------------+----------------------+----------------------+----------------------+\n"
    "|               Name                |     JobId     | UserId | JobStatus |      CreateTime      |    SubmittedTime     |     RunningTime      |      FinishTime      |\n"
    "+-----------------------------------+---------------+--------+-----------+----------------------+----------------------+----------------------+----------------------+\n"
    "| train-resnet50-imagenet-bs256x    | oxj-thirty    | u-1    | Running   | 2024-06-05T10:00:00Z | 2024-06-05T10:00:05Z | 2024-06-05T10:01:00Z |                      |\n"
    "+-----------------------------------+---------------+--------+-----------+----------------------+----------------------+----------------------+----------------------+\n"
    "| train-resnet50-imagenet-bs256x... | oxj-thirtyone | u-2    | Succeeded | 2024-06-04T10:00:00Z |                      |                      | 2024-06-04T11:00:00Z |\n"
    "+-----------------------------------+---------------+--------+-----------+----------------------+----------------------+----------------------+----------------------+\n"
    "| xéééééééééééééé...                | oxj-utf8      | u-3    | Queuing   | 2024-06-03T10:00:00Z |                      |                      |                      |\n"
    "+-----------------------------------+---------------+--------+-----------+----------------------+----------------------+----------------------+----------------------+\n"
    "| eval-abcdefghijabcdefghijabcde... | oxj-long      | u-4    | Failed    | 2024-06-02T10:00:00Z |                      |                      |                      |\n"
    "+-----------------------------------+---------------+--------+-----------+----------------------+----------------------+----------------------+----------------------+\n"
    "\n";

// Only the two names starting with "train".
constexpr const char* kTrainTable =
    "+-----------------------------------+---------------+--------+-----------+----------------------+----------------------+----------------------+----------------------+\n"
    "|               Name                |     JobId     | UserId | JobStatus |      CreateTime      |    SubmittedTime     |     RunningTime      |      FinishTime      |\n"
    "+-----------------------------------+---------------+--------+-----------+----------------------+----------------------+----------------------+----------------------+\n"
    "| train-resnet50-imagenet-bs256x    | oxj-thirty    | u-1    | Running   | 2024-06-05T10:00:00Z | 2024-06-05T10:00:05Z | 2024-06-05T10:01:00Z |                      |\n"
    "+-----------------------------------+---------------+--------+-----------+----------------------+----------------------+----------------------+----------------------+\n"
    "| train-resnet50-imagenet-bs256x... | oxj-thirtyone | u-2    | Succeeded | 2024-06-04T10:00:00Z |                      |                      | 2024-06-04T11:00:00Z |\n"
    "+-----------------------------------+---------------+--------+-----------+----------------------+----------------------+----------------------+----------------------+\n"
    "\n";

// Names wrap at 30 bytes without splitting a character: the 65-byte name
// takes three lines (30, 30, 5 bytes).
constexpr const char* kDetailedTable =
    "+--------------------------------+---------------+-------------+---------------+------------+--------------+------------+----------+-----------+--------+----------------------+----------------------+----------------------+----------------------+-------------------+\n"
    "|              Name              |     JobId     | WorkspaceId | WorkspaceName | ResourceId | ResourceName |  JobType   | Priority | JobStatus | UserId |      CreateTime      |    SubmittedTime     |     RunningTime      |      FinishTime      | Duration(seconds) |\n"
    "+--------------------------------+---------------+-------------+---------------+------------+--------------+------------+----------+-----------+--------+----------------------+----------------------+----------------------+----------------------+-------------------+\n"
    "| train-resnet50-imagenet-bs256x | oxj-thirty    | ws-1        | vision        | rg-1       | gpu-pool     | PyTorchJob | 5        | Running   | u-1    | 2024-06-05T10:00:00Z | 2024-06-05T10:00:05Z | 2024-06-05T10:01:00Z |                      | 120               |\n"
    "+--------------------------------+---------------+-------------+---------------+------------+--------------+------------+----------+-----------+--------+----------------------+----------------------+----------------------+----------------------+-------------------+\n"
    "| train-resnet50-imagenet-bs256x | oxj-thirtyone |             |               |            |              | TFJob      | -        | Succeeded | u-2    | 2024-06-04T10:00:00Z |                      |                      | 2024-06-04T11:00:00Z |                   |\n"
    "| y                              |               |             |               |            |              |            |          |           |        |                      |                      |                      |                      |                   |\n"
    "+--------------------------------+---------------+-------------+---------------+------------+--------------+------------+----------+-----------+--------+----------------------+----------------------+----------------------+----------------------+-------------------+\n"
    "| xéééééééééééééé                | oxj-utf8      |             |               |            |              | TFJob      | 1        | Queuing   | u-3    | 2024-06-03T10:00:00Z |                      |                      |                      |                   |\n"
    "| é                              |               |             |               |            |              |            |          |           |        |                      |                      |                      |                      |                   |\n"
    "+--------------------------------+---------------+-------------+---------------+------------+--------------+------------+----------+-----------+--------+----------------------+----------------------+----------------------+----------------------+-------------------+\n"
    "| eval-abcdefghijabcdefghijabcde | oxj-long      |             |               |            |              | XGBoostJob | -        | Failed    | u-4    | 2024-06-02T10:00:00Z |                      |                      |                      | 7                 |\n"
    "| fghijabcdefghijabcdefghijabcde |               |             |               |            |              |            |          |           |        |                      |                      |                      |                      |                   |\n"
    "| fghij                          |               |             |               |            |              |            |          |           |        |                      |                      |                      |                      |                   |\n"
    "+--------------------------------+---------------+-------------+---------------+------------+--------------+------------+----------+-----------+--------+----------------------+----------------------+----------------------+----------------------+-------------------+\n"
    "\n";

// The job record as GetJob answers it, fields in declaration order, with
// the request id replaced by "RID".
constexpr const char* kThirtyJson = R"({
   "DisplayName": "train-resnet50-imagenet-bs256x",
   "Duration": 120,
   "GmtCreateTime": "2024-06-05T10:00:00Z",
   "GmtRunningTime": "2024-06-05T10:01:00Z",
   "GmtSubmittedTime": "2024-06-05T10:00:05Z",
   "JobId": "oxj-thirty",
   "JobType": "PyTorchJob",
   "Pods": [
      {
         "PodId": "oxj-thirty-worker-0",
         "Status": "Running",
         "Type": "worker"
      }
   ],
   "Priority": 5,
   "RequestId": "RID",
   "ResourceId": "rg-1",
   "Status": "Running",
   "UserId": "u-1",
   "WorkspaceId": "ws-1",
   "WorkspaceName": "vision"
}
)";

// The id is any run of non-quote characters, so every RequestId value in the text becomes "RID";
// the regex is built once, on the first call.
std::string MaskRequestId(const std::string& text) {
  static const std::regex kId(R"("RequestId": "[^"]*")");
  return std::regex_replace(text, kId, R"("RequestId": "RID")");
}

// Members are built in declaration order, so files_ exists and holds seed.json before emulator_
// starts with it. Each test gets a fresh emulator and an empty home directory. On teardown the
// emulator is stopped before files_ is removed.
class GetJobTest : public ::testing::Test {
 protected:
  // This ends the test here, showing what the emulator printed, when it never announced a port.
  void SetUp() override {
    ASSERT_TRUE(emulator_.ok()) << emulator_.startup_output();
  }
  // Oxt appends the endpoint and protocol flags after args, and adds the key pair to env.
  Outcome Run(const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}) {
    return emulator_.Oxt(args, home_.path(), env);
  }
  // Query holds each parameter as a string, for example PageSize as "10", so the expectations
  // compare strings, not numbers.
  nlohmann::json LastListQuery() {
    return nlohmann::json::parse(emulator_.LastRequest("ListJobs"))["Query"];
  }

  TempDir home_;
  TempDir files_;
  Emulator emulator_{files_.Write("seed.json", kSeed)};
};

TEST_F(GetJobTest, BriefTableCutsLongNamesOnCharacterBoundaries) {
  const Outcome o = Run({"get", "job"});
  EXPECT_EQ(o.status, 0) << o.out;
  // The listing ends with an empty line after its last border, and the comparison includes it.
  EXPECT_EQ(o.out, kBriefTable);
}

// The detailed listing wraps names instead of cutting them. The column is 30 + 2 wide, and each
// line takes up to 30 bytes without splitting a character. So the 31-byte name gives lines of 30
// and 1 bytes, the UTF-8 name gives 29 and 2 (the last two-byte character moves down), and the
// 65-byte name gives 30, 30 and 5. A missing Priority shows as -, while a missing Duration stays
// blank.
TEST_F(GetJobTest, DetailedTableWrapsNamesAndShowsMissingPriorityAsDash) {
  const Outcome o = Run({"get", "job", "--show_detail"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, kDetailedTable);
}

TEST_F(GetJobTest, RegexFiltersNamesOnTheClient) {
  // The regex is applied to the names the service returned; ^train keeps the first two rows.
  const Outcome kept = Run({"get", "job", "--display_name_regex", "^train"});
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.out, kTrainTable);
  // The filter is not sent to the service.
  EXPECT_EQ(LastListQuery()["DisplayName"], "");

  // A pattern that does not compile is reported on an [OK] line, the exit status stays 0, and the
  // listing is printed unfiltered.
  const Outcome invalid = Run({"get", "job", "--display_name_regex", "train(["});
  EXPECT_EQ(invalid.status, 0);
  EXPECT_EQ(invalid.out,
            std::string("[OK] Invalid regex pattern: train([, will ignore the regex match\n") +
                kBriefTable);

  // Every job filtered out: the heading row alone.
  const Outcome none = Run({"get", "job", "--display_name_regex", "^zzz"});
  EXPECT_EQ(none.status, 0);
  // With no rows, each column is only as wide as its heading plus two spaces; Name, for example,
  // gives 6.
  EXPECT_EQ(none.out,
            "+------+-------+--------+-----------+------------+---------------+-------------+------------+\n"
            "| Name | JobId | UserId | JobStatus | CreateTime | SubmittedTime | RunningTime | FinishTime |\n"
            "+------+-------+--------+-----------+------------+---------------+-------------+------------+\n"
            "\n");
}

TEST_F(GetJobTest, EmptyPageIsASuccessWithANotice) {
  // -n is sent as DisplayName and no seeded job matches it; the empty page prints only the notice,
  // without a table.
  const Outcome o = Run({"get", "job", "-n", "no-such-job"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "[OK] Get no jobs with your requested flags!\n");
}

TEST_F(GetJobTest, ListRequestCarriesTheFlags) {
  // These parameters are sent on every listing: empty strings for unset filters, and the defaults
  // of page 1, 10 per page, and newest GmtCreateTime first.
  const nlohmann::json always = {{"DisplayName", ""}, {"EndTime", ""},  {"JobType", ""},
                                 {"Order", "desc"},   {"PageNumber", "1"}, {"PageSize", "10"},
                                 {"SortBy", "GmtCreateTime"}, {"StartTime", ""}, {"Status", ""}};
  struct Case {
    std::vector<std::string> flags;
    nlohmann::json query;
  };
  // The last case sets every listing flag, and each one reaches the query under its service name
  // (page_num as PageNumber, -s as SortBy, -o as Order). Without -w, no WorkspaceId or ShowOwn is
  // sent.
  const Case cases[] = {
      {{}, always},
      {{"-w", "ws-1"},
       [&] {
         // Giving a workspace also sends ShowOwn as "false".
         auto q = always;
         q["WorkspaceId"] = "ws-1";
         q["ShowOwn"] = "false";
         return q;
       }()},
      {{"--job_ids", "oxj-a,oxj-b", "--resource_id", "rg-1", "--resource_quota_name", "q",
        "--page_num", "2", "--page_size", "3", "-s", "GmtFinishTime", "-o", "asc", "-n",
        "res", "-j", "TFJob", "--status", "Running", "--start_time", "S", "--end_time", "E"},
       {{"DisplayName", "res"},
        {"EndTime", "E"},
        {"JobIds", "oxj-a,oxj-b"},
        {"JobType", "TFJob"},
        {"Order", "asc"},
        {"PageNumber", "2"},
        {"PageSize", "3"},
        {"ResourceId", "rg-1"},
        {"ResourceQuotaName", "q"},
        {"SortBy", "GmtFinishTime"},
        {"StartTime", "S"},
        {"Status", "Running"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"get", "job"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, 0) << o.out;
    // Each run replaces the last ListJobs record, so the check sees only this case's request.
    EXPECT_EQ(LastListQuery(), c.query) << testing::PrintToString(c.flags);
  }
}

TEST_F(GetJobTest, ExtraHeadersReachTheService) {
  // The value is split at commas into name=value pairs, and each pair arrives as its own header.
  const Outcome o = Run({"get", "job", "--http_headers", "a=1,b=2"});
  EXPECT_EQ(o.status, 0) << o.out;
  const auto headers = nlohmann::json::parse(emulator_.LastRequest("ListJobs"))["Headers"];
  EXPECT_EQ(headers["a"], "1");
  EXPECT_EQ(headers["b"], "2");
}

TEST_F(GetJobTest, OneJobPrintsItsWholeRecordAsJson) {
  // A single id prints the GetJob answer as indented JSON rather than as a table.
  const Outcome o = Run({"get", "job", "oxj-thirty"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(MaskRequestId(o.out), kThirtyJson);
}

TEST_F(GetJobTest, AllEnabledEditionFetchesPodsSeparatelyWithTheSameOutput) {
  // The all-enabled edition asks GetJob with NeedDetail set to false and then ListJobPods from
  // page 1, yet it prints the same record as the single call does.
  const Outcome o = emulator_.OxtAll({"get", "job", "oxj-thirty"}, home_.path());
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(MaskRequestId(o.out), kThirtyJson);
  const auto get = nlohmann::json::parse(emulator_.LastRequest("GetJob"));
  EXPECT_EQ(get["Query"]["NeedDetail"], "false");
  const auto pods = nlohmann::json::parse(emulator_.LastRequest("ListJobPods"));
  EXPECT_EQ(pods["Query"]["PageNumber"], "1");

  // The public edition asks for the job with its pods in one call.
  ASSERT_EQ(Run({"get", "job", "oxj-thirty"}).status, 0);
  // The public edition's GetJob carries no NeedDetail at all. This is the last GetJob record
  // because the run just above replaced the earlier one.
  EXPECT_FALSE(nlohmann::json::parse(emulator_.LastRequest("GetJob"))["Query"].contains(
      "NeedDetail"));
}

TEST_F(GetJobTest, EventFlagsAddTheEventsToTheRecordOrReplaceIt) {
  // The record first, then the events (none here); with events_only no record at all.
  const Outcome with = Run({"get", "job", "oxj-thirty", "--events"});
  EXPECT_EQ(with.status, 0);
  // The record and the warning are printed back to back, with no separator between them.
  EXPECT_EQ(MaskRequestId(with.out),
            std::string(kThirtyJson) + "[WARN] No events found for the job [oxj-thirty]\n");
  const Outcome only = Run({"get", "job", "oxj-thirty", "--events_only"});
  EXPECT_EQ(only.status, 0);
  EXPECT_EQ(only.out, "[WARN] No events found for the job [oxj-thirty]\n");
}

TEST_F(GetJobTest, FailuresEndWithTheFailureLine) {
  struct Case {
    const char* name;
    std::string fault;  // empty: none
    std::vector<std::string> args;
    std::string out_pattern;
  };
  // Request ids in service errors are upper-case hex with dashes. In the slash-and-blank case, the
  // 404 names the whole id, so it reached the service as one escaped path segment. In the
  // wrong-secret case, -k replaces the secret for that run only, and the emulator answers 403.
  const Case cases[] = {
      {"service error body", R"({"Action":"ListJobs","Status":503,"Code":"Busy","Message":"try later"})",
       {"get", "job"}, R"(\[FAILED\] code: 503, try later request id: [0-9A-F-]+\n)"},
      {"unknown job", "", {"get", "job", "oxj-missing"},
       R"(\[FAILED\] code: 404, job oxj-missing not found request id: [0-9A-F-]+\n)"},
      {"slash and blank in the id stay one path segment", "", {"get", "job", "a/b c"},
       R"(\[FAILED\] code: 404, job a/b c not found request id: [0-9A-F-]+\n)"},
      {"body that is not JSON", R"({"Action":"GetJob","Status":200,"Body":"not json"})",
       {"get", "job", "oxj-thirty"}, R"(\[FAILED\] parse error at line 1, column [0-9]+: .*\n)"},
      {"list of the wrong type", R"({"Action":"ListJobs","Status":200,"Body":"{\"Jobs\": 5}"})",
       {"get", "job"}, R"(\[FAILED\] listDecoder: expect array or null, error found at body\.Jobs\n)"},
      {"connection dropped", R"({"Action":"ListJobs","Drop":true})", {"get", "job"},
       R"(\[FAILED\] Get "http://127\.0\.0\.1:[0-9]+/api/v1/jobs\?[^"]*": .+\n)"},
      {"wrong secret", "", {"get", "job", "-k", "wrong"},
       R"(\[FAILED\] code: 403, .* request id: [0-9A-F-]+\n)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.fault.empty()) {
      ASSERT_TRUE(emulator_.AddFault(c.fault));
    }
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 255);
    // regex_match must cover the whole output, so the failure line has to be the only line
    // printed.
    EXPECT_TRUE(std::regex_match(o.out, std::regex(c.out_pattern))) << o.out;
  }
}

TEST_F(GetJobTest, UnsupportedProtocolFailsBeforeAnyRequest) {
  const std::string endpoint = "127.0.0.1:" + std::to_string(emulator_.port());
  // RunOxt is called directly because Oxt appends --protocol http after the arguments and would
  // override ftp; the key pair still comes from KeyEnv.
  const Outcome o = RunOxt({"get", "job", "-e", endpoint, "--protocol", "ftp"},
                           home_.path(), Emulator::KeyEnv());
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.out, "[FAILED] protocol[ftp] is not supported, it should be http or https\n");
  // A 404 for the request record shows that no ListJobs call reached the emulator.
  EXPECT_EQ(emulator_.Control("GET", "requests/ListJobs").status, 404);
}

TEST(GetJobNoServiceTest, ConnectionRefusedShowsTheTransportError) {
  int port = 0;
  {
    // The emulator lives only inside this block; its destructor terminates and reaps it, so
    // afterwards nothing listens on the port it had.
    Emulator stopped;
    ASSERT_TRUE(stopped.ok()) << stopped.startup_output();
    port = stopped.port();
  }
  TempDir home;
  const std::string endpoint = "127.0.0.1:" + std::to_string(port);
  const Outcome o = RunOxt({"get", "job", "-e", endpoint, "--protocol", "http"},
                           home.path(), Emulator::KeyEnv());
  EXPECT_EQ(o.status, 255);
  const std::string p = std::to_string(port);
  // The transport error follows the request URL and ends with the HTTP client library's connect
  // message; the port appears in both places.
  EXPECT_TRUE(std::regex_match(
      o.out, std::regex(R"(\[FAILED\] Get "http://127\.0\.0\.1:)" + p +
                        R"(/api/v1/jobs\?[^"]*": Failed to connect to 127\.0\.0\.1 port )" + p +
                        R"( after [0-9]+ ms: Couldn't connect to server\n)")))
      << o.out;
}

}  // namespace
}  // namespace oxt::e2e
