/*
 * Builds the options of creating a job in two layers: AddFlags resets the configuration and
 * registers each flag with its default, then ParseFromParamsFile overlays keys from a
 * properties-style parameters file. The five roles share one table of member pointers,
 * ParamsRoles, so AddRoleFlags and TakeRole handle each role's seven fields with the same code.
 * File keys go through small helpers that touch a field only when its key is present. Required
 * keys, strict integers, role images and advanced_settings can return errors; the first error
 * stops the overlay, and the keys read before it stay applied. normalizeMemory completes bare
 * integer memory amounts with "Gi".
 */
#include "util/job/create_job_params.h"

#include <limits>

#include "apicore/json/value.h"
#include "util/config/flags.h"
#include "util/job/job_file_roles.h"
#include "util/job/job_file_source.h"
#include "util/job/job_file_values.h"
#include "util/job/submit_configuration.h"
#include "util/job/text.h"

namespace oxt::util {
namespace {

using Cfg = CreateJobParamsConfiguration;

// The gpu example of the worker differs from the other roles'.
std::string GpuHelp(std::string_view prefix) {
  // The copy lets the literal be joined with +, which std::string supports and std::string_view
  // does not.
  const std::string who(prefix);
  if (prefix == "worker") {
    return "The gpu resource to use for each worker, like 2 which means 1 card";
  }
  return "The gpu resource to use for each " + who + ", like 1 which means 1 card";
}

void AddRoleFlags(FlagSet& f, Cfg& o, const ParamsRole& role) {
  const std::string p(role.prefix);
  // Flag names are the role prefix plus a suffix, so the ps role gets ps_count through ps_image;
  // o.*role.<field> binds each flag to that role's own field, with count defaulting to 0 and every
  // string to empty.
  f.Int64(&(o.*role.count), p + "_count", "", 0,
          "The " + p + " number to run the distributed training");
  f.String(&(o.*role.cpu), p + "_cpu", "", "",
           "The cpu resource to use for each " + p + ", like 1 which means 1 core");
  f.String(&(o.*role.gpu), p + "_gpu", "", "", GpuHelp(role.prefix));
  f.String(&(o.*role.gpu_type), p + "_gpu_type", "", "",
           "The gpu type to use for each " + p + ", like A100");
  f.String(&(o.*role.memory), p + "_memory", "", "",
           "The memory resource to use for each " + p + ", like 500Mi, 1Gi, 16Gi");
  f.String(&(o.*role.shared_memory), p + "_shared_memory", "", "",
           "The shared memory resource to use for each " + p +
               ", like 500Mi, 1Gi, 16Gi");
  f.String(&(o.*role.image), p + "_image", "", "", "The docker image for " + p);
}

// Applies `key` as written when the file has it.
void Take(const Properties& file, const std::string& key, std::string& target) {
  // A key present with an empty value still replaces the target, with an empty string.
  if (const std::string* v = file.Find(key)) target = *v;
}

void TakeTrimmed(const Properties& file, const std::string& key, std::string& target) {
  // Surrounding blanks are dropped, so a tab, a space, p and a space give "p".
  if (const std::string* v = file.Find(key)) target = std::string(detail::TrimSpace(*v));
}

// An on/off switch: on for "1", "true", "yes" or "on" in any case.
void TakeSwitch(const Properties& file, const std::string& key, bool& target) {
  if (const std::string* v = file.Find(key)) target = SwitchIsOn(*v);
}

// The value split on "," (items kept as written) replaces the list.
void TakeList(const Properties& file, const std::string& key,
              std::vector<std::string>& target) {
  if (const std::string* v = file.Find(key)) target = detail::Split(*v, ',');
}

Result<void> TakeRequired(const Properties& file, const std::string& key,
                          std::string& target, std::string_view missing) {
  const std::string* v = file.Find(key);
  // Only the key's absence fails: a present empty value passes, and a value already set by the
  // flag does not count.
  if (v == nullptr) return Fail(std::string(missing), ErrorKind::kValidation);
  target = *v;
  return {};
}

// A 32-bit integer read strictly: exactly as written, fatal otherwise.
Result<int32_t> MustGetInt32(const Properties& file, const std::string& key) {
  // The value must first pass the strict 64-bit reader; its error is passed on unchanged.
  auto n = MustGetInt64(file, key);
  if (!n) return Fail(std::move(n.error()));
  // Example: 2147483648 parses as a 64-bit integer but is one above the 32-bit maximum, so it
  // fails here.
  if (*n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max()) {
    // Find is non-null here because the only caller checks that the key is present.
    return Fail(JobFileFatal("invalid value \"" + *file.Find(key) + "\" of property " +
                             key + ": out of the range of a 32-bit integer"));
  }
  return static_cast<int32_t>(*n);
}

Result<void> TakeRole(const Properties& file, Cfg& o, const ParamsRole& role) {
  const std::string p(role.prefix);
  // Without the count key the whole role, its other keys included, keeps the flag values.
  if (!file.Contains(p + "_count")) return {};
  auto count = MustGetInt64(file, p + "_count");
  if (!count) return Fail(std::move(count.error()));
  // A count of 0 or less also returns before the other keys are read and without asking for an
  // image, so the flag's count stays.
  if (*count <= 0) return {};
  // The count is written before the image is read, so a missing image fails after the count has
  // changed.
  o.*role.count = *count;
  Take(file, p + "_cpu", o.*role.cpu);
  Take(file, p + "_gpu", o.*role.gpu);
  Take(file, p + "_gpu_type", o.*role.gpu_type);
  Take(file, p + "_memory", o.*role.memory);
  Take(file, p + "_shared_memory", o.*role.shared_memory);
  // Unlike the other role keys, the image is required once the count is above 0, and the strict
  // reader makes its absence fatal.
  auto image = MustGetString(file, p + "_image");
  if (!image) return Fail(std::move(image.error()));
  o.*role.image = std::move(*image);
  return {};
}

Result<void> TakeAdvancedSettings(const Properties& file, Cfg& o) {
  const std::string* v = file.Find("advanced_settings");
  if (v == nullptr) return {};
  auto fail = [](const std::string& why) {
    return Fail("advanced_settings must be a JSON object of strings: " + why,
                ErrorKind::kParse);
  };
  // The parser accepts any JSON value, so the object check follows.
  auto parsed = apicore::json::Parse(*v);
  if (!parsed) return fail(parsed.error().text);
  const apicore::json::Object* object = parsed->IfObject();
  if (object == nullptr) return fail("the value is not an object");
  // The map is built apart and moved in only after every member has passed, so a failure leaves
  // the flag's map as it was.
  std::map<std::string, std::string> settings;
  for (const apicore::json::Member& m : *object) {
    const std::string* text = m.value.IfString();
    if (text == nullptr) return fail("the value of \"" + m.key + "\" is not a string");
    settings[m.key] = *text;  // a repeated key keeps its last value
  }
  o.AdvancedSettings = std::move(settings);
  return {};
}

}  // namespace

const std::array<ParamsRole, 5>& ParamsRoles() {
  // Built once, on the first call; this order fixes the flag order, the order roles are read from
  // the file and which role's error is reported first.
  static const std::array<ParamsRole, 5> roles = {{
      {"Worker", "worker", &Cfg::WorkerCount, &Cfg::WorkerCpu, &Cfg::WorkerGpu,
       &Cfg::WorkerGpuType, &Cfg::WorkerMemory, &Cfg::WorkerSharedMemory,
       &Cfg::WorkerImage},
      {"PS", "ps", &Cfg::PsCount, &Cfg::PsCpu, &Cfg::PsGpu, &Cfg::PsGpuType,
       &Cfg::PsMemory, &Cfg::PsSharedMemory, &Cfg::PsImage},
      {"Chief", "chief", &Cfg::ChiefCount, &Cfg::ChiefCpu, &Cfg::ChiefGpu,
       &Cfg::ChiefGpuType, &Cfg::ChiefMemory, &Cfg::ChiefSharedMemory, &Cfg::ChiefImage},
      {"Evaluator", "evaluator", &Cfg::EvaluatorCount, &Cfg::EvaluatorCpu,
       &Cfg::EvaluatorGpu, &Cfg::EvaluatorGpuType, &Cfg::EvaluatorMemory,
       &Cfg::EvaluatorSharedMemory, &Cfg::EvaluatorImage},
      {"GraphLearn", "graphlearn", &Cfg::GraphLearnCount, &Cfg::GraphLearnCpu,
       &Cfg::GraphLearnGpu, &Cfg::GraphLearnGpuType, &Cfg::GraphLearnMemory,
       &Cfg::GraphLearnSharedMemory, &Cfg::GraphLearnImage},
  }};
  return roles;
}

// Resetting first also clears the fields that have no flag, such as DataSourceUris and
// SuccessPolicy, before the flags write their defaults.
void CreateJobParamsConfiguration::AddFlags(FlagSet& f) {
  *this = CreateJobParamsConfiguration{};
  // Help then lists the flags in the order they are registered below.
  f.SetSortFlags(false);
  f.Bool(&Interactive, "interactive", "", false, "Whether to print out job status or not.");
  f.String(&Name, "name", "", "", "The name of the created job");
  f.String(&Description, "description", "", "", "The description of the created job");
  f.String(&JobParamFile, "params_file", "", "",
           "The path of parameters which contains parameters for executing this command");
  f.String(&Kind, "kind", "", "", "The kind of job, such as: TFJob, PyTorchJob");
  f.StringSlice(&DataSources, "data_sources", "", {},
                "Data sources' ids, if you want to pass multiple ids, you can joins the "
                "ids together with comma, e.g. -d "
                "\"id1:version1,id2:version2,id3:version3\".");
  f.String(&UserCommand, "command", "", "", "The command you want to execute in container");
  f.String(&ThirdpartyLibDir, "thirdparty_lib_dir", "", "",
           "Where you put your requirements.txt file");
  f.StringSlice(&ThirdpartyLibs, "thirdparty_libs", "", {},
                "Third party libs, if you wang to pass multiple libs, you can joins the "
                "lib with comma, e.g. -l 'numpy==1.16.1,scipy==1.2.1' ");
  f.String(&WorkspaceId, "workspace_id", "", "", "The workspace you want to submit the job in");
  f.String(&ResourceId, "resource_id", "", "",
           "The resource group you want to submit the job in");
  f.Int32(&Priority, "priority", "", 1, "The priority you want to specify for the job");
  // Seven flags per role, 35 in all, sit between priority and node_names.
  for (const ParamsRole& role : ParamsRoles()) AddRoleFlags(f, *this, role);
  f.String(&NodeNames, "node_names", "", "",
           "The Nodes for scheduling, will schedule job to given nodes if set");
  f.String(&DebuggerConfigPath, "debugger_config_path", "", "",
           "The debugger configuration path");
  f.Bool(&SentrelEnable, "sentrel_enable", "", false, "Whether to enable sentrel.");
  f.String(&SentrelArgs, "sentrel_args", "", "",
           std::string("sentrel args, for more info, see ") + kSentrelGuideUrl);
  f.Bool(&EnableSanityCheck, "enable_sanity_check", "", false,
         "Enable SanityCheck to perform compute health detection");
  f.String(&SanityCheckArgs, "sanity_check_args", "", "",
           "SanityCheck execution arguments, e.g. --sanity-check-timing=BeforeJobRunning "
           "--sanity-check-max-time=60");
  f.Bool(&IsSpreadMode, "is_spread_mode", "", false,
         "The workers' distribution mode,  spread mode(true) or binpack mode(false)");
  f.String(&Caller, "caller", "", "", "The source of the job, like SCHEDULING_JOB");
  f.String(&PipelineId, "pipeline_id", "", "", "The pipeline id of scheduling job");
  // Older spelling of pipeline_id, kept working but out of the help.
  f.String(&PipelineId, "pipelineid", "", "", "the pipeline id of scheduled job");
  f.MarkHidden("pipelineid");
  f.String(&Driver, "driver", "", "", "specific the driver for this job");
  // The flag default is the same as the field's initial value.
  f.String(&Shell, "shell", "", "default",
           "Shell type for user command, valid values: default, bash, sh");
  f.String(&ProjectCode, "project_code", "", "", "The project code of job");
  f.String(&ClusterId, "cluster_id", "", "", "The cluster id of job");
  f.String(&QueueId, "queue_id", "", "", "The queue id of unified queue");
  f.Bool(&EnablePreemptibleJob, "enable_preemptible_job", "", false,
         "Whether to use idle resources");
  f.Bool(&EnablePriorityPreemption, "enable_priority_preemption", "", false,
         "Whether to enable priority preemption for this job");
  f.StringToString(&AdvancedSettings, "advanced_settings", "", {},
                   "Advanced settings, should be in the format of map, e.g. "
                   "--advanced_settings 'a=1,b=2' ");
  f.StringSlice(&SkipCreateServiceRoles, "skip_create_service_roles", "", {},
                "Distributed job roles to skip service creation, e.g. "
                "--skip_create_service_roles \"PS,Worker\". All supported roles: TFJob: "
                "PS, Worker, Chief, Master, Evaluator, GraphLearn, TensorBoard; "
                "PyTorchJob: Master, Worker; XGBoostJob: Master, Worker");
  f.String(&SchedulingStrategy, "scheduling_strategy", "", "",
           "Scheduling strategy, options: IntelligentScheduling, CentralizedScheduling, "
           "DistributedScheduling ");
}

Result<void> ParseFromParamsFile(CreateJobParamsConfiguration& o) {
  // With no file named, every flag value stands.
  if (o.JobParamFile.empty()) return {};
  auto loaded = MustLoadJobFile(o.JobParamFile);
  if (!loaded) return Fail(std::move(loaded.error()));
  const Properties& file = *loaded;

  // The required keys are checked in the order name, kind, command, workspace_id, each after the
  // keys before it have been applied, so the first missing one is the one reported.
  if (auto r = TakeRequired(file, "name", o.Name, "job name is required to create a job");
      !r) {
    return r;
  }
  Take(file, "description", o.Description);
  TakeSwitch(file, "interactive", o.Interactive);
  if (auto r = TakeRequired(file, "kind", o.Kind, "job type is required to create a job");
      !r) {
    return r;
  }
  TakeList(file, "data_sources", o.DataSources);
  TakeList(file, "data_source_uris", o.DataSourceUris);
  if (auto r = TakeRequired(file, "command", o.UserCommand,
                            "command is required to create a job");
      !r) {
    return r;
  }
  TakeList(file, "thirdparty_libs", o.ThirdpartyLibs);
  Take(file, "thirdparty_lib_dir", o.ThirdpartyLibDir);
  if (auto r = TakeRequired(file, "workspace_id", o.WorkspaceId,
                            "WorkspaceId is required to create a job");
      !r) {
    return r;
  }
  Take(file, "resource_id", o.ResourceId);
  // The presence check keeps the flag's priority when the key is absent; only a present value goes
  // through the strict reader.
  if (file.Contains("priority")) {
    auto priority = MustGetInt32(file, "priority");
    if (!priority) return Fail(std::move(priority.error()));
    o.Priority = *priority;
  }
  for (const ParamsRole& role : ParamsRoles()) {
    // Roles are applied in table order, and the first failing role stops the rest of the file.
    if (auto r = TakeRole(file, o, role); !r) return r;
  }
  Take(file, "node_names", o.NodeNames);
  TakeSwitch(file, "sentrel_enable", o.SentrelEnable);
  Take(file, "sentrel_args", o.SentrelArgs);
  TakeSwitch(file, "enable_sanity_check", o.EnableSanityCheck);
  Take(file, "sanity_check_args", o.SanityCheckArgs);
  TakeSwitch(file, "is_spread_mode", o.IsSpreadMode);
  Take(file, "caller", o.Caller);
  Take(file, "pipeline_id", o.PipelineId);
  Take(file, "driver", o.Driver);
  Take(file, "shell", o.Shell);
  // Only these three keys are trimmed; the others, memory amounts included, keep their blanks as
  // written.
  TakeTrimmed(file, "project_code", o.ProjectCode);
  TakeTrimmed(file, "cluster_id", o.ClusterId);
  TakeTrimmed(file, "queue_id", o.QueueId);
  TakeSwitch(file, "enable_preemptible_job", o.EnablePreemptibleJob);
  TakeList(file, "skip_create_service_roles", o.SkipCreateServiceRoles);
  // Its error is of kind kParse, unlike the fatal errors of the strict readers.
  if (auto r = TakeAdvancedSettings(file, o); !r) return r;
  Take(file, "scheduling_strategy", o.SchedulingStrategy);
  return {};
}

std::string normalizeMemory(std::string_view text) {
  // Example: " 16 " trims to "16", which is all digits, giving "16Gi".
  const std::string_view t = detail::TrimSpace(text);
  std::string_view digits = t;
  // A single leading sign is skipped only for the digit check; the result keeps it, so "-2" gives
  // "-2Gi".
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    digits.remove_prefix(1);
  }
  // The emptiness check leaves "", blanks and a lone sign unchanged; any other character, as in
  // "1.5" or "16 Gi", does the same.
  const bool integer = !digits.empty() && digits.find_first_not_of("0123456789") ==
                                              std::string_view::npos;
  return integer ? std::string(t) + "Gi" : std::string(t);
}

}  // namespace oxt::util
