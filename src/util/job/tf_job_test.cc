/*
 * Tests the common submit flags, the TF role flags, the copying of common options into a job
 * configuration, and the building of TF role specs from flags, both directly and through
 * GenerateTfJobConfig. The flag tests read the FlagSet in definition order and check each flag's
 * target pointer, help text, shorthand and hidden state. The spec tests run a case table in which
 * each case gets fresh records, so no case leaks state into the next. The generate test redirects
 * console output to capture a warning and then restores it.
 */
#include "util/job/tf_job.h"

#include <gtest/gtest.h>

#include <sstream>

#include "util/config/flags.h"
#include "util/console/console.h"

namespace oxt::util {
namespace {

// Collects names in definition order, which is the order the assertions compare against.
std::vector<std::string> Names(const FlagSet& flags) {
  std::vector<std::string> names;
  for (const Flag& f : flags.flags()) names.push_back(f.name);
  return names;
}

TEST(SubmitFlagsTest, RegistersCommonFlagsWithDefaults) {
  SubmitConfiguration submit;
  submit.Priority = 9;
  submit.Shell = "bash";
  submit.Envs = {{"a", "1"}};
  // Emplacing an empty map makes has_value true, so the check after AddFlags shows the optional
  // itself is reset, not just its contents.
  submit.HyperNodeSchedulingConfigs.emplace();
  FlagSet flags;
  submit.AddFlags(flags);

  // Registration resets the record, including the lazily parsed map.
  EXPECT_EQ(submit.Priority, 1);
  EXPECT_EQ(submit.Shell, "default");
  EXPECT_TRUE(submit.Envs.empty());
  EXPECT_FALSE(submit.HyperNodeSchedulingConfigs.has_value());

  // Definition order is what unsorted help shows.
  EXPECT_EQ(Names(flags),
            (std::vector<std::string>{
                "name", "description", "job_file", "command", "data_sources",
                "data_source_uris", "code_source", "code_branch", "code_commit",
                "thirdparty_libs", "thirdparty_lib_dir", "envs", "tags",
                "interactive", "workspace_id", "resource_id", "priority",
                "vpc_id", "switch_id", "security_group_id", "extended_cidrs",
                "default_route", "success_policy",
                "job_max_running_time_minutes", "caller", "pipeline_id",
                "pipelineid", "role_arn", "enable_credential", "driver",
                "shell", "oversold_type", "exit_code_on_stopped",
                "job_reserved_minutes", "job_reserved_policy", "allow_nodes",
                "deny_nodes", "disable_kavo_stock_check", "enable_sanity_check",
                "sanity_check_args", "accessibility", "enable_cpu_affinity",
                "advanced_settings", "image_repo_username",
                "image_repo_password", "elastic_spot_specs", "spot_spec",
                "hyper_node_scheduling_min_available",
                "hyper_node_scheduling_quality_policy"}));

  // pipelineid is a hidden alias: it and pipeline_id both point at PipelineId, so either spelling
  // sets the same value.
  const Flag* hidden = flags.Lookup("pipelineid");
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(hidden->hidden);
  EXPECT_FALSE(flags.Lookup("pipeline_id")->hidden);
  EXPECT_EQ(std::get<std::string*>(hidden->target), &submit.PipelineId);
  EXPECT_EQ(std::get<std::string*>(flags.Lookup("pipeline_id")->target),
            &submit.PipelineId);

  struct Case {
    std::string name, shorthand, help;
  };
  // An empty shorthand here means the flag has none; help strings are compared byte for byte,
  // including trailing spaces.
  const Case cases[] = {
      {"job_file", "f", "You can pass the job details by a param file."},
      {"interactive", "i", "Whether to print out job status or not."},
      {"workspace_id", "w", "the id of workspace this job will use"},
      {"data_sources", "d",
       "Data sources' ids, format: id:version:mountPath:options:roleArn, e.g. "
       "-d \"id1:version1:mountPath1:{key1:val1},id2:version2:mountPath2:"
       "{key1:val1}:qrv:zam::123:role/myrole\"."},
      {"thirdparty_libs", "",
       "Third party libs, if you wang to pass multiple libs, you can joins the "
       "lib with comma, e.g. -l 'numpy==1.16.1,scipy==1.2.1' "},
      {"envs", "", "Env variables, should be in the format of map, e.g. -e 'a=1,b=2' "},
      {"advanced_settings", "",
       "Advanced settings, should be in the format of map, e.g. "
       "--advanced_settings 'a=1,b=2' "},
      {"shell", "", "Shell type for user command, valid values: default, bash, sh"},
  };
  for (const Case& c : cases) {
    const Flag* f = flags.Lookup(c.name);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->shorthand, c.shorthand) << c.name;
    EXPECT_EQ(f->help, c.help) << c.name;
    // None of the common flags is required; a missing role is reported later by the spec builders.
    EXPECT_FALSE(f->required) << c.name;
  }
}

TEST(TfFlagsTest, RegistersRoleFlagsInOrder) {
  SubmitTfJobConfiguration tf;
  FlagSet flags;
  tf.AddFlags(flags);
  const auto names = Names(flags);
  // Six roles of eight flags each (the count plus image, spec, cpu, gpu, gpu_type, memory and
  // shared_memory) give 48.
  ASSERT_EQ(names.size(), 48u);
  // Each role's count flag opens its block of eight, so indices 0, 8, 16, 24, 32 and 40 read back
  // the registration order set by kTfFlagOrder.
  const std::vector<std::string> counts = {names[0], names[8], names[16],
                                           names[24], names[32], names[40]};
  EXPECT_EQ(counts, (std::vector<std::string>{"workers", "ps", "chief", "masters",
                                              "evaluators", "graphlearns"}));
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8),
            (std::vector<std::string>{"workers", "worker_image", "worker_spec",
                                      "worker_cpu", "worker_gpu", "worker_gpu_type",
                                      "worker_memory", "worker_shared_memory"}));
  // Chief's count flag targets a bool because its row sets enabled instead of count.
  EXPECT_TRUE(std::holds_alternative<bool*>(flags.Lookup("chief")->target));
  EXPECT_EQ(std::get<std::string*>(flags.Lookup("graphlearn_cpu")->target),
            &tf.GraphLearnCpu);
  // The evaluator row supplies its own memory_help, leading space included, while ps_gpu shows the
  // help generated from resource_subject.
  EXPECT_EQ(flags.Lookup("evaluator_memory")->help,
            " The memory resource to use for each evaluator, like 500Mi, 1Gi, 16Gi");
  EXPECT_EQ(flags.Lookup("ps_gpu")->help,
            "The gpu resource to use for each ps, like 1 which means 1 card");
  EXPECT_EQ(flags.Lookup("master_spec")->help,
            "the specific kind of machine for tensorflow workers, which you can "
            "get by 'oxt get spec'");
}

TEST(ConstructCreateJobConfigurationTest, CopiesCommonOptions) {
  SubmitConfiguration s;
  s.Name = "n";
  s.Description = "d";
  s.UserCommand = "cmd";
  s.DataSources = {"ds"};
  s.DataSourceUris = {"uri"};
  s.CodeSource = {"cs", "b", "c"};
  s.ThirdpartyLibs = {"lib"};
  s.ThirdpartyLibDir = "dir";
  s.Envs = {{"e", "1"}};
  s.Tags = {{"t", "1"}};
  s.JobParamFile = "f";
  s.Interactive = true;
  s.WorkspaceId = "ws";
  s.ResourceId = "rg";
  s.Priority = 3;
  s.VpcId = "vpc";
  s.SwitchId = "vsw";
  s.SecurityGroupId = "sg";
  s.ExtendedCIDRs = {"cidr"};
  s.DefaultRoute = "eth1";
  s.SuccessPolicy = "sp";
  s.JobMaxRunningTimeMinutes = 4;
  s.Caller = "caller";
  s.PipelineId = "pipe";
  s.Driver = "drv";
  s.Shell = "bash";
  s.OversoldType = "ov";
  s.ExitCodeOnStopped = 5;
  s.JobReservedMinutes = 6;
  s.JobReservedPolicy = "Always";
  s.RoleArn = "arn";
  s.EnableCredential = true;
  s.NodeNames = "n1";
  s.AntiAffinityNodeNames = "n2";
  s.DisableKavoStockCheck = true;
  s.EnableSanityCheck = true;
  s.SanityCheckArgs = "sca";
  s.Accessibility = "PUBLIC";
  s.EnableCpuAffinity = true;
  s.AdvancedSettings = {{"a", "1"}};
  s.ImageRepoUserName = "user";
  s.ImageRepoPassword = "password";
  s.ElasticSpotSpecs = {"a:price:1"};
  s.SpotSpec = "price:1";
  s.HyperNodeSchedulingMinAvailableRaw = "Worker=1";

  // The registry credentials and the hyper-node raw string set above have no counterpart here,
  // which shows they are not copied. SentrelArgs stays empty when sentrel is null.
  CreateJobConfiguration want{
      .DisplayName = "n", .Description = "d", .Type = "PyTorchJob",
      .JobParamFile = "f", .UserCommand = "cmd", .DataSources = {"ds"},
      .DataSourceUris = {"uri"}, .CodeSource = {"cs", "b", "c"},
      .ThirdpartyLibs = {"lib"}, .ThirdpartyLibDir = "dir",
      .Envs = {{"e", "1"}}, .Tags = {{"t", "1"}}, .JobSpecs = {},
      .Interactive = true, .WorkspaceId = "ws", .ResourceId = "rg",
      .Priority = 3, .VpcId = "vpc", .SwitchId = "vsw",
      .SecurityGroupId = "sg", .ExtendedCIDRs = {"cidr"},
      .DefaultRoute = "eth1", .SuccessPolicy = "sp",
      .JobMaxRunningTimeMinutes = 4, .Caller = "caller", .PipelineId = "pipe",
      .Driver = "drv", .Shell = "bash", .OversoldType = "ov",
      .ExitCodeOnStopped = 5, .JobReservedMinutes = 6,
      .JobReservedPolicy = "Always", .RoleArn = "arn",
      .EnableCredential = true, .NodeNames = "n1",
      .AntiAffinityNodeNames = "n2", .DisableKavoStockCheck = true,
      .SentrelArgs = "", .EnableSanityCheck = true, .SanityCheckArgs = "sca",
      .Accessibility = "PUBLIC", .EnableCpuAffinity = true,
      .SkipCreateServiceRoles = {}, .AdvancedSettings = {{"a", "1"}},
      .ElasticSpotSpecs = {"a:price:1"}, .SpotSpec = "price:1",
      .DravixConfig = std::nullopt};
  // The whole record is compared, so a field added to both structs is only covered once it is also
  // set here.
  EXPECT_EQ(ConstructCreateJobConfiguration(s, nullptr, "PyTorchJob"), want);

  // A non-null sentrel record changes only SentrelArgs.
  SentrelConfiguration sentrel{"--retry"};
  want.SentrelArgs = "--retry";
  EXPECT_EQ(ConstructCreateJobConfiguration(s, &sentrel, "PyTorchJob"), want);
}

TEST(GetTfJobSpecFromFlagsTest, Cases) {
  const std::string kNoRole = "Need worker/ps/master/chief's info to create a TF job";
  // Five empty strings form the resource block a role gets when no spec is given; a non-blank spec
  // replaces it with nullopt.
  const ResourceConfig kEmpty{"", "", "", "", ""};
  struct Case {
    std::string name;
    // Each case changes fresh records, so every field it leaves alone keeps its default.
    std::function<void(SubmitConfiguration&, SubmitTfJobConfiguration&)> set;
    std::vector<JobSpec> want;
    std::string error;
  };
  // JobSpec fields are positional: type, image, registry user, registry password, count, spec,
  // resources, hyper-node entry.
  const Case cases[] = {
      {"chief without image",
       [](auto&, auto& tf) { tf.Chief = true; }, {}, "chief_image can not be empty!"},
      {"chief with image",
       [](auto&, auto& tf) { tf.Chief = true; tf.ChiefImage = " img "; },
       {{"Chief", "img", "", "", 1, "", kEmpty, {}}}, ""},
      {"graphlearn only",
       [](auto&, auto& tf) { tf.GraphlearnCount = 1; tf.GraphlearnImage = "gl"; },
       {{"GraphLearn", "gl", "", "", 1, "", kEmpty, {}}}, ""},
      {"no role",
       [](auto&, auto& tf) {
         // Zero and negative counts both count as absent, and an image without a count adds no
         // role, so the builder returns the no-role message.
         tf.WorkerCount = 0; tf.PsCount = -1; tf.MasterCount = -5;
         tf.WorkerImage = "img";
       },
       {}, kNoRole},
      {"worker is checked first",
       [](auto&, auto& tf) {
         // The blank image counts as empty once trimmed. Worker is checked before Master, so its
         // error wins even though Master is complete.
         tf.WorkerCount = 2; tf.WorkerImage = "  ";
         tf.MasterCount = 1; tf.MasterImage = "img";
       },
       {}, "worker_image can not be empty!"},
      {"fixed role order",
       [](auto&, auto& tf) {
         // The roles are set in reverse to show that the output follows the row order of the role
         // table, not the assignment order or the flag order.
         tf.GraphlearnCount = 1; tf.GraphlearnImage = "g";
         tf.Chief = true; tf.ChiefImage = "c";
         tf.EvaluatorCount = 1; tf.EvaluatorImage = "e";
         tf.PsCount = 2; tf.PsImage = "p";
         tf.MasterCount = 1; tf.MasterImage = "m";
         tf.WorkerCount = 3; tf.WorkerImage = "w";
       },
       {{"Worker", "w", "", "", 3, "", kEmpty, {}},
        {"Master", "m", "", "", 1, "", kEmpty, {}},
        {"PS", "p", "", "", 2, "", kEmpty, {}},
        {"Evaluator", "e", "", "", 1, "", kEmpty, {}},
        {"Chief", "c", "", "", 1, "", kEmpty, {}},
        {"GraphLearn", "g", "", "", 1, "", kEmpty, {}}},
       ""},
      {"spec wins over resources",
       [](auto&, auto& tf) {
         // The spec is kept trimmed and the resources become nullopt, so WorkerGpu is dropped.
         tf.WorkerCount = 1; tf.WorkerImage = "w";
         tf.WorkerSpec = " ecs.g6 "; tf.WorkerGpu = "1";
       },
       {{"Worker", "w", "", "", 1, "ecs.g6", std::nullopt, {}}}, ""},
      {"resources as given",
       [](auto&, auto& tf) {
         // A blank spec falls back to the resources, which are passed through untrimmed, as " 2"
         // and "1Gi " show.
         tf.PsCount = 1; tf.PsImage = "p"; tf.PsSpec = " ";
         tf.PsCpu = " 2"; tf.PsGpu = "1"; tf.PsGpuType = "A100";
         tf.PsMemory = "16Gi"; tf.PsSharedMemory = "1Gi ";
       },
       {{"PS", "p", "", "", 1, "", ResourceConfig{" 2", "1", "A100", "16Gi", "1Gi "}, {}}},
       ""},
      {"registry user alone is dropped",
       [](auto& s, auto& tf) {
         // The password trims to empty, and the user is then dropped as well.
         s.ImageRepoUserName = "u"; s.ImageRepoPassword = "  ";
         tf.WorkerCount = 1; tf.WorkerImage = "w";
       },
       {{"Worker", "w", "", "", 1, "", kEmpty, {}}}, ""},
      {"registry credentials trimmed",
       [](auto& s, auto& tf) {
         // Both credentials are trimmed before they are put on the role.
         s.ImageRepoUserName = " u "; s.ImageRepoPassword = " p ";
         tf.WorkerCount = 1; tf.WorkerImage = "w";
       },
       {{"Worker", "w", "u", "p", 1, "", kEmpty, {}}}, ""},
      {"hyper-node entries",
       [](auto& s, auto& tf) {
         // Each raw string is split into per-role entries. A role named in only one string gets
         // the other field's default, 0 or empty, as the PS entry shows.
         s.HyperNodeSchedulingMinAvailableRaw = "Worker=2";
         s.HyperNodeSchedulingQualityPolicyRaw = "PS=AlwaysPrefer";
         tf.WorkerCount = 1; tf.WorkerImage = "w";
         tf.PsCount = 1; tf.PsImage = "p";
       },
       {{"Worker", "w", "", "", 1, "", kEmpty, HyperNodeSchedulingConfig{2, ""}},
        {"PS", "p", "", "", 1, "", kEmpty, HyperNodeSchedulingConfig{0, "AlwaysPrefer"}}},
       ""},
      {"hyper-node error on the first role",
       [](auto& s, auto& tf) {
         // The "PS" entry has no '=', so parsing fails. The error surfaces while the first role is
         // built, and no specs are returned.
         s.HyperNodeSchedulingMinAvailableRaw = "Worker=3,PS";
         tf.WorkerCount = 1; tf.WorkerImage = "w";
       },
       {},
       "invalid hyper_node_scheduling_min_available format: PS, expected "
       "format: RoleName=Value,RoleName2=Value2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubmitConfiguration submit;
    SubmitTfJobConfiguration tf;
    c.set(submit, tf);
    auto got = GetTfJobSpecFromFlags(submit, tf);
    // A case with an error text expects failure and skips the spec comparison.
    if (!c.error.empty()) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().text, c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(GenerateTfJobConfigTest, FlagsModeBuildsRolesAndWarns) {
  std::ostringstream out;
  // Output goes to a string stream without color so the warning can be matched exactly; it is
  // reset to nullptr after the call.
  SetOutput(&out);
  SetColor(false);
  SubmitConfiguration submit;
  submit.Name = "job";
  submit.JobParamFile = "   ";  // blank: flags mode
  // The lowercase key does not match the role type Worker, so it is warned about and ignored, and
  // the worker spec gets no hyper-node entry.
  submit.HyperNodeSchedulingMinAvailableRaw = "worker=3";
  SubmitTfJobConfiguration tf;
  tf.WorkerCount = 1;
  tf.WorkerImage = "w";
  SentrelConfiguration sentrel{"--s"};
  auto got = GenerateTfJobConfig(submit, tf, sentrel);
  SetOutput(nullptr);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  EXPECT_EQ(got->Type, "TFJob");
  EXPECT_EQ(got->DisplayName, "job");
  EXPECT_EQ(got->SentrelArgs, "--s");
  ASSERT_EQ(got->JobSpecs.size(), 1u);
  EXPECT_FALSE(got->JobSpecs[0].HyperNodeSchedulingConfig.has_value());
  EXPECT_EQ(out.str(),
            "[WARN] Role 'worker' is not a valid role for job type 'TFJob'. "
            "Supported roles: Worker, PS, Master, Chief, Evaluator, GraphLearn. "
            "This configuration will be ignored.\n");

  // With the count back to zero no role remains, and the flags path returns the flag-side no-role
  // message rather than the file layout's.
  tf.WorkerCount = 0;
  auto none = GenerateTfJobConfig(submit, tf, sentrel);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().text,
            "Need worker/ps/master/chief's info to create a TF job");
}

}  // namespace
}  // namespace oxt::util
