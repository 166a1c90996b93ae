/*
 * Registers the submit-command flags onto a SubmitConfiguration and the sentrel flag onto a
 * SentrelConfiguration, then copies a parsed configuration into a CreateJobConfiguration. Each
 * flag is bound to a field by pointer, so the flag set writes parsed values straight into the
 * record, and the record must outlive flag parsing. ConstructCreateJobConfiguration copies the
 * fields across one to one, as raw strings: spot specs, shell and the rest are not parsed here.
 * The job type comes from the caller, and sentrel args are taken only when a sentrel record is
 * given.
 */
#include "util/job/submit_configuration.h"

#include "util/config/flags.h"

namespace oxt::util {

void SubmitConfiguration::AddFlags(FlagSet& flags) {
  // Every submit command registers the same record, so start from the
  // defaults each time; the flag set writes the flag defaults itself.
  *this = SubmitConfiguration{};

  // The reset must come first: done after these calls, it would overwrite the defaults the flag
  // set writes, such as Priority 1 and Shell "default". Assignment keeps the object's address, so
  // the bound pointers stay valid.
  flags.String(&Name, "name", "n", "", "The name of the submitted job");
  flags.String(&Description, "description", "", "",
               "The description of the submitted job");
  flags.String(&JobParamFile, "job_file", "f", "",
               "You can pass the job details by a param file.");
  flags.String(&UserCommand, "command", "", "",
               "Start command for all the nodes.");
  // Items are kept as raw strings; nothing in this file splits them into id, version, mount path,
  // options and role.
  flags.StringSlice(
      &DataSources, "data_sources", "d", {},
      "Data sources' ids, format: id:version:mountPath:options:roleArn, e.g. "
      "-d \"id1:version1:mountPath1:{key1:val1},id2:version2:mountPath2:"
      "{key1:val1}:qrv:zam::123:role/myrole\".");
  flags.StringSlice(
      &DataSourceUris, "data_source_uris", "", {},
      "Data sources' uris, format: uri:version:mountPath:options:roleArn, "
      "e.g. -d \"obx://bucket/path::/mnt/data:{key1:val1}:qrv:zam::123:role/"
      "myrole\".");
  // The three code flags write into the CodeSource sub-record, which is copied as a whole into the
  // job configuration.
  flags.String(&CodeSource.CodeSourceId, "code_source", "", "",
               "Code source's id.");
  flags.String(&CodeSource.Branch, "code_branch", "", "",
               "specific the branch of Code source.");
  flags.String(&CodeSource.Commit, "code_commit", "", "",
               "specific the commit of Code source.");
  flags.StringSlice(&ThirdpartyLibs, "thirdparty_libs", "", {},
                    "Third party libs, if you wang to pass multiple libs, you "
                    "can joins the lib with comma, e.g. -l "
                    "'numpy==1.16.1,scipy==1.2.1' ");
  flags.String(&ThirdpartyLibDir, "thirdparty_lib_dir", "", "",
               "Where you put your requirements.txt file");
  // Envs, Tags and AdvancedSettings are map flags filled from comma-separated key=value pairs.
  flags.StringToString(
      &Envs, "envs", "", {},
      "Env variables, should be in the format of map, e.g. -e 'a=1,b=2' ");
  flags.StringToString(&Tags, "tags", "", {},
                       "A comma-separated list of tags in 'key=value' format "
                       "(e.g., --tags 'a=1,b=2').");
  flags.Bool(&Interactive, "interactive", "i", false,
             "Whether to print out job status or not.");
  flags.String(&WorkspaceId, "workspace_id", "w", "",
               "the id of workspace this job will use");
  flags.String(&ResourceId, "resource_id", "", "",
               "the id of resource group this job will use");
  // Priority defaults to 1, while the other numeric flags default to 0.
  flags.Int32(&Priority, "priority", "", 1,
              "The priority you want to specify for the job");
  flags.String(&VpcId, "vpc_id", "", "", "the vpc id you want to access");
  flags.String(&SwitchId, "switch_id", "", "",
               "the vpc switch id you want to access");
  flags.String(&SecurityGroupId, "security_group_id", "", "",
               "the security group id you want to access");
  flags.StringSlice(
      &ExtendedCIDRs, "extended_cidrs", "", {},
      "(optional) ExtendedCIDRs, if you want to pass multiple cidrs, you can "
      "joins the ids together with comma, e.g. -d "
      "\"10.111.254.0/24,10.111.240.0/24,10.97.249.0/16\".");
  flags.String(&DefaultRoute, "default_route", "", "",
               "specific the default route interface, default is eth0");
  flags.String(&SuccessPolicy, "success_policy", "", "",
               "the success policy of distributed job");
  flags.Int64(&JobMaxRunningTimeMinutes, "job_max_running_time_minutes", "", 0,
              "job max running time in minutes");
  flags.String(&Caller, "caller", "", "",
               "The source of the job, like SCHEDULING_JOB");
  // The hidden pipelineid below is bound to the same PipelineId field, so either spelling sets it.
  flags.String(&PipelineId, "pipeline_id", "", "",
               "the pipeline id of scheduled job");
  // Older spelling of pipeline_id, kept working but out of the help.
  flags.String(&PipelineId, "pipelineid", "", "",
               "the pipeline id of scheduled job");
  flags.MarkHidden("pipelineid");
  flags.String(&RoleArn, "role_arn", "", "", "the credential config of job");
  flags.Bool(&EnableCredential, "enable_credential", "", false,
             "enable the credential config of job");
  flags.String(&Driver, "driver", "", "", "specific the driver for this job");
  // Its default "default" is one of the names NormalizeShell maps to the empty string.
  flags.String(&Shell, "shell", "", "default",
               "Shell type for user command, valid values: default, bash, sh");
  flags.String(&OversoldType, "oversold_type", "", "",
               "specific the behavior of the job in using oversold resources, "
               "valid values: AcceptQuotaOverSold, ForceQuotaOverSold, "
               "ForbiddenQuotaOverSold");
  // Each pointer's type must match its registration call: the two minute and exit-code fields here
  // are Int32, while JobMaxRunningTimeMinutes above is Int64.
  flags.Int32(&ExitCodeOnStopped, "exit_code_on_stopped", "", 0,
              "specifies the exit code to use if the job is stopped, default "
              "is zero");
  flags.Int32(&JobReservedMinutes, "job_reserved_minutes", "", 0,
              "specifies the time job should reserve after succeed or failed "
              "in minutes");
  flags.String(&JobReservedPolicy, "job_reserved_policy", "", "",
               "specifies if job should reserve after succeed or/and failed, "
               "valid values: Always, OnFailure, OnSucceed; default is Always");
  flags.String(&NodeNames, "allow_nodes", "", "",
               "specify the nodes allowed to run the job, eg: "
               "morqxxx-a800-group02-1,morqxxx-a800-group02-2");
  flags.String(&AntiAffinityNodeNames, "deny_nodes", "", "",
               "specify the nodes denied to run the job, eg: "
               "morqxxx-a800-group02-3,morqxxx-a800-group02-4");
  flags.Bool(&DisableKavoStockCheck, "disable_kavo_stock_check", "", false,
             "disable the kavo stock check");
  flags.Bool(&EnableSanityCheck, "enable_sanity_check", "", false,
             "Enable SanityCheck to perform compute health detection");
  flags.String(&SanityCheckArgs, "sanity_check_args", "", "",
               "SanityCheck execution arguments, e.g. "
               "--sanity-check-timing=BeforeJobRunning "
               "--sanity-check-max-time=60");
  flags.String(&Accessibility, "accessibility", "", "",
               "specifies the accessibility of the job, valid values: "
               "PRIVATE, PUBLIC");
  flags.Bool(&EnableCpuAffinity, "enable_cpu_affinity", "", false,
             "enable the cpu affinity");
  flags.StringToString(&AdvancedSettings, "advanced_settings", "", {},
                       "Advanced settings, should be in the format of map, "
                       "e.g. --advanced_settings 'a=1,b=2' ");
  // BuildRoleFromFlags reads these two fields directly and passes them to a role only when both
  // are non-blank after trimming; ConstructCreateJobConfiguration does not copy them.
  flags.String(&ImageRepoUserName, "image_repo_username", "", "",
               "The username of given private ycr");
  flags.String(&ImageRepoPassword, "image_repo_password", "", "",
               "The password of given private ycr");
  // Raw items in the format that ParseElasticSpotSpecs reads; the spot_spec string below matches
  // ParseSpotSpec, where blank means no spec.
  flags.StringSlice(
      &ElasticSpotSpecs, "elastic_spot_specs", "", {},
      "Elastic spot specs applied to all task roles, each item represents a "
      "candidate, format: instanceType:limitType:limitValue, limitType is "
      "discount or price, e.g. --elastic_spot_specs "
      "'ml.qz7ef.8xlarge-qz100:discount:0.5,ml.qz8tf.8xlarge-qz108:price:8.8'");
  flags.String(&SpotSpec, "spot_spec", "", "",
               "Basic spot spec applied to all task roles, format: "
               "limitType:limitValue, limitType is discount or price, e.g. "
               "--spot_spec 'discount:0.5' or --spot_spec 'price:8.8'");
  // These two raw strings are not copied into the CreateJobConfiguration.
  flags.String(&HyperNodeSchedulingMinAvailableRaw,
               "hyper_node_scheduling_min_available", "", "",
               "HyperNode scheduling min available nodes per role, format: "
               "RoleName=Value,RoleName2=Value2, e.g. 'Worker=18,PS=10'");
  flags.String(&HyperNodeSchedulingQualityPolicyRaw,
               "hyper_node_scheduling_quality_policy", "", "",
               "HyperNode scheduling quality policy per role, format: "
               "RoleName=Value,RoleName2=Value2, e.g. "
               "'Worker=AlwaysRequire,PS=InitialRequireThenPrefer'. Valid "
               "values: AlwaysRequire, InitialRequireThenPrefer, AlwaysPrefer");

  // The values completion offers, as the help texts list them.
  flags.SetChoices("shell", {"default", "bash", "sh"});
  flags.SetChoices("oversold_type", {"AcceptQuotaOverSold", "ForceQuotaOverSold",
                                     "ForbiddenQuotaOverSold"});
  flags.SetChoices("job_reserved_policy", {"Always", "OnFailure", "OnSucceed"});
  // The choice lists repeat the help-text spellings, case included. A value added to a help text
  // needs adding here as well for completion to offer it.
  flags.SetChoices("accessibility", {"PRIVATE", "PUBLIC"});
}

// The only sentrel flag; its help text ends with kSentrelGuideUrl.
void SentrelConfiguration::AddFlags(FlagSet& flags) {
  flags.String(&SentrelArgs, "sentrel_args", "", "",
               std::string("The args of sentrel, for detail info, please "
                           "refer to: ") +
                   kSentrelGuideUrl);
}

// The display name comes from the name flag, and Type comes from job_type instead of from any
// flag.
CreateJobConfiguration ConstructCreateJobConfiguration(
    const SubmitConfiguration& s, const SentrelConfiguration* sentrel,
    const std::string& job_type) {
  CreateJobConfiguration c;
  c.DisplayName = s.Name;
  c.Type = job_type;
  c.Description = s.Description;
  c.WorkspaceId = s.WorkspaceId;
  c.ResourceId = s.ResourceId;
  c.Priority = s.Priority;
  c.UserCommand = s.UserCommand;
  c.CodeSource = s.CodeSource;
  c.DataSources = s.DataSources;
  c.DataSourceUris = s.DataSourceUris;
  c.ThirdpartyLibs = s.ThirdpartyLibs;
  c.ThirdpartyLibDir = s.ThirdpartyLibDir;
  c.Envs = s.Envs;
  c.Tags = s.Tags;
  c.JobParamFile = s.JobParamFile;
  c.Interactive = s.Interactive;
  c.VpcId = s.VpcId;
  c.SwitchId = s.SwitchId;
  c.SecurityGroupId = s.SecurityGroupId;
  c.ExtendedCIDRs = s.ExtendedCIDRs;
  c.DefaultRoute = s.DefaultRoute;
  c.SuccessPolicy = s.SuccessPolicy;
  c.JobMaxRunningTimeMinutes = s.JobMaxRunningTimeMinutes;
  c.Caller = s.Caller;
  c.PipelineId = s.PipelineId;
  c.Driver = s.Driver;
  // Shell is copied as given, so the flag's "default" arrives here unless the caller normalised it
  // first.
  c.Shell = s.Shell;
  c.OversoldType = s.OversoldType;
  c.ExitCodeOnStopped = s.ExitCodeOnStopped;
  c.JobReservedMinutes = s.JobReservedMinutes;
  c.JobReservedPolicy = s.JobReservedPolicy;
  c.RoleArn = s.RoleArn;
  c.EnableCredential = s.EnableCredential;
  c.NodeNames = s.NodeNames;
  c.AntiAffinityNodeNames = s.AntiAffinityNodeNames;
  c.DisableKavoStockCheck = s.DisableKavoStockCheck;
  c.EnableSanityCheck = s.EnableSanityCheck;
  c.SanityCheckArgs = s.SanityCheckArgs;
  c.EnableCpuAffinity = s.EnableCpuAffinity;
  c.AdvancedSettings = s.AdvancedSettings;
  c.ElasticSpotSpecs = s.ElasticSpotSpecs;
  // SpotSpec and ElasticSpotSpecs pass through as unparsed strings.
  c.SpotSpec = s.SpotSpec;
  c.Accessibility = s.Accessibility;
  // sentrel may be null; SentrelArgs then keeps its default from CreateJobConfiguration.
  if (sentrel != nullptr) c.SentrelArgs = sentrel->SentrelArgs;
  return c;
}

}  // namespace oxt::util
