/*
 * Tests how the parameters file overlays the flag values of creating a job, which failures are
 * fatal and which are not, normalizeMemory, and the flag registration itself. The fixture fixes
 * the clock and the time zone so the timestamp that fatal messages begin with is the same on every
 * run, and registers the flags so opts_ starts from the flag defaults. TempFile writes each
 * parameters file under the temporary directory and TearDown removes them; Apply adds the four
 * required keys so each test writes only the keys it checks.
 */
#include "util/job/create_job_params.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "base/clock.h"
#include "base/env.h"
#include "util/config/flags.h"

namespace oxt::util {
namespace {

namespace fs = std::filesystem;

class CreateJobParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a fixed zone the timestamp in expected fatal messages would depend on the machine.
    setenv("TZ", "UTC", 1);
    tzset();
    base::SetClock(&clock_);
    base::SetEnvOverride(std::map<std::string, std::string>{});
    opts_.AddFlags(flags_);  // the flag defaults, as the command starts
  }
  void TearDown() override {
    // Clears the fake clock and the override so later tests see neither.
    base::SetClock(nullptr);
    base::SetEnvOverride(std::nullopt);
    for (const auto& p : temp_files_) fs::remove(p);
  }

  std::string TempFile(const std::string& content) {
    // The process id and the count of files made so far keep names apart within a test and across
    // test processes running at once.
    fs::path p = fs::temp_directory_path() /
                 ("oxt-params-" + std::to_string(getpid()) + "-" +
                  std::to_string(temp_files_.size()) + ".properties");
    // Binary mode writes each "\n" as is, and the temporary stream is closed at the end of the
    // statement, so the file is complete before it is read.
    std::ofstream(p, std::ios::binary) << content;
    temp_files_.push_back(p);
    return p.string();
  }

  // Applies a file holding the four required keys and `more`.
  Result<void> Apply(const std::string& more) {
    opts_.JobParamFile =
        TempFile("name=n\nkind=TFJob\ncommand=c\nworkspace_id=w\n" + more);
    return ParseFromParamsFile(opts_);
  }

  base::FakeClock clock_{std::chrono::system_clock::from_time_t(1709618828)};
  FlagSet flags_;
  CreateJobParamsConfiguration opts_;
  std::vector<fs::path> temp_files_;
};

TEST_F(CreateJobParamsTest, EveryKeyOfTheFileReplacesItsOption) {
  // The build sets OXT_SOURCE_DIR in every test's environment.
  const char* root = std::getenv("OXT_SOURCE_DIR");
  // Falls back to the current directory when the variable is absent.
  opts_.JobParamFile = (fs::path(root ? root : ".") /
                        "src/util/job/testdata/create_job_params_full.properties")
                           .string();
  // These two have no file key, so the file cannot change them.
  opts_.DebuggerConfigPath = "/tmp/debugger.json";  // flag-only options stay
  opts_.EnablePriorityPreemption = true;
  opts_.EvaluatorCount = 3;  // evaluator_count=0 leaves the flag's count
  auto r = ParseFromParamsFile(opts_);
  ASSERT_TRUE(r) << r.error().text;

  CreateJobParamsConfiguration want;
  want.Interactive = true;
  want.Name = "mnist-params";
  want.Description = "trained from a parameters file";
  want.JobParamFile = opts_.JobParamFile;
  want.Kind = "TFJob";
  want.DataSources = {"d-ryl01:v1:/mnt/data", "d-ryl02"};
  want.DataSourceUris = {"obx://ryl-bucket/train::/mnt/obx"};
  want.UserCommand = "python train.py --epochs=3";
  want.ThirdpartyLibs = {"numpy==1.16.1", "scipy==1.2.1"};
  want.ThirdpartyLibDir = "/root/code";
  want.WorkspaceId = "ws-ryl-7";
  want.ResourceId = "rg-ryl-2";
  want.Priority = 5;
  want.WorkerCount = 2;
  want.WorkerCpu = "4";
  want.WorkerGpu = "1";
  want.WorkerGpuType = "V100";
  want.WorkerMemory = "16";
  want.WorkerSharedMemory = "500Mi";
  want.WorkerImage = "registry.quvane.test/oxt/tf:2.9";
  want.PsCount = 1;
  want.PsCpu = "2";
  want.PsMemory = "8Gi";
  want.PsImage = "registry.quvane.test/oxt/tf:2.9";
  want.ChiefCount = 1;
  want.ChiefImage = "registry.quvane.test/oxt/tf:2.9";
  // The count kept from the flag, since the file's 0 is ignored.
  want.EvaluatorCount = 3;
  want.GraphLearnCount = 1;
  want.GraphLearnMemory = "4 ";  // as written; trimmed when sent
  want.GraphLearnImage = "registry.quvane.test/oxt/gl:1.0";
  want.NodeNames = "morq-.*-group02-.*";
  want.DebuggerConfigPath = "/tmp/debugger.json";
  want.SentrelEnable = true;
  want.SentrelArgs = "--max-restarts=3";
  want.EnableSanityCheck = true;
  want.SanityCheckArgs = "--sanity-check-timing=BeforeJobRunning";
  want.IsSpreadMode = true;
  want.Caller = "SCHEDULING_JOB";
  want.PipelineId = "pl-ryl-9";
  want.Driver = "535.54";
  want.Shell = "bash";
  want.ProjectCode = "proj-ryl";
  want.ClusterId = "cl-ryl-1";
  want.QueueId = "q-ryl-3";
  want.EnablePreemptibleJob = true;
  want.EnablePriorityPreemption = true;
  want.SkipCreateServiceRoles = {"PS", "Worker"};
  want.AdvancedSettings = {{"a", "1"}, {"b", "two"}};
  want.SchedulingStrategy = "IntelligentScheduling";
  EXPECT_EQ(opts_, want);
}

TEST_F(CreateJobParamsTest, WithoutAFileNothingChanges) {
  opts_.Name = "from-flag";
  const CreateJobParamsConfiguration before = opts_;
  // Success with nothing applied, since JobParamFile is empty.
  ASSERT_TRUE(ParseFromParamsFile(opts_));
  EXPECT_EQ(opts_, before);
}

TEST_F(CreateJobParamsTest, AbsentKeysKeepTheFlagValues) {
  opts_.Description = "flag description";
  opts_.Priority = 7;
  opts_.Interactive = true;
  opts_.AdvancedSettings = {{"x", "y"}};
  opts_.DataSources = {"d-flag"};
  opts_.Shell = "sh";
  ASSERT_TRUE(Apply(""));
  EXPECT_EQ(opts_.Description, "flag description");
  EXPECT_EQ(opts_.Priority, 7);
  EXPECT_TRUE(opts_.Interactive);
  EXPECT_EQ(opts_.AdvancedSettings, (std::map<std::string, std::string>{{"x", "y"}}));
  EXPECT_EQ(opts_.DataSources, std::vector<std::string>{"d-flag"});
  EXPECT_EQ(opts_.Shell, "sh");
}

TEST_F(CreateJobParamsTest, RequiredKeysFailInOrderEvenWhenTheFlagWasGiven) {
  opts_.Name = "n";
  opts_.Kind = "TFJob";
  opts_.UserCommand = "c";
  opts_.WorkspaceId = "w";
  struct Case {
    std::string file;
    std::string message;
  } cases[] = {
      {"kind=TFJob\ncommand=c\nworkspace_id=w\n", "job name is required to create a job"},
      {"name=n\ncommand=c\nworkspace_id=w\n", "job type is required to create a job"},
      {"name=n\nkind=TFJob\nworkspace_id=w\n", "command is required to create a job"},
      {"name=n\nkind=TFJob\ncommand=c\n", "WorkspaceId is required to create a job"},
      // The first missing key is the one reported.
      {"command=c\n", "job name is required to create a job"},
  };
  for (const Case& c : cases) {
    opts_.JobParamFile = TempFile(c.file);
    auto r = ParseFromParamsFile(opts_);
    ASSERT_FALSE(r) << c.file;
    EXPECT_EQ(r.error().text, c.message);
    // A missing required key is a validation error, not a fatal one.
    EXPECT_NE(r.error().kind, ErrorKind::kFatal);
  }
}

TEST_F(CreateJobParamsTest, ValuesAreTakenAsWrittenUnlessTrimmed) {
  ASSERT_TRUE(Apply("description=\nthirdparty_libs=a, b\nnode_names= n1 \n"
                    "project_code=\t p \ncluster_id=\n"));
  EXPECT_EQ(opts_.Description, "");  // present and empty replaces the flag
  // List items are not trimmed, so the space before b stays.
  EXPECT_EQ(opts_.ThirdpartyLibs, (std::vector<std::string>{"a", " b"}));
  EXPECT_EQ(opts_.NodeNames, "n1 ");  // the properties syntax drops leading blanks
  EXPECT_EQ(opts_.ProjectCode, "p");
  // An empty value replaces the field even for a trimmed key.
  EXPECT_EQ(opts_.ClusterId, "");
}

TEST_F(CreateJobParamsTest, SwitchesAreOnOnlyForTheFourWords) {
  struct Case {
    std::string value;
    bool on;
  } cases[] = {{"1", true},     {"true", true}, {"YES", true},  {"On", true},
               {"false", false}, {"y", false},   {"0", false},   {"", false},
               {"true ", false}};
  for (const Case& c : cases) {
    // Each field starts at the opposite of the expected value, so a key that was not applied would
    // fail the check.
    opts_.Interactive = !c.on;
    opts_.IsSpreadMode = !c.on;
    ASSERT_TRUE(Apply("interactive=" + c.value + "\nis_spread_mode=" + c.value + "\n"));
    EXPECT_EQ(opts_.Interactive, c.on) << c.value;
    EXPECT_EQ(opts_.IsSpreadMode, c.on) << c.value;
  }
}

TEST_F(CreateJobParamsTest, ACountAboveZeroTakesTheRoleKeys) {
  opts_.WorkerCount = 4;
  opts_.WorkerImage = "flag-image";
  opts_.PsCount = 2;
  opts_.PsCpu = "flag-cpu";
  // worker_count=0 keeps the flag's count and does not ask for an image;
  // ps keys apply only because ps_count is above 0.
  ASSERT_TRUE(Apply("worker_count=0\nworker_cpu=9\nps_count=1\nps_image=i\n"
                    "chief_cpu=3\nchief_image=c\n"));
  // worker_count=0 ignores worker_cpu=9 too, so the worker fields keep the flag values; chief keys
  // are ignored because chief_count is absent.
  EXPECT_EQ(opts_.WorkerCount, 4);
  EXPECT_EQ(opts_.WorkerCpu, "");
  EXPECT_EQ(opts_.WorkerImage, "flag-image");
  EXPECT_EQ(opts_.PsCount, 1);
  EXPECT_EQ(opts_.PsCpu, "flag-cpu");  // absent key keeps the flag value
  EXPECT_EQ(opts_.PsImage, "i");
  EXPECT_EQ(opts_.ChiefCount, 0);
  EXPECT_EQ(opts_.ChiefCpu, "");
}

TEST_F(CreateJobParamsTest, StrictReaderFailuresAreFatal) {
  struct Case {
    std::string more;
    std::string line;
  } cases[] = {
      {"worker_count=2 \nworker_image=i\n",
       "2024/03/05 06:07:08 invalid value \"2 \" of property worker_count: not a "
       "base-10 64-bit integer"},
      {"ps_count=1\n", "2024/03/05 06:07:08 unknown property: ps_image"},
      {"priority=high\n",
       "2024/03/05 06:07:08 invalid value \"high\" of property priority: not a "
       "base-10 64-bit integer"},
      {"priority=2147483648\n",
       "2024/03/05 06:07:08 invalid value \"2147483648\" of property priority: out of "
       "the range of a 32-bit integer"},
  };
  for (const Case& c : cases) {
    auto r = Apply(c.more);
    ASSERT_FALSE(r) << c.more;
    EXPECT_EQ(r.error().kind, ErrorKind::kFatal);
    EXPECT_EQ(r.error().text, c.line);
  }
  // A file that cannot be loaded is fatal as well.
  opts_.JobParamFile = "/nonexistent/oxt-params.properties";
  auto missing = ParseFromParamsFile(opts_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::kFatal);
}

TEST_F(CreateJobParamsTest, AdvancedSettingsMustBeAJsonObjectOfStrings) {
  opts_.AdvancedSettings = {{"flag", "v"}};
  ASSERT_TRUE(Apply("advanced_settings={\"a\":\"1\"}\n"));
  EXPECT_EQ(opts_.AdvancedSettings, (std::map<std::string, std::string>{{"a", "1"}}));

  // Cases: a number as value, text that is not JSON, an array, and an object left unclosed.
  for (const std::string bad : {"{\"a\":1}", "a=1", "[\"a\"]", "{\"a\":\"1\""}) {
    opts_.AdvancedSettings = {{"flag", "v"}};
    auto r = Apply("advanced_settings=" + bad + "\n");
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().text.starts_with(
        "advanced_settings must be a JSON object of strings: "))
        << r.error().text;
    EXPECT_NE(r.error().kind, ErrorKind::kFatal);
    // The flag's map survives each failure because the parsed map is assigned only once every
    // member has passed.
    EXPECT_EQ(opts_.AdvancedSettings, (std::map<std::string, std::string>{{"flag", "v"}}));
  }
}

TEST(NormalizeMemoryTest, BareIntegersGetGi) {
  struct Case {
    std::string in, out;
  } cases[] = {{"16", "16Gi"},     {" 16 ", "16Gi"}, {"-2", "-2Gi"},  {"+3", "+3Gi"},
               {"500Mi", "500Mi"}, {"", ""},         {"  ", ""},      {"1.5", "1.5"},
               {"-", "-"},         {"16 Gi", "16 Gi"}};
  for (const Case& c : cases) EXPECT_EQ(normalizeMemory(c.in), c.out) << c.in;
}

TEST(CreateJobParamsFlagsTest, NoShorthandsNoneRequiredHelpInDefinitionOrder) {
  FlagSet flags;
  CreateJobParamsConfiguration opts;
  opts.AddFlags(flags);
  EXPECT_FALSE(flags.SortFlags());
  // 67 = 12 flags before the roles, 35 role flags (five roles of seven) and 20 after them, the
  // hidden pipelineid included.
  ASSERT_EQ(flags.flags().size(), 67u);
  for (const Flag& f : flags.flags()) {
    EXPECT_EQ(f.shorthand, "") << f.name;
    EXPECT_FALSE(f.required) << f.name;
  }
  EXPECT_EQ(flags.flags().front().name, "interactive");
  // Index 12 because twelve flags, interactive through priority, come before the first role.
  EXPECT_EQ(flags.flags()[12].name, "worker_count");
  EXPECT_EQ(flags.flags().back().name, "scheduling_strategy");
  // The older spelling stays registered but hidden from help.
  EXPECT_TRUE(flags.Lookup("pipelineid")->hidden);
  EXPECT_EQ(opts.Priority, 1);
  EXPECT_EQ(opts.Shell, "default");
}

}  // namespace
}  // namespace oxt::util
