/*
 * Tests job-file loading and the TF job reader, using fixture files, temporary files and fake HTTP
 * answers. JobFileTest pins the time zone to UTC and installs a fake clock, so fatal lines begin
 * with the fixed kStamp. It also reduces the environment to HOME and captures console output;
 * TearDown restores every default and deletes the temporary files. Table-driven tests separate
 * returned errors from fatal ones, which ExpectFatal recognises by kind kFatal. Fetching is
 * exercised both through an installed GET and through a fake transport factory behind the default
 * GET.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "apicore/runtime/transport.h"
#include "base/clock.h"
#include "base/env.h"
#include "util/console/console.h"
#include "util/job/job_file_roles.h"
#include "util/job/job_file_source.h"
#include "util/job/job_file_values.h"
#include "util/job/tf_job.h"

namespace oxt::util {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
  // The build sets OXT_SOURCE_DIR in every test's environment.
  const char* root = std::getenv("OXT_SOURCE_DIR");
  // Fixture("") names the testdata directory itself, with a trailing separator; tests use it as a
  // directory to read and as a path prefix.
  return (fs::path(root ? root : ".") / "src/util/job/testdata" / name).string();
}

// Installs a fixed clock in UTC and a small
// environment for every test.
class JobFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // LocalTimestamp uses the local zone, so without TZ=UTC and tzset the stamp would depend on
    // the host.
    setenv("TZ", "UTC", 1);
    tzset();
    base::SetClock(&clock_);
    // Only HOME is defined, so ${HOME} in fixtures resolves to /home/me and any other variable is
    // unknown.
    base::SetEnvOverride(
        std::map<std::string, std::string>{{"HOME", "/home/me"}});
    SetOutput(&out_);
    SetColor(false);
  }
  void TearDown() override {
    // Passing nullptr leaves the GET empty, which restores TransportGet so one test's fake answer
    // cannot reach the next.
    SetJobFileHttpGet(nullptr);
    base::SetClock(nullptr);
    base::SetEnvOverride(std::nullopt);
    SetOutput(nullptr);
    for (const auto& p : temp_files_) fs::remove(p);
  }

  // Writes `content` to a new temporary file and returns its path.
  std::string TempFile(const std::string& content) {
    // The process id and the count of files written so far make the name unique within the process
    // and across parallel test processes.
    fs::path p = fs::temp_directory_path() /
                 ("oxt-job-" + std::to_string(getpid()) + "-" +
                  std::to_string(temp_files_.size()) + ".properties");
    std::ofstream(p, std::ios::binary) << content;
    temp_files_.push_back(p);
    return p.string();
  }

  // Runs the TF reader on `path` over a configuration built from `submit`.
  Result<CreateJobConfiguration> ReadTf(const std::string& path,
                                        const SubmitConfiguration& submit = {}) {
    // The reader fills a configuration already built from the flags, so each test sees how file
    // values merge with `submit`.
    CreateJobConfiguration c =
        ConstructCreateJobConfiguration(submit, nullptr, "TFJob");
    if (auto r = ReadTfJobFile(path, c); !r) return Fail(r.error());
    return c;
  }

  // Expects `result` to be a fatal failure; returns the line the process
  // would show on the error stream.
  template <class T>
  static std::string ExpectFatal(const Result<T>& result) {
    // On success this records a failure and returns "", which also fails the caller's comparison.
    // The appended newline matches the line as printed.
    if (result) {
      ADD_FAILURE() << "no fatal failure";
      return "";
    }
    EXPECT_EQ(result.error().kind, ErrorKind::kFatal) << result.error().text;
    return result.error().text + "\n";
  }

  // kStamp is this instant as LocalTimestamp formats it under TZ=UTC.
  base::FakeClock clock_{std::chrono::system_clock::from_time_t(1709618828)};
  std::ostringstream out_;
  std::vector<fs::path> temp_files_;
};

constexpr const char kStamp[] = "2024/03/05 06:07:08 ";

// File values replace most flags. Flag-only fields such as Priority, Interactive, Caller and
// AdvancedSettings survive, while role counts and the hyper-node setting from flags are neither
// read nor warned about.
TEST_F(JobFileTest, FullTfFileOverridesFlags) {
  SubmitConfiguration submit;
  submit.Name = "flag-name";
  submit.JobParamFile = Fixture("tf_full.properties");
  submit.DataSources = {"f1"};
  submit.DataSourceUris = {"obx://flag"};
  submit.CodeSource = {"flag-cs", "flag-branch", "flag-commit"};
  submit.Envs = {{"old", "1"}};
  submit.Priority = 5;
  submit.Interactive = true;
  submit.Caller = "SCHEDULING_JOB";
  submit.AdvancedSettings = {{"x", "y"}};
  submit.JobMaxRunningTimeMinutes = 30;
  submit.ImageRepoUserName = "flag-user";
  submit.ImageRepoPassword = "flag-password";
  // Ignored in file mode: neither parsed nor warned about.
  submit.HyperNodeSchedulingMinAvailableRaw = "Worker";
  SubmitTfJobConfiguration tf;
  tf.WorkerCount = 3;  // role flags are not read in file mode
  SentrelConfiguration sentrel{"--flag"};

  auto got = GenerateTfJobConfig(submit, tf, sentrel);
  ASSERT_TRUE(got.has_value()) << got.error().text;

  CreateJobConfiguration want;
  want.DisplayName = "mnist-dist";
  want.Description = "from file";
  want.Type = "TFJob";
  want.JobParamFile = submit.JobParamFile;
  want.UserCommand = "python train.py --epochs=10";
  // The flag item "f1" is appended first, then readArrayFromConfigFile replaces the whole list
  // because data_sources is non-blank.
  want.DataSources = {"d1", "d2"};
  // The flag URI stays first because file items are only appended, and no later read replaces
  // data_source_uris.
  want.DataSourceUris = {"obx://flag", "obx://b/p::/mnt/a", "obx://b/q::/mnt/b"};
  want.CodeSource = {"cs-1", "main", ""};
  // SplitTrimmed trims only the whole value, so an item keeps its leading space.
  // thirdparty_lib_dir is copied untrimmed once it is non-blank.
  want.ThirdpartyLibs = {"numpy==1.16.1", " scipy==1.2.1"};
  want.ThirdpartyLibDir = "/root/code ";
  // readMapFromConfigFile splits each entry at its first '=' and replaces the flag map, so "old"
  // is gone and b keeps "x=y".
  want.Envs = {{"a", "1"}, {"b", "x=y"}};
  want.Tags = {{"t", "1"}};
  const std::string image = "registry.example/tf:2.3";
  const ResourceConfig no_resources{"", "", "", "", ""};
  // Resource values are copied untrimmed, so the Master memory keeps its trailing space.
  want.JobSpecs = {
      {"Worker", image, "robot", "s3cret", 2, "ecs.g6.large", {}, {}},
      {"Master", image, "robot", "s3cret", 1, "",
       ResourceConfig{"4", "", "", "16Gi ", ""}, {}},
      {"PS", image, "robot", "s3cret", 1, "", {}, {}},
      {"Evaluator", image, "robot", "s3cret", 1, "ecs.c6.large", {}, {}},
      {"Chief", image, "robot", "s3cret", 1, "", no_resources, {}},
  };
  want.Interactive = true;
  want.WorkspaceId = "ws-1";
  want.ResourceId = "";
  want.Priority = 5;
  want.VpcId = "vpc-1";
  want.SwitchId = "vsw-1";
  want.SecurityGroupId = "sg-1";
  want.ExtendedCIDRs = {"10.0.0.0/8", "192.168.0.0/16"};
  want.DefaultRoute = "eth1";
  want.JobMaxRunningTimeMinutes = 120;
  want.Caller = "SCHEDULING_JOB";
  want.Shell = "bash";
  want.ExitCodeOnStopped = 0;
  want.JobReservedMinutes = 15;
  want.RoleArn = "qrv:zam::123:role/myrole";
  want.EnableCredential = true;
  want.NodeNames = "n1,n2";
  want.DisableKavoStockCheck = true;
  want.SentrelArgs = "--max-restarts=3";
  want.Accessibility = "PRIVATE";
  want.SkipCreateServiceRoles = {"Worker", "PS"};
  want.AdvancedSettings = {{"x", "y"}};
  want.ElasticSpotSpecs = {"a:discount:0.5", "b:price:1"};
  want.SpotSpec = "price:2";
  EXPECT_EQ(*got, want);
  EXPECT_EQ(out_.str(), "");  // no hyper-node warning
}

TEST_F(JobFileTest, BlankValuesKeepOrExtendFlags) {
  SubmitConfiguration submit;
  submit.UserCommand = "flag command";
  submit.DataSources = {"f1"};
  submit.Envs = {{"old", "1"}};
  // readBoolFromConfigFile assigns false for a blank value, so this flag is overwritten.
  submit.EnableCredential = true;
  submit.JobMaxRunningTimeMinutes = 30;
  submit.ExitCodeOnStopped = 7;
  auto got = ReadTf(Fixture("blank_values.properties"), submit);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  EXPECT_EQ(got->DisplayName, "");
  EXPECT_EQ(got->UserCommand, "flag command");
  // A blank data_sources value appends one empty item, and readArrayFromConfigFile then leaves the
  // list alone because the value is blank.
  EXPECT_EQ(got->DataSources, (std::vector<std::string>{"f1", ""}));
  EXPECT_EQ(got->Envs, (std::map<std::string, std::string>{{"old", "1"}}));
  EXPECT_FALSE(got->EnableCredential);  // only "true" turns it on
  // A blank integer reads as no value, so the flag's 30 stays.
  EXPECT_EQ(got->JobMaxRunningTimeMinutes, 30);
  EXPECT_EQ(got->ExitCodeOnStopped, 0);
  EXPECT_EQ(got->VpcId, "");  // a blank vpc_id skips the network keys
  ASSERT_EQ(got->JobSpecs.size(), 1u);  // "true " is not a chief switch
  EXPECT_EQ(got->JobSpecs[0].Type, "Worker");
}

TEST_F(JobFileTest, RoleShapes) {
  // A worker spec key left blank yields an empty spec and no resource configuration; a file with
  // only GraphLearn yields that single role with one pod.
  auto blank_spec = ReadTf(Fixture("blank_worker_spec.properties"));
  ASSERT_TRUE(blank_spec.has_value()) << blank_spec.error().text;
  ASSERT_EQ(blank_spec->JobSpecs.size(), 1u);
  EXPECT_EQ(blank_spec->JobSpecs[0].KavoSpec, "");
  EXPECT_FALSE(blank_spec->JobSpecs[0].ResourceConfig.has_value());

  auto graphlearn = ReadTf(Fixture("graphlearn_only.properties"));
  ASSERT_TRUE(graphlearn.has_value()) << graphlearn.error().text;
  ASSERT_EQ(graphlearn->JobSpecs.size(), 1u);
  EXPECT_EQ(graphlearn->JobSpecs[0].Type, "GraphLearn");
  EXPECT_EQ(graphlearn->JobSpecs[0].PodCount, 1);
}

TEST_F(JobFileTest, HomeComesFromTheEnvironment) {
  auto got = ReadTf(Fixture("home_from_env.properties"));
  ASSERT_TRUE(got.has_value()) << got.error().text;
  // The fixture's ${HOME} resolves from the environment set in SetUp.
  EXPECT_EQ(got->ThirdpartyLibDir, "/home/me/data");
}

TEST_F(JobFileTest, ChiefSwitchValues) {
  struct Case {
    std::string value;
    bool chief;
  };
  // Yes, true, on and 1 count as a chief switch whatever their case, but a trailing blank is not
  // trimmed. A rejected switch leaves no role, which gives the "Need worker/ps/…" error.
  const Case cases[] = {{"yes", true},   {"TRUE", true}, {"On", true},
                        {"1", true},     {"true ", false}, {"0", false},
                        {"enabled", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("chief=" + c.value);
    auto got = ReadTf(TempFile("name=t\ncommand=c\nchief=" + c.value +
                               "\nchief_image=img\n"));
    if (!c.chief) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().text,
                "Need worker/ps/master/chief/evaluator's info to create a TF "
                "job");
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().text;
    ASSERT_EQ(got->JobSpecs.size(), 1u);
    EXPECT_EQ(got->JobSpecs[0].Type, "Chief");
    EXPECT_EQ(got->JobSpecs[0].PodCount, 1);
  }
}

// These failures are returned with an ordinary kind, not made fatal, and their texts must match
// exactly.
TEST_F(JobFileTest, ReturnedErrors) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  // A valid one-worker role, so a case gets past the role checks to the key it is about.
  const std::string kRole = "workers=1\nworker_image=img\n";
  const Case cases[] = {
      {"no name", "command=c\n" + kRole, "name is required to submit a job"},
      {"count below one", "name=t\nworkers=0\nworker_image=img\n",
       "workers must be larger than 0!"},
      {"blank image", "name=t\nworkers=1\nworker_image= \n",
       "worker_image cannot be empty!"},
      {"master after a good worker", "name=t\n" + kRole + "masters=-1\nmaster_image=i\n",
       "masters must be larger than 0!"},
      {"ps", "name=t\nps=0\nps_image=i\n", "ps must be larger than 0!"},
      {"evaluator image", "name=t\nevaluators=1\nevaluator_image=\n",
       "evaluator_image cannot be empty!"},
      {"chief image", "name=t\nchief=on\nchief_image=\n",
       "chief_image cannot be empty!"},
      // The GraphLearn image is checked even when no pod is asked for.
      {"graphlearn image", "name=t\n" + kRole + "graphlearns=0\ngraphlearn_image= \n",
       "graphlearn_image can not be empty!"},
      {"graphlearn zero only", "name=t\ngraphlearns=0\ngraphlearn_image=i\n",
       "Need worker/ps/master/chief/evaluator's info to create a TF job"},
      // Role errors come before the common keys; integers before `command`.
      {"bad integer", "name=t\n" + kRole + "job_max_running_time_minutes=ten\n",
       "No valid value for job_max_running_time_minutes, please check the value "
       "and input again"},
      {"int32 overflow", "name=t\n" + kRole + "exit_code_on_stopped=3000000000\n",
       "No valid value for exit_code_on_stopped, please check the value and "
       "input again"},
      {"reserved minutes", "name=t\ncommand=c\n" + kRole + "job_reserved_minutes=1.5\n",
       "No valid value for job_reserved_minutes, please check the value and "
       "input again"},
      {"blank security group", "name=t\ncommand=c\n" + kRole +
           "vpc_id=v\nsecurity_group_id= \n",
       "security_group_id is required when vpc_id is present!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh temporary file, and only the first failing check is reported.
    auto got = ReadTf(TempFile(c.text));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().text, c.error);
  }
}

TEST_F(JobFileTest, ReturnedErrorsFromFixtures) {
  SubmitConfiguration submit;
  submit.UserCommand = "given as a flag";
  // The command flag does not count: the file itself must contain the command key, even if blank.
  auto no_command = ReadTf(Fixture("missing_command.properties"), submit);
  ASSERT_FALSE(no_command.has_value());
  EXPECT_EQ(no_command.error().text,
            "command is required for create job in job param file");

  auto no_group = ReadTf(Fixture("vpc_without_security_group.properties"));
  ASSERT_FALSE(no_group.has_value());
  EXPECT_EQ(no_group.error().text,
            "security_group_id is required when vpc_id is present!");
}

// Each expected line follows kStamp. Parse errors carry the file path through LoadJobFile, open
// and read failures carry the strerror text, and 256 parses as an int32 but fails the 0 to 255
// range check.
TEST_F(JobFileTest, FatalFailures) {
  struct Case {
    std::string path;
    std::string line;  // after the time stamp
  };
  // fopen accepts a directory, so the failure only shows on reading, as "read <dir>: Is a
  // directory".
  const std::string dir = Fixture("");
  const Case cases[] = {
      {Fixture("count_trailing_blank.properties"),
       "invalid value \"2 \" of property workers: not a base-10 64-bit integer"},
      {Fixture("missing_worker_image.properties"),
       "unknown property: worker_image"},
      {Fixture("not_utf8.properties"),
       Fixture("not_utf8.properties") + ": the file is not valid UTF-8 text"},
      {Fixture("self_reference.properties"),
       Fixture("self_reference.properties") +
           ": circular reference: \"command\" -> \"command\""},
      {Fixture("no_such_file.properties"),
       "open " + Fixture("no_such_file.properties") +
           ": No such file or directory"},
      {dir, "read " + dir + ": Is a directory"},
      {TempFile("name=t\nworkers=1\nworker_image=i\ncommand=c\nexit_code_on_stopped=256\n"),
       "invalid value \"256\" of property exit_code_on_stopped: must be between 0 and 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExpectFatal(ReadTf(c.path)),
              kStamp + c.line + "\n");
  }
}

TEST_F(JobFileTest, FatalCountWinsOverLaterChecks) {
  // A trailing blank after a count is fatal; the same blank after a common
  // integer key is accepted because that reader trims.
  auto ok = ReadTf(TempFile(
      "name=t\nworkers=1\nworker_image=i\ncommand=c\n"
      "job_max_running_time_minutes=5 \n"));
  ASSERT_TRUE(ok.has_value()) << ok.error().text;
  EXPECT_EQ(ok->JobMaxRunningTimeMinutes, 5);

  // The image key is read even when the count is then rejected.
  EXPECT_EQ(ExpectFatal(ReadTf(TempFile("name=t\nps=0\n"))),
            std::string(kStamp) + "unknown property: ps_image\n");
}

TEST_F(JobFileTest, PathReferencesComeFromTheEnvironment) {
  // The override replaces the whole environment, so HOME is repeated. JOBS ends with a separator,
  // and the doubled slash in the path is harmless.
  base::SetEnvOverride(std::map<std::string, std::string>{
      {"JOBS", Fixture("")}, {"HOME", "/home/me"}});
  auto got = LoadJobFile("${JOBS}/graphlearn_only.properties");
  ASSERT_TRUE(got.has_value()) << got.error().text;
  EXPECT_EQ(*got->Find("name"), "gl");
}

TEST_F(JobFileTest, FetchedFiles) {
  struct Case {
    std::string name;
    JobFileHttpAnswer answer;
    std::string want_name;  // value of key `name`; empty: expect `error`
    std::string error;
  };
  // The query is passed to the GET unchanged but appears in no message, because DisplayUrl drops
  // it.
  const std::string kUrl = "https://job.example/f?Signature=s3cret";
  const Case cases[] = {
      {"no content type", {200, std::nullopt, "name=caf\xC3\xA9"}, "caf\xC3\xA9", ""},
      {"utf-8", {200, "text/plain; charset=utf-8", "name=caf\xC3\xA9"},
       "caf\xC3\xA9", ""},
      {"latin-1 by default", {200, "text/plain", "name=caf\xE9"}, "caf\xC3\xA9", ""},
      {"latin1", {200, "text/plain; charset=latin1", "name=caf\xE9"},
       "caf\xC3\xA9", ""},
      {"iso-8859-1", {200, "Text/Plain;Charset=ISO-8859-1", "name=caf\xE9"},
       "caf\xC3\xA9", ""},
      {"not found", {404, "text/plain", "name=x"}, "",
       "fetching job file https://job.example/f: status 404, expected 200"},
      {"json", {200, "application/json", "{}"}, "",
       "fetching job file https://job.example/f: unsupported content type "
       "\"application/json\""},
      {"other charset", {200, "text/plain; charset=utf-16", "x"}, "",
       "fetching job file https://job.example/f: unsupported content type "
       "\"text/plain; charset=utf-16\""},
      {"utf-8 body that is not", {200, std::nullopt, "name=caf\xE9"}, "",
       "https://job.example/f: the file is not valid UTF-8 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string asked;
    // The fake records the address it was asked for, so the test can check the full address, query
    // included, reached the GET.
    SetJobFileHttpGet([&](const std::string& url) -> Result<JobFileHttpAnswer> {
      asked = url;
      return c.answer;
    });
    auto got = LoadJobFile(kUrl);
    EXPECT_EQ(asked, kUrl);
    if (c.want_name.empty()) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().text, c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(*got->Find("name"), c.want_name);
  }
}

// A fetched file may not copy the user's environment into the job: only
// its own keys and HOME, USER and LOGNAME resolve; a local file keeps the
// whole environment.
TEST_F(JobFileTest, FetchedFilesReadOnlyHarmlessEnvironmentVariables) {
  base::SetEnvOverride(std::map<std::string, std::string>{
      {"HOME", "/home/me"}, {"USER", "me"}, {"LOGNAME", "me"},
      {"RYL_OXT_SECRET", "S3CRET"}});
  // ${home} names a key of the file itself, which resolves even in a fetched file.
  const std::string harmless = "home=${HOME}\nwho=${USER}/${LOGNAME}\nown=${home}/x\n";
  const std::string stealing = "name=job\ncommand=echo ${RYL_OXT_SECRET}\n";
  std::string body;
  SetJobFileHttpGet([&](const std::string&) -> Result<JobFileHttpAnswer> {
    return JobFileHttpAnswer{200, "text/plain; charset=utf-8", body};
  });

  body = harmless;
  auto fetched = LoadJobFile("https://job.example/f");
  ASSERT_TRUE(fetched.has_value()) << fetched.error().text;
  EXPECT_EQ(*fetched->Find("home"), "/home/me");
  EXPECT_EQ(*fetched->Find("who"), "me/me");
  EXPECT_EQ(*fetched->Find("own"), "/home/me/x");

  body = stealing;
  auto refused = LoadJobFile("https://job.example/f");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text,
            "https://job.example/f: the value of key \"command\" refers to "
            "${RYL_OXT_SECRET}, which is not a key of the file; a job file fetched by "
            "URL may read only the environment variables HOME, USER and LOGNAME");

  // The same text read from disk resolves any variable, so the value leaks into the command.
  auto local = LoadJobFile(TempFile(stealing));
  ASSERT_TRUE(local.has_value()) << local.error().text;
  EXPECT_EQ(*local->Find("command"), "echo S3CRET");
}

TEST_F(JobFileTest, FetchFailureIsFatalForTheReader) {
  SetJobFileHttpGet([](const std::string&) -> Result<JobFileHttpAnswer> {
    return Fail("connection refused", ErrorKind::kTransport);
  });
  // The reader turns the GET failure fatal. The message drops "user:pw@" and the query but keeps
  // the port.
  EXPECT_EQ(ExpectFatal(ReadTf("http://user:pw@job.example:8080/tf?token=1")),
            std::string(kStamp) +
                "fetching job file http://job.example:8080/tf: connection "
                "refused\n");
}

// Answers every exchange with a fixed response and records the requests.
class FakeTransport : public apicore::HttpTransport {
 public:
  explicit FakeTransport(apicore::HttpResponse response)
      : response_(std::move(response)) {}
  Result<apicore::HttpResponse> Send(const apicore::HttpRequest& r) override {
    requests.push_back(r);
    return response_;
  }
  // Public, so the test can inspect what LoadJobFile sent.
  std::vector<apicore::HttpRequest> requests;

 private:
  apicore::HttpResponse response_;
};

// Without an installed GET, LoadJobFile goes through TransportGet and the transport factory. A
// lower-case "content-type" still matches, and text/plain without a charset means Latin-1.
TEST_F(JobFileTest, DefaultFetchGoesThroughTheTransport) {
  apicore::HttpResponse response;
  response.status_code = 200;
  response.headers = {{"Server", "x"}, {"content-type", "text/plain"}};
  response.body = "name=caf\xE9\n";
  auto fake = std::make_shared<FakeTransport>(response);
  // The Result copies the shared pointer, so the test keeps `fake` to inspect its requests
  // afterwards.
  apicore::SetTransportFactory([&](const apicore::TransportSettings&) {
    return Result<std::shared_ptr<apicore::HttpTransport>>(fake);
  });
  auto got = LoadJobFile("http://job.example/tf.properties");
  // The factory is reset before any ASSERT can return early and leave the fake installed for later
  // tests.
  apicore::SetTransportFactory(nullptr);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  EXPECT_EQ(*got->Find("name"), "caf\xC3\xA9");  // Latin-1 by content type
  ASSERT_EQ(fake->requests.size(), 1u);
  EXPECT_EQ(fake->requests[0].method, "GET");
  EXPECT_EQ(fake->requests[0].url, "http://job.example/tf.properties");
  EXPECT_FALSE(fake->requests[0].body.has_value());
}

}  // namespace
}  // namespace oxt::util
