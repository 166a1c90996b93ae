#pragma once

#include "oxt_cli/cli/command.h"
#include "oxt_cli/cli/context.h"

namespace oxt::cli {

// Fills in a command built from the tree table: its flags, bound to an
// options record the command owns, and its run step. It runs only when a
// command line, help or completion needs the command, so it sets nothing
// else: names, help texts and the argument rule come from the row.
using Setup = void (*)(Command& cmd, Context& ctx);

// Adds --output (table, json or yaml; long form only) to a list or get
// command whose run step is already set: the value is checked before the
// run step and stored in ctx.config.Output, which the wrappers print by.
void AddOutputFlag(Command& cmd, Context& ctx);

// `oxt config`.
void SetupConfig(Command& cmd, Context& ctx);

// `oxt help [command]`, `oxt completion <shell>` and the hidden query the
// completion script calls.
void SetupHelp(Command& cmd, Context& ctx);
void SetupCompletion(Command& cmd, Context& ctx);
void SetupCompleteQuery(Command& cmd, Context& ctx);

// `oxt get job [JOB_ID]`: one page of jobs as a table, or one job's record.
void SetupGetJob(Command& cmd, Context& ctx);

// `oxt create pipeline-run`: a run of the pipeline in a definition file,
// submitted to the pipeline service.
void SetupCreatePipelineRun(Command& cmd, Context& ctx);

// `oxt get pod JOB_ID POD_ID` and `oxt logs JOB_ID POD_ID`: a pod's events
// or log lines; `oxt logs` also follows one pod (--follow) or every pod of
// a job (`oxt logs JOB_ID --all_pods`) until they end.
void SetupGetPod(Command& cmd, Context& ctx);
void SetupLogs(Command& cmd, Context& ctx);

// `oxt wait JOB_ID`: follows an existing job to its end; the exit status
// tells how it ended (124 when --timeout ran out first).
void SetupWaitJob(Command& cmd, Context& ctx);

// `oxt stop job JOB_ID`, and the hidden `oxt delete job --job_id ID` and
// `oxt delete jobs --workspace_id W`.
void SetupStopJob(Command& cmd, Context& ctx);
void SetupDeleteJob(Command& cmd, Context& ctx);
void SetupDeleteJobs(Command& cmd, Context& ctx);

// Images and instance specifications: `get images`, `get specs`, `create
// image`, `delete image`, `sync-image`, `create image-sync-job`, `create
// image-warmup-job`.
void SetupGetImages(Command& cmd, Context& ctx);
void SetupGetSpecs(Command& cmd, Context& ctx);
void SetupCreateImage(Command& cmd, Context& ctx);
void SetupDeleteImage(Command& cmd, Context& ctx);
void SetupSyncImage(Command& cmd, Context& ctx);
void SetupCreateImageSyncJob(Command& cmd, Context& ctx);
void SetupCreateImageWarmUpJob(Command& cmd, Context& ctx);

// Quotas: `create quota`, `update-quota`, `get quota`, `delete quota`,
// `list-quotas`.
void SetupCreateQuota(Command& cmd, Context& ctx);
void SetupUpdateQuota(Command& cmd, Context& ctx);
void SetupGetQuota(Command& cmd, Context& ctx);
void SetupDeleteQuota(Command& cmd, Context& ctx);
void SetupListQuotas(Command& cmd, Context& ctx);

// Workspaces: `create workspace`, `get workspace [ID]`, `delete workspace`.
void SetupCreateWorkspace(Command& cmd, Context& ctx);
void SetupGetWorkspace(Command& cmd, Context& ctx);
void SetupDeleteWorkspace(Command& cmd, Context& ctx);

// `oxt create job`: a job from flags and a parameters file, with fixed
// roles, node matching and, with --interactive, followed to its end.
void SetupCreateJob(Command& cmd, Context& ctx);

// The training debugger: `get debugger_config_templates`, `get
// debugger_configs`, `get debugger_config`, `create debugger_config`,
// `delete debugger_config`, `get job_debugger_config`, `get
// debugger_result` and `stop debugger_stop`.
void SetupGetDebuggerConfigTemplates(Command& cmd, Context& ctx);
void SetupGetDebuggerConfigs(Command& cmd, Context& ctx);
void SetupGetDebuggerConfig(Command& cmd, Context& ctx);
void SetupCreateDebuggerConfig(Command& cmd, Context& ctx);
void SetupDeleteDebuggerConfig(Command& cmd, Context& ctx);
void SetupGetJobDebuggerConfig(Command& cmd, Context& ctx);
void SetupGetDebuggerResult(Command& cmd, Context& ctx);
void SetupStopDebuggerJobs(Command& cmd, Context& ctx);

// `oxt get cluster-info`: capacity against requests, in total and per node.
void SetupGetClusterInfo(Command& cmd, Context& ctx);

// Code sources and data sources: `oxt create|get|delete code_source|data_source`.
void SetupCreateCodeSource(Command& cmd, Context& ctx);
void SetupGetCodeSource(Command& cmd, Context& ctx);
void SetupDeleteCodeSource(Command& cmd, Context& ctx);
void SetupCreateDataSource(Command& cmd, Context& ctx);
void SetupGetDataSource(Command& cmd, Context& ctx);
void SetupDeleteDataSource(Command& cmd, Context& ctx);

// Tensorboards: `oxt create|get|delete|start|stop tensorboard`; start and
// stop wait for the status they lead to.
void SetupCreateTensorboard(Command& cmd, Context& ctx);
void SetupGetTensorboard(Command& cmd, Context& ctx);
void SetupDeleteTensorboard(Command& cmd, Context& ctx);
void SetupStartTensorboard(Command& cmd, Context& ctx);
void SetupStopTensorboard(Command& cmd, Context& ctx);

// `oxt submit <kind>`: the job from flags or a job file, sent and, with
// --interactive, followed to its end.
void SetupSubmitTfJob(Command& cmd, Context& ctx);
void SetupSubmitPytorchJob(Command& cmd, Context& ctx);
void SetupSubmitXGBoostJob(Command& cmd, Context& ctx);
void SetupSubmitElasticBatchJob(Command& cmd, Context& ctx);
void SetupSubmitFlinkBatchJob(Command& cmd, Context& ctx);
void SetupSubmitMPIJob(Command& cmd, Context& ctx);
void SetupSubmitRayJob(Command& cmd, Context& ctx);
void SetupSubmitRayTaskJob(Command& cmd, Context& ctx);
void SetupSubmitDravixJob(Command& cmd, Context& ctx);

// `oxt open-terminal --pod_id P [--shell S]`: a shell in a pod of a job.
void SetupOpenTerminal(Command& cmd, Context& ctx);

}  // namespace oxt::cli
