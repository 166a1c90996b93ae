// The `oxt submit <kind>` commands: the common submit flags, the kind's role
// flags, for the kinds that have them, the fault-tolerance engine's flag,
// and --dry_run; the run step builds the job, resolves the global options,
// sends the job (or, in a dry run, only prints it) and, when asked to,
// follows it.

#include "oxt_cli/cli/commands.h"
#include "openapi_wrapper/job_create.h"
#include "util/job/job_kinds.h"
#include "util/job/tf_job.h"

namespace oxt::cli {
namespace {

// --dry_run: print the request instead of sending it.
struct DryRun {
  bool Enabled = false;
  void AddFlags(util::FlagSet& flags) {
    flags.Bool(&Enabled, "dry_run", "", false,
               "print the request that would be sent (credentials masked) and send nothing");
  }
};

// Returns the status a followed job selected (0 when not followed).
RunResult Submit(Context& ctx, const Result<util::CreateJobConfiguration>& config,
                 const DryRun& dry_run) {
  if (!config) return Fail(config.error());
  if (auto r = ResolveGlobalOptions(ctx); !r) return Fail(std::move(r.error()));
  if (dry_run.Enabled) return wrapper::ShowCreateJobRequest(*config);
  return wrapper::CreateJob(*ctx.mgr, ctx.config, *config);
}

// One submit command over a kind with the fault-tolerance engine's options.
template <class Opts, auto Generate>
void SetupWithSentrel(Command& cmd, Context& ctx) {
  auto& submit = cmd.Own<util::SubmitConfiguration>();
  auto& opts = cmd.Own<Opts>();
  auto& sentrel = cmd.Own<util::SentrelConfiguration>();
  submit.AddFlags(cmd.flags);
  opts.AddFlags(cmd.flags);
  sentrel.AddFlags(cmd.flags);
  auto& dry_run = cmd.Own<DryRun>();
  dry_run.AddFlags(cmd.flags);
  cmd.run = [&ctx, &submit, &opts, &sentrel, &dry_run](const std::vector<std::string>&) {
    return Submit(ctx, Generate(submit, opts, sentrel), dry_run);
  };
}

// One submit command over a kind without them.
template <class Opts, auto Generate>
void SetupPlain(Command& cmd, Context& ctx) {
  auto& submit = cmd.Own<util::SubmitConfiguration>();
  auto& opts = cmd.Own<Opts>();
  submit.AddFlags(cmd.flags);
  opts.AddFlags(cmd.flags);
  auto& dry_run = cmd.Own<DryRun>();
  dry_run.AddFlags(cmd.flags);
  cmd.run = [&ctx, &submit, &opts, &dry_run](const std::vector<std::string>&) {
    return Submit(ctx, Generate(submit, opts), dry_run);
  };
}

}  // namespace

void SetupSubmitTfJob(Command& cmd, Context& ctx) {
  SetupWithSentrel<util::SubmitTfJobConfiguration, &util::GenerateTfJobConfig>(cmd, ctx);
}
void SetupSubmitPytorchJob(Command& cmd, Context& ctx) {
  SetupWithSentrel<util::SubmitPytorchJobConfiguration,
                   &util::GeneratePytorchJobConfig>(cmd, ctx);
}
void SetupSubmitXGBoostJob(Command& cmd, Context& ctx) {
  SetupPlain<util::SubmitXGBoostJobConfiguration, &util::GenerateXGBoostJobConfig>(
      cmd, ctx);
}
void SetupSubmitElasticBatchJob(Command& cmd, Context& ctx) {
  SetupWithSentrel<util::SubmitElasticBatchJobConfiguration,
                   &util::GenerateElasticBatchJobConfig>(cmd, ctx);
}
void SetupSubmitFlinkBatchJob(Command& cmd, Context& ctx) {
  SetupPlain<util::SubmitFlinkBatchJobConfiguration,
             &util::GenerateFlinkBatchJobConfig>(cmd, ctx);
}
void SetupSubmitMPIJob(Command& cmd, Context& ctx) {
  SetupWithSentrel<util::SubmitMPIJobConfiguration, &util::GenerateMPIJobConfig>(
      cmd, ctx);
}
void SetupSubmitRayJob(Command& cmd, Context& ctx) {
  SetupPlain<util::SubmitRayJobConfiguration, &util::GenerateRayJobConfig>(cmd, ctx);
}
void SetupSubmitRayTaskJob(Command& cmd, Context& ctx) {
  SetupPlain<util::SubmitRayTaskJobConfiguration, &util::GenerateRayTaskJobConfig>(
      cmd, ctx);
}
void SetupSubmitDravixJob(Command& cmd, Context& ctx) {
  SetupPlain<util::SubmitDravixJobConfiguration, &util::GenerateDravixJobConfig>(
      cmd, ctx);
}

}  // namespace oxt::cli
