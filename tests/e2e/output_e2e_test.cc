/*
 * Checks oxt's `get` output as json and yaml against an emulator seeded from kSeed, parsing the
 * results back with nlohmann::json or scanning YAML lines. The fixture declares files_ before
 * emulator_, because emulator_'s initializer writes seed.json through files_. Tests cover service
 * field names, filters and notices, whole single records, token masking, and rejection of an
 * unknown format before any request.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "run_oxt.h"

// --output json and yaml on the list and get commands: the service's
// records as data, parsed back here.
namespace oxt::e2e {
namespace {

constexpr const char* kSeed = R"({"Jobs": [
  {"JobId": "oxjoutputtrain01", "DisplayName": "train <a&b>", "JobType": "PyTorchJob",
   "Status": "Running", "UserId": "u-1", "Priority": 5, "Duration": 120,
   "GmtCreateTime": "2024-06-05T10:00:00Z",
   "Pods": [{"PodId": "oxjoutputtrain01-worker-0", "Type": "worker", "Status": "Running"}]},
  {"JobId": "oxjoutputeval002", "DisplayName": "eval", "JobType": "TFJob",
   "Status": "Succeeded", "UserId": "u-2", "GmtCreateTime": "2024-06-04T10:00:00Z"}
]})";

// Collects an object's top-level names into an ordered set, so key comparisons ignore output
// order.
std::set<std::string> Keys(const nlohmann::json& object) {
  std::set<std::string> keys;
  for (const auto& [k, _] : object.items()) keys.insert(k);
  return keys;
}

// Splits on newlines with the newline removed. Text ending in "\n" yields no trailing empty entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class OutputE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(emulator_.ok()) << emulator_.startup_output(); }
  Outcome Run(const std::vector<std::string>& args) { return emulator_.Oxt(args, home_.path()); }

  TempDir home_;
  TempDir files_;
  Emulator emulator_{files_.Write("seed.json", kSeed)};
};

TEST_F(OutputE2eTest, JobListAsJsonHasTheServiceFieldNames) {
  const Outcome o = Run({"get", "job", "--output", "json"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const auto jobs = nlohmann::json::parse(o.out);
  ASSERT_TRUE(jobs.is_array()) << o.out;
  ASSERT_EQ(jobs.size(), 2u) << o.out;
  EXPECT_EQ(jobs[0]["JobId"], "oxjoutputtrain01");
  EXPECT_EQ(jobs[0]["DisplayName"], "train <a&b>");
  EXPECT_EQ(jobs[0]["Priority"], 5);
  EXPECT_EQ(jobs[1]["JobId"], "oxjoutputeval002");
  EXPECT_EQ(Keys(jobs[1]), (std::set<std::string>{"DisplayName", "GmtCreateTime", "JobId",
                                                   "JobType", "Status", "UserId"}));

  // The name filters apply as they do to the table; nothing left is [].
  const Outcome one = Run({"get", "job", "--display_name_regex", "^ev", "--output", "json"});
  ASSERT_EQ(one.status, 0) << one.out;
  EXPECT_EQ(nlohmann::json::parse(one.out).size(), 1u) << one.out;
  const Outcome none = Run({"get", "job", "--display_name", "nomatch", "--output", "json"});
  ASSERT_EQ(none.status, 0) << none.out;
  // An empty result is printed as an empty array, not as nothing.
  EXPECT_EQ(none.out, "[]\n");

  // Notices go to the error stream, leaving standard output to the data.
  const std::string config = files_.Write("empty.toml", "# nothing\n");
  // An empty --config file and the invalid regex "(" each produce a notice. The run still succeeds
  // with both jobs, so an invalid pattern filters nothing.
  const Outcome noted = Run({"get", "job", "--config", config, "--display_name_regex", "(",
                             "--output", "json"});
  ASSERT_EQ(noted.status, 0) << noted.out << noted.err;
  // Standard output must still parse as JSON, which it could not if notices were mixed into it.
  EXPECT_EQ(nlohmann::json::parse(noted.out).size(), 2u) << noted.out;
  EXPECT_NE(noted.err.find("[OK] Using config file from [" + config + "]"), std::string::npos)
      << noted.err;
  EXPECT_NE(noted.err.find("[OK] Invalid regex pattern: ("), std::string::npos) << noted.err;
}

TEST_F(OutputE2eTest, OneJobAsJsonIsTheWholeRecord) {
  const Outcome o = Run({"get", "job", "oxjoutputtrain01", "--output", "json"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const auto job = nlohmann::json::parse(o.out);
  EXPECT_EQ(job["JobId"], "oxjoutputtrain01");
  EXPECT_EQ(job["Duration"], 120);
  EXPECT_EQ(job["Pods"][0]["PodId"], "oxjoutputtrain01-worker-0");
  EXPECT_TRUE(job.contains("RequestId")) << o.out;
  // The single record keeps the service's casing and its RequestId, unlike a list entry.
  EXPECT_FALSE(job.contains("jobId")) << o.out;

  // With the events, YAML prints two documents of one stream.
  const Outcome both =
      Run({"get", "job", "oxjoutputtrain01", "--events", "--output", "yaml"});
  ASSERT_EQ(both.status, 0) << both.out << both.err;
  // rfind at position 0 is a starts-with test. The JobId line is then searched from the second
  // "---" separator on.
  EXPECT_EQ(both.out.rfind("---\n", 0), 0u) << both.out;
  const auto second = both.out.find("\n---\n");
  ASSERT_NE(second, std::string::npos) << both.out;
  EXPECT_NE(both.out.find("JobId: oxjoutputtrain01\n", second), std::string::npos) << both.out;
}

TEST_F(OutputE2eTest, CodeSourceListAsYamlMasksTheAccessToken) {
  // The token given here must not appear in any later output.
  const Outcome made = Run({"create", "cs", "-n", "resnet", "-u",
                            "https://git.oxt.local/ryl/resnet.git", "-t", "tok-3f9a"});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  const Outcome o = Run({"get", "cs", "--output", "yaml"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const std::vector<std::string> lines = Lines(o.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "---") << o.out;
  EXPECT_EQ(lines[1].rfind("- ", 0), 0u) << o.out;  // a list of records
  for (const char* want : {"CodeSourceId: cs-0001", "DisplayName: resnet",
                           "CodeRepo: \"https://git.oxt.local/ryl/resnet.git\"",
                           "CodeBranch: master", "CodeRepoAccessToken: \"******\""}) {
    bool found = false;
    for (const std::string& line : lines) {
      // Drops the first two characters, either "- " or indentation, so a wanted key matches
      // whether it starts the list entry or follows it. The size check keeps substr in range.
      found = found || (line.size() > 2 && line.substr(2) == want);
    }
    EXPECT_TRUE(found) << want << "\n" << o.out;
  }
  EXPECT_EQ(o.out.find("tok-3f9a"), std::string::npos) << o.out;

  const Outcome one = Run({"get", "cs", "cs-0001", "--output", "json"});
  ASSERT_EQ(one.status, 0) << one.out;
  EXPECT_EQ(nlohmann::json::parse(one.out)["CodeRepoAccessToken"], "******");
}

TEST_F(OutputE2eTest, UnknownFormatFailsWithOneLineBeforeAnyCall) {
  const Outcome o = Run({"get", "job", "--output", "xml"});
  EXPECT_EQ(o.status, 255);
  // Out and err are joined so the check holds whichever stream carries the message.
  EXPECT_EQ(o.out + o.err, "[FAILED] unknown output format \"xml\": use table, json or yaml\n");
  // 404 means the emulator recorded no ListJobs request, so the format is rejected before the
  // service is called.
  EXPECT_EQ(emulator_.Control("GET", "requests/ListJobs").status, 404);
}

}  // namespace
}  // namespace oxt::e2e
