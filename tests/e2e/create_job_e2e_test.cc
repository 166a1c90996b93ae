/*
 * Starts the emulator seeded with a node list, runs create job in the all-enabled edition under a
 * private home, and then reads back through the emulator's control interface what it received.
 * CreateBody and NodeNamesSent read the last recorded CreateJob body, so each check must come
 * after the Create call it concerns. An empty body shows that no CreateJob arrived, as long as
 * nothing earlier recorded one. For that reason the failing node-name call follows a reset, while
 * the failure table relies on its cases never sending.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "run_oxt.h"

// `oxt create job` through the all-enabled edition against the emulator:
// the body received for a parameters file with every key (golden file),
// node names matched against the seeded nodes, the job address column, and
// the failures that send nothing.
namespace oxt::e2e {
namespace {

// Node names are chosen so that matches can be told apart: morq names in different groups, node-1
// next to node-10, and node-2 next to xnode-2. This shows whether a pattern must cover the whole
// name.
constexpr const char* kSeed = R"({
  "ClusterNodes": [
    {"nodeName": "morq-a-group02-1"}, {"nodeName": "node-1"}, {"nodeName": "node-10"},
    {"nodeName": "morq-b-group01-1"}, {"nodeName": "node-2"}, {"nodeName": "xnode-2"},
    {"nodeName": "morq-c-group02-7"}]
})";

// The result table with the job address: its job ID cell.
const std::regex kTableWithUrl(
    R"(\+-+\+-+\+-+\+\n\|\s+JobId\s+\|\s+RequestId\s+\|\s+JobUrl\s+\|\n\+-+\+-+\+-+\+\n)"
    R"(\| (oxj[a-z0-9]{14}) \| [0-9A-F-]{36} \| http://ryl\.console\.oxt-emulator\.test/index#/job/detail\?jobId=\1 \|\n)"
    R"(\+-+\+-+\+-+\+\n$)");

// The seed and the emulator arguments are handed to the SeededEmulatorTest base as static members
// of the class given as its template argument.
class CreateJobE2eTest : public SeededEmulatorTest<CreateJobE2eTest> {
 public:
  static std::string SeedText() { return kSeed; }
  static std::vector<std::string> EmulatorArgs() { return {"--step-ms", "0"}; }

 protected:
  // args is taken by value so that create job can be put in front. Every call runs under home_,
  // where the parameter and debugger files are written.
  Outcome Create(std::vector<std::string> args) {
    args.insert(args.begin(), {"create", "job"});
    return emulator_->OxtAll(args, home_.path());
  }
  // A parameters file in the home directory holding `text`.
  std::string Params(const std::string& text) {
    return home_.Write("job.properties", text);
  }
  // The body of the last CreateJob call, or "" when none was made.
  std::string CreateBody() const {
    // Any status other than 200 from the control interface is treated as no CreateJob body, which
    // becomes an empty string.
    const ControlAnswer a = emulator_->Control("GET", "requests/CreateJob/body");
    return a.status == 200 ? a.body : "";
  }
  std::string NodeNamesSent() const {
    const std::string body = CreateBody();
    // Captures the NodeNames string from the raw JSON text. The capture stops at the first quote
    // character.
    const std::regex names(R"re("NodeNames":"([^"]*)")re");
    std::smatch m;
    // The marker is different from an empty capture, so a body without the field is not mistaken
    // for one that sends an empty list.
    return std::regex_search(body, m, names) ? m[1].str() : "<no NodeNames>";
  }

  TempDir home_;
};

TEST_F(CreateJobE2eTest, AParametersFileWithEveryKeySendsItsRequest) {
  const std::string params = Params(
      "name=mnist-params\n"
      "description=trained from a parameters file\n"
      "interactive=off\n"
      "kind=TFJob\n"
      "data_sources=d-ryl01:v1:/mnt/data:{a:b},d-ryl02\n"
      "data_source_uris=obx://ryl-bucket/train::/mnt/obx\n"
      "command=python train.py --epochs=3\n"
      "thirdparty_libs=numpy==1.16.1,scipy==1.2.1\n"
      "thirdparty_lib_dir=/root/code\n"
      "workspace_id=ws-ryl-7\n"
      "resource_id=rg-ryl-2\n"
      "priority=5\n"
      "worker_count=2\n"
      "worker_cpu=4\n"
      "worker_gpu=1\n"
      "worker_gpu_type=V100\n"
      "worker_memory=16\n"
      "worker_shared_memory=500Mi\n"
      "worker_image=registry.quvane.test/oxt/tf:2.9\n"
      "ps_count=1\n"
      "ps_cpu=2\n"
      "ps_memory=8Gi\n"
      "ps_image=registry.quvane.test/oxt/tf:2.9\n"
      "chief_count=1\n"
      "chief_image=registry.quvane.test/oxt/tf:2.9\n"
      "evaluator_count=1\n"
      "evaluator_memory= 2 \n"
      "evaluator_image=registry.quvane.test/oxt/tf:2.9\n"
      "graphlearn_count=1\n"
      "graphlearn_image=registry.quvane.test/oxt/gl:1.0\n"
      "node_names=morq.*-group02-.*\n"
      "sentrel_enable=yes\n"
      "sentrel_args=--max-restarts=3\n"
      "enable_sanity_check=true\n"
      "sanity_check_args=--sanity-check-timing=BeforeJobRunning\n"
      "is_spread_mode=1\n"
      "caller=SCHEDULING_JOB\n"
      "pipeline_id=pl-ryl-9\n"
      "driver=535.54\n"
      "shell=bash\n"
      "project_code= proj-ryl \n"
      "cluster_id= cl-ryl-1\n"
      "queue_id=q-ryl-3 \n"
      "enable_preemptible_job=on\n"
      "skip_create_service_roles=PS,Worker\n"
      "advanced_settings={\"b\":\"2\",\"a\":\"<1>\"}\n"
      "scheduling_strategy=IntelligentScheduling\n");
  const std::string debugger = home_.Write("debugger.json", "{\"rules\": [\"gpu\"]}\n");
  // --name overridden competes with the file's name line. Which one is sent is fixed by the golden
  // body.
  const Outcome r = Create({"--params_file", params, "--debugger_config_path", debugger,
                            "--enable_priority_preemption", "--name", "overridden"});
  // Output is streamed on failure so the tool's own error text is shown.
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Only the table: the request itself is not printed.
  EXPECT_TRUE(std::regex_match(r.out, kTableWithUrl)) << r.out;
  // One exact golden body covers every file key, including values written with surrounding spaces,
  // the role settings and advanced_settings.
  ExpectGolden("create_job.body.json", CreateBody());
  // Node names are resolved against the cluster, so a node-list request must have reached the
  // emulator.
  EXPECT_EQ(emulator_->Control("GET", "requests/ListClusterNodesInfo").status, 200);
}

TEST_F(CreateJobE2eTest, NodeNamesMatchWholeNamesOrAListOfExactNames) {
  struct Case {
    std::string value;
    std::string sent;
  } cases[] = {
      {"morq.*-group02-.*", "morq-a-group02-1,morq-c-group02-7"},
      // The alternation is anchored as a whole: neither node-10 nor xnode-2.
      {"node-1|node-2", "node-1,node-2"},
      {" node-2, node-1 ", "node-2,node-1"},
  };
  // Each case overwrites the recorded CreateJob body, so NodeNamesSent reflects that case only. A
  // comma list is matched as exact names after trimming, and keeps the order given: node-2 before
  // node-1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Outcome r = Create({"--name", "n", "--kind", "PyTorchJob", "--command", "c",
                              "--workspace_id", "w", "--worker_count", "1", "--worker_image",
                              "pt:2.1", "--node_names", c.value});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(NodeNamesSent(), c.sent);
  }

  // The reset clears recorded requests, so the empty CreateBody at the end shows that the
  // unmatched call sent no CreateJob.
  ASSERT_EQ(emulator_->Control("POST", "reset").status, 200);
  const Outcome none = Create({"--name", "n", "--kind", "PyTorchJob", "--command", "c",
                               "--workspace_id", "w", "--worker_count", "1",
                               "--worker_image", "pt:2.1", "--node_names", " ghost-1, ghost-2 "});
  EXPECT_EQ(none.status, 255);
  // Unmatched names are listed trimmed, inside brackets, and the command exits 255.
  EXPECT_EQ(none.out,
            "[FAILED] none of the nodes you specify belong to the current workspace, node "
            "names: [ghost-1, ghost-2]\n");
  EXPECT_EQ(CreateBody(), "");
}

TEST_F(CreateJobE2eTest, FileValuesOverFlags) {
  // worker_count=0 keeps the flag's two workers; bare memory gets Gi.
  const Outcome r = Create({"--params_file",
                            Params("name=p\nkind=TFJob\ncommand=c\nworkspace_id=w\n"
                                   "worker_count=0\n"),
                            "--worker_count", "2", "--worker_image", "tf:2", "--worker_memory",
                            "16", "--worker_shared_memory", "500Mi"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string body = CreateBody();
  // The flag's 2 survives as PodCount. The bare 16 is sent as 16Gi, 500Mi keeps its unit, and the
  // unset CPU, GPU and GPUType are sent as empty strings.
  EXPECT_NE(body.find(R"("PodCount":2,"ResourceConfig":{"CPU":"","GPU":"","GPUType":"","Memory":"16Gi","SharedMemory":"500Mi"})"),
            std::string::npos)
      << body;
}

TEST_F(CreateJobE2eTest, FailuresBeforeTheCreateCallSendNothing) {
  struct Case {
    std::string name;
    std::string params;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"missing workspace_id", "name=p\nkind=TFJob\ncommand=c\n", 255,
       "[FAILED] WorkspaceId is required to create a job\n", ""},
      {"advanced_settings not JSON",
       "name=p\nkind=TFJob\ncommand=c\nworkspace_id=w\nadvanced_settings=a=1\n", 255,
       "[FAILED] advanced_settings must be a JSON object of strings: ", ""},
      {"role without its image", "name=p\nkind=TFJob\ncommand=c\nworkspace_id=w\nps_count=1\n",
       1, "", "unknown property: ps_image\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // --workspace_id is given on every run. Yet the first case still fails for a missing
    // WorkspaceId, so a parameters file without that key does not take the flag's value.
    const Outcome r =
        Create({"--params_file", Params(c.params), "--workspace_id", "from-flag"});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // Only the start of stdout and the end of stderr are pinned. The advanced_settings message
    // goes on after its colon, and the unknown-property case writes nothing to stdout and exits 1.
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    EXPECT_TRUE(r.err.ends_with(c.err)) << r.err;
    EXPECT_EQ(CreateBody(), "");
  }
}

TEST_F(CreateJobE2eTest, WithoutAPrimaryDomainTheRowKeepsTwoCells) {
  // A successful GetConfigs answer without the domain field leaves the JobUrl cell blank, but the
  // table keeps all three columns.
  ASSERT_TRUE(emulator_->AddFault(
      R"({"Action": "GetConfigs", "Status": 200, "Body": "{\"RequestId\": \"r-1\"}"})"));
  const Outcome r = Create({"--name", "n", "--kind", "TFJob", "--command", "c",
                            "--workspace_id", "w", "--worker_count", "1", "--worker_image",
                            "tf:2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::regex two_cells(
      R"(\+-+\+-+\+-+\+\n\|\s+JobId\s+\|\s+RequestId\s+\|\s+JobUrl\s+\|\n\+-+\+-+\+-+\+\n)"
      R"(\| oxj[a-z0-9]{14} \| [0-9A-F-]{36} \|\s+\|\n\+-+\+-+\+-+\+\n)");
  EXPECT_TRUE(std::regex_match(r.out, two_cells)) << r.out;
}

TEST_F(CreateJobE2eTest, AnUnavailableAddressStillNamesTheJob) {
  // GetConfigs fails after the job already exists.
  ASSERT_TRUE(emulator_->AddFault(
      R"({"Action": "GetConfigs", "Status": 503, "Code": "ServiceUnavailable", "Message": "later"})"));
  const Outcome r = Create({"--name", "n", "--kind", "TFJob", "--command", "c",
                            "--workspace_id", "w", "--worker_count", "1", "--worker_image",
                            "tf:2"});
  // The command exits 255 even though the job was created.
  EXPECT_EQ(r.status, 255) << r.out << r.err;
  const std::regex shown(
      R"(\+-+\+-+\+\n\|\s+JobId\s+\|\s+RequestId\s+\|\n\+-+\+-+\+\n)"
      R"(\| (oxj[a-z0-9]{14}) \| [0-9A-F-]{36} \|\n\+-+\+-+\+\n)"
      R"(\[WARN\] Job \[\1\] was created, but its address is unavailable\n)"
      R"(\[FAILED\] code: 503, later request id: [0-9A-F-]{36}\n)");
  // The table drops the JobUrl column, a WARN line names the created job, and the service error
  // follows with its code, message and request id.
  EXPECT_TRUE(std::regex_match(r.out, shown)) << r.out;
}

}  // namespace
}  // namespace oxt::e2e
