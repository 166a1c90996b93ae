#pragma once

#include "oxt_cli/cli/command.h"
#include "oxt_cli/cli/context.h"

namespace oxt::cli {

// Fills in a command built from the tree table: its flags, bound to an
// options record the command owns, and its run step.
using Setup = void (*)(Command& cmd, Context& ctx);

// `oxt config`.
void SetupConfig(Command& cmd, Context& ctx);

// `oxt help [command]`, `oxt completion <shell>` and the hidden query the
// completion script calls.
void SetupHelp(Command& cmd, Context& ctx);
void SetupCompletion(Command& cmd, Context& ctx);
void SetupCompleteQuery(Command& cmd, Context& ctx);

// `oxt get job [JOB_ID]`: one page of jobs as a table, or one job's record.
void SetupGetJob(Command& cmd, Context& ctx);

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

}  // namespace oxt::cli
