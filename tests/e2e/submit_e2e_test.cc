/*
 * Drives the oxt binary through `oxt submit` against one emulator shared by the whole suite, and
 * checks its exit status, its standard output and what the emulator recorded. Each test builds
 * argument lists, and for some cases a properties file written into a fresh home directory, then
 * runs them through Submit and inspects the outcome. The kind test splits the output at the first
 * table border and matches the table with kTable. It then uses the captured job id to fetch the
 * stored request body. Tests that check whether CreateJob was sent reset the emulator first,
 * because earlier tests in the suite leave their calls recorded.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "run_oxt.h"

// `oxt submit <kind>` against the emulator: for every kind the printed
// request (registry credentials masked), the result table, and the exact
// body the emulator received, compared with the files under golden/. Run
// with OXT_UPDATE_GOLDEN=1 to rewrite those files after a deliberate change.
namespace oxt::e2e {
namespace {

// The result table after the printed request: its two data cells.
const std::regex kTable(
    R"(\+-+\+-+\+\n\|\s+JobId\s+\|\s+RequestId\s+\|\n\+-+\+-+\+\n\| (oxj[a-z0-9]{14}) +\| ([0-9A-F-]{36}) \|\n\+-+\+-+\+\n\n?$)");

// The emulator is a static created once per suite, while home_ is a member, so each test gets a
// new temporary home directory.
class SubmitE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A zero step: a job is final by the first status query, so following a
    // job never waits between queries.
    emulator_ = new Emulator("", {"--step-ms", "0"});
  }
  // Deletes the suite's emulator and clears the pointer, so no later use sees a dangling address.
  static void TearDownTestSuite() {
    delete emulator_;
    emulator_ = nullptr;
  }
  // Every test stops at once, showing the emulator's startup output, when the shared emulator
  // failed to start, rather than failing on a confusing later call.
  void SetUp() override { ASSERT_TRUE(emulator_->ok()) << emulator_->startup_output(); }

  // Runs oxt with the given arguments against the shared emulator, with this test's temporary
  // directory as home, and returns its exit status and output.
  Outcome Submit(const std::vector<std::string>& args) {
    return emulator_->Oxt(args, home_.path());
  }

  // Whether the emulator has seen a CreateJob call since the last reset.
  bool CreateJobSent() const {
    // The control endpoint answers 200 only when such a request is recorded; any other status,
    // including a failure of the control call itself, reads as not sent.
    return emulator_->Control("GET", "requests/CreateJob").status == 200;
  }

  static Emulator* emulator_;
  TempDir home_;
};
Emulator* SubmitE2eTest::emulator_ = nullptr;

// One submit invocation and the golden files it is compared with. A case with a non-empty job_file
// must carry the file argument as args[3], right after -f, because the loop overwrites that slot.
struct KindCase {
  std::string golden;  // base name of the golden files
  std::vector<std::string> args;
  std::string job_file;  // written to the home directory as job.properties
};

// All cases run against the same emulator, so jobs from earlier cases stay in it; each body is
// looked up by the job id that case printed, which keeps the cases apart.
TEST_F(SubmitE2eTest, EveryKindSendsItsRequest) {
  const KindCase cases[] = {
      {"tfjob",
       {"submit", "tfjob", "-n", "tf-demo", "--command", "python train.py",
        "--workers", "2", "--worker_image", " registry.local/tf:2.12 ", "--worker_spec",
        "ecs.g6.xlarge", "--ps", "1", "--ps_image", "registry.local/tf:2.12", "--ps_cpu",
        "4", "--ps_memory", "16Gi", "--chief", "--chief_image", "registry.local/tf:2.12",
        "--chief_spec", "ecs.g6.xlarge", "--image_repo_username", "bob",
        "--image_repo_password", "s3cret", "-d", "\"d-1:v1:/mnt/data:{a:b,c:<d>}\"",
        "--data_source_uris", "obx://bucket/path::/mnt/obx::qrv:zam::1:role/r", "--envs",
        "B=2,A=1", "--tags", "team=ml", "--vpc_id", "vpc-1", "--security_group_id",
        "sg-1", "--switch_id", "vsw-1", "--extended_cidrs", "10.0.0.0/8,10.1.0.0/16",
        "--priority", "3", "--shell", "BASH", "--sentrel_args", "--retries 3",
        "--hyper_node_scheduling_min_available", "Worker=2",
        "--hyper_node_scheduling_quality_policy", "PS=AlwaysPrefer"},
       ""},
      {"pytorchjob",
       {"submit", "pytorch", "-n", "pt-demo", "--command", "torchrun main.py",
        "--workers", "2", "--worker_image", "pt:2.1", "--worker_gpu", "1",
        "--worker_gpu_type", "A100", "--masters", "1", "--master_image", "pt:2.1",
        "--master_spec", "ecs.g6.large", "--spot_spec", "discount:0.5", "--allow_nodes",
        "n1,n2", "--role_arn", "qrv:zam::1:role/job", "--enable_credential", "--code_source",
        "code-1", "--code_branch", "main", "--thirdparty_libs", "numpy==1.26.0,scipy",
        "-w", "ws-1", "--resource_id", "rg-1", "--description", "a demo"},
       ""},
      {"xgboostjob",
       {"submit", "xgboostjob", "-n", "xgb", "--command", "python xgb.py", "--workers",
        "1", "--worker_image", "xgb:1", "--masters", "1", "--master_image", "xgb:1",
        "--elastic_spot_specs", "ml.a:discount:0.5,ml.b:Price:8.5", "--deny_nodes", "n9",
        "--image_repo_username", "alice", "--image_repo_password", "pw"},
       ""},
      {"elasticbatchjob",
       {"submit", "elasticbatch", "-n", "eb", "--command", "python infer.py", "--workers",
        "3", "--worker_image", "eb:1", "--worker_spec", "ecs.c6", "--sentrel_args", "-x",
        "--enable_sanity_check", "--sanity_check_args", "--sanity-check-max-time=60",
        "--advanced_settings", "b=2,a=1", "--enable_cpu_affinity",
        "--disable_kavo_stock_check", "--accessibility", "PUBLIC"},
       ""},
      {"flinkbatchjob",
       {"submit", "flinkbatchjob", "-n", "flink", "--command", "run.sh", "--workers", "2",
        "--worker_image", "flink:1.17", "--masters", "1", "--master_image", "flink:1.17",
        "--hyper_node_scheduling_min_available", "Worker=2", "--job_reserved_minutes",
        "10", "--job_reserved_policy", "OnFailure", "--driver", "d1", "--oversold_type",
        "AcceptQuotaOverSold", "--caller", "SCHEDULING_JOB", "--pipeline_id", "p-1"},
       ""},
      {"mpijob",
       {"submit", "mpi", "-f", "job.properties", "-n", "ignored", "--priority", "7"},
       "name=mpi-from-file\n"
       "workers=2\n"
       "worker_image=mpi:4\n"
       "worker_cpu=8\n"
       "worker_memory=32Gi\n"
       "image_repo_username=carol\n"
       "image_repo_password=hunter2\n"
       "command=mpirun python train.py\n"
       "envs=NCCL_DEBUG=INFO\n"
       "vpc_id=vpc-2\n"
       "security_group_id=sg-2\n"
       "sentrel_args=--file\n"
       "job_max_running_time_minutes=120\n"},
      {"rayjob",
       {"submit", "ray", "-n", "ray", "--command", "python ray_app.py", "--workers", "2",
        "--worker_image", "ray:2.9", "--worker_spec", "ecs.g6", "--head_image", "ray:2.9",
        "--head_cpu", "4", "--head_memory", "8Gi",
        "--hyper_node_scheduling_quality_policy", "Head=AlwaysRequire"},
       ""},
      {"raytaskjob",
       {"submit", "raytaskjob", "-n", "raytask", "--command", "python task.py",
        "--workers", "2", "--worker_image", "ray:2.9", "--worker_cpu", "2", "--worker_gpu",
        "1", "--worker_memory", "4Gi", "--success_policy", "AllWorkers"},
       ""},
      {"dravixjob",
       {"submit", "dx", "-n", "dravix", "--command", "run.yaml", "--execution_mode",
        "distributed", "--command_type", "config", "--workers", "4", "--worker_image",
        "dx:1", "--heads", "1", "--head_image", "dx:1", "--head_spec", "ecs.g6",
        "--job_max_running_time_minutes", "60"},
       ""},
  };
  for (const KindCase& c : cases) {
    // Labels any failure inside this iteration with the golden base name, since the assertions
    // below are shared by every kind.
    SCOPED_TRACE(c.golden);
    std::vector<std::string> args = c.args;
    if (!c.job_file.empty()) {
      // For mpijob, args[3] is "job.properties"; it is replaced by what home_.Write returns for
      // the file it writes into the home directory.
      args[3] = home_.Write("job.properties", c.job_file);
    }
    const Outcome r = Submit(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Everything before the first "+---" is treated as the printed request and everything from it
    // on as the table, so the printed request must not itself contain that border.
    const size_t table = r.out.find("+---");
    ASSERT_NE(table, std::string::npos) << r.out;
    std::smatch m;
    const std::string tail = r.out.substr(table);
    // regex_match requires the whole tail to fit the table pattern, so any extra line after the
    // table fails here; m[1] captures the job id and m[2] the request id.
    ASSERT_TRUE(std::regex_match(tail, m, kTable)) << tail;
    ExpectGolden(c.golden + ".printed.json", r.out.substr(0, table));
    // Fetches the exact body the emulator stored under this job's id, for comparison with the
    // .body.json golden file.
    const ControlAnswer body = emulator_->Control("GET", "jobs/" + m[1].str() + "/request");
    ASSERT_EQ(body.status, 200) << body.body;
    ExpectGolden(c.golden + ".body.json", body.body);
    // The secret travels only in the body, never in the output.
    for (const char* secret : {"s3cret", "hunter2", "pw\""}) {
      // The quote after pw limits the match to pw closing a quoted string, so other text
      // containing those two letters does not count.
      EXPECT_EQ(r.out.find(secret), std::string::npos) << secret;
    }
  }
}

// Every run passes -i. The status the emulator ends the job in is chosen through
// EMULATOR_FINAL_STATUS in the job's envs, and the suite's zero step makes each run reach it at
// once.
TEST_F(SubmitE2eTest, FollowingAJobEndsWithTheStatusItSelects) {
  struct Case {
    std::string final_status;  // empty: the emulator's default, Succeeded
    std::vector<std::string> extra;
    int status;
  };
  // Expected exit codes: Succeeded gives 0, Failed gives 1, and Stopped gives 0 unless
  // --exit_code_on_stopped names another code, here 3.
  const Case cases[] = {
      {"", {}, 0},
      {"Failed", {}, 1},
      {"Stopped", {"--exit_code_on_stopped", "3"}, 3},
      {"Stopped", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.final_status);
    std::vector<std::string> args = {"submit", "pytorchjob", "-n", "follow", "--command",
                                     "python main.py", "--workers", "1", "--worker_image",
                                     "pt:2.1", "-i"};
    if (!c.final_status.empty()) {
      // Sends the selector as a job environment variable, so it reaches the emulator inside the
      // request; with no selector the job ends in Succeeded.
      args.insert(args.end(), {"--envs", "EMULATOR_FINAL_STATUS=" + c.final_status});
    }
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome r = Submit(args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // The status the last line must name; for the empty case it is Succeeded, the emulator's
    // default.
    const std::string want = c.final_status.empty() ? "Succeeded" : c.final_status;
    // In std::regex's default ECMAScript grammar $ matches only at the end of input, so this
    // status line with its newline must be the very last output; any timestamp is accepted.
    const std::regex last(R"(\[INFO \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] Job \[oxj[a-z0-9]{14}\] is in \[)" +
                          want + R"(\] status\n$)");
    EXPECT_TRUE(std::regex_search(r.out, last)) << r.out;
  }
}

// The fault makes the first CreateJob answer 400. Since it covers a single call, a retried
// CreateJob would succeed and leave a job that get job would list.
TEST_F(SubmitE2eTest, ServiceErrorOnCreateIsNotRetried) {
  // Clears what earlier tests left recorded, so CreateJobSent below sees only this test's call.
  ASSERT_EQ(emulator_->Control("POST", "reset").status, 200);
  ASSERT_TRUE(emulator_->AddFault(
      R"({"Action": "CreateJob", "Count": 1, "Status": 400, "Code": "InvalidParameter", "Message": "bad image"})"));
  const Outcome r = Submit({"submit", "mpijob", "-n", "x", "--command", "c", "--workers",
                            "1", "--worker_image", "i"});
  // 255 is the status every reported [FAILED] outcome in this suite is expected to give.
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_NE(r.out.find("[FAILED] code: 400, bad image request id: "), std::string::npos)
      << r.out;
  // No result table is printed when creation fails.
  EXPECT_EQ(r.out.find("JobId"), std::string::npos) << r.out;
  // The call reached the emulator once; a retry would have created a job.
  EXPECT_TRUE(CreateJobSent());
  const Outcome list = emulator_->Oxt({"get", "job"}, home_.path());
  // Lists jobs through oxt itself; no id with the oxj prefix may appear.
  EXPECT_EQ(list.out.find("oxj"), std::string::npos) << list.out;
}

// Each case fails oxt's checks on flags or on a job file, and the whole run must leave no
// CreateJob call behind.
TEST_F(SubmitE2eTest, BadInputIsRejectedBeforeAnythingIsSent) {
  struct Case {
    std::vector<std::string> args;
    std::string job_file;
    int status;
    std::string out;  // the whole standard output
  };
  // Cases with a job file put the placeholder FILE last. The last case has a trailing space after
  // workers=2, and its expected result is exit 1 with no standard output at all.
  const Case cases[] = {
      {{"submit", "tfjob", "--workers", "1"}, "", 255,
       "[FAILED] worker_image can not be empty!\n"},
      {{"submit", "rayjob", "--head_image", "h"}, "", 255,
       "[FAILED] worker spec must be specified to create a Ray job\n"},
      {{"submit", "dravixjob", "--execution_mode", "Distributed", "--workers", "1"}, "",
       255, "[FAILED] execution_mode must be standalone or distributed\n"},
      {{"submit", "pytorchjob", "--workers", "1", "--worker_image", "i", "--spot_spec",
        "price:8.8:1"},
       "", 255,
       "[FAILED] invalid spot spec [price:8.8:1], expect format limitType:limitValue, "
       "e.g. discount:0.5 or price:88.8\n"},
      {{"submit", "pytorchjob", "--workers", "1", "--worker_image", "i", "--shell", "zsh"},
       "", 255, "[FAILED] shell must be one of default, bash, sh\n"},
      {{"submit", "mpijob", "--workers", "1", "--worker_image", "i", "--data_source_uris",
        "bucket/no-scheme"},
       "", 255,
       "[FAILED] invalid data source uri [bucket/no-scheme], expect format "
       "uri:version:mountPath:options:roleArn\n"},
      {{"submit", "xgboostjob", "-f", "FILE"}, "name=x\ncommand=c\n", 255,
       "[FAILED] Need worker/master's info to create a PyTorch job\n"},
      {{"submit", "dravixjob", "-f", "FILE"},
       "name=x\ncommand=c\nworkers=1\nworker_image=i\nheads=1\nhead_image=h\n", 255,
       "[FAILED] heads cannot be set when execution mode is standalone\n"},
      {{"submit", "tfjob", "-f", "FILE"},
       "name=x\nworkers=1\nworker_image=i\nvpc_id=v\n", 255,
       "[FAILED] command is required for create job in job param file\n"},
      {{"submit", "rayjob", "-f", "FILE"}, "name=x\ncommand=c\nworkers=2 \nworker_image=i\n",
       1, ""},
  };
  // A single reset before the loop: any case that sent CreateJob would leave a record that the
  // check after the loop catches.
  ASSERT_EQ(emulator_->Control("POST", "reset").status, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    std::vector<std::string> args = c.args;
    // Every case with a job file writes to the same name, overwriting the previous case's file,
    // and puts the returned value in place of FILE.
    if (!c.job_file.empty()) args.back() = home_.Write("bad.properties", c.job_file);
    const Outcome r = Submit(args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // Output is compared whole, so the [FAILED] line must be the only thing printed.
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_FALSE(CreateJobSent());
}

}  // namespace
}  // namespace oxt::e2e
