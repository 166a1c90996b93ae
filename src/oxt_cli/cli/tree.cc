/*
 * Builds the oxt command tree from a static table of rows. Each row names its parent's use line,
 * its own use line, aliases, help texts, an argument rule, an edition gate and an optional setup
 * step. NewRootCommand walks the table once: each enabled top-level row is attached to the root,
 * then the rows right after it are scanned for its children, and each child is attached if its
 * gate allows it. Setup steps from the table are stored and run only when a command is needed,
 * while the help and completion built-ins are set up at once. The Context and the edition are held
 * by reference, so both must outlive the tree.
 */
#include "oxt_cli/cli/tree.h"

#include <iostream>
#include <string_view>
#include <vector>

#include "oxt_cli/cli/commands.h"
#include "oxt_cli/cli/help.h"
#include "util/console/console.h"

namespace oxt::cli {
namespace {

// How the edition decides whether a command is attached.
enum class Gate {
  // Attached in every edition; the edition is never asked.
  kAlways,
  kChild,  // IsCommandEnabled(parent use line, own use line)
  kSelf,   // IsCommandEnabled(own use line, "")
};

// One command in the table. All of its strings view string literals, so they stay valid for the
// life of the program.
struct Row {
  std::string_view parent;  // use line of the parent; "" for top level
  // The whole use line, arguments included, e.g. "code_source [ID]". kChild and kSelf gates pass
  // it to the edition as written, and child rows match their parent field against it.
  std::string_view use;
  std::vector<std::string_view> aliases;
  std::string_view short_help;
  std::string_view long_help;
  Gate gate;
  // Set on the command by Make, so it is in place before any setup step runs.
  ArgRule args;
  Setup setup;  // nullptr: the command reports that it is not available yet
};

using enum Gate;
using enum ArgRule;

// The command tree in registration order; children follow their parent.
const std::vector<Row>& Rows() {
  // Built once, on the first call, and kept for the life of the process. Order matters:
  // NewRootCommand looks for a top-level row's children only in the rows directly after it, up to
  // the next top-level row.
  static const std::vector<Row> rows = {
      {"", "config", {}, "Update the local config file",
       "Update the local config file with your access_id/key and endpoint/info.",
       kAlways, kIgnored, SetupConfig},

      {"", "create", {"add"}, "Create a code, data source or tensorboard", "",
       kAlways, kHelp, nullptr},
      {"create", "code_source", {"cs"}, "Create a code source", "", kChild,
       kIgnored, SetupCreateCodeSource},
      {"create", "data_source", {"ds"}, "Create a data source ", "", kChild,
       kIgnored, SetupCreateDataSource},
      {"create", "tensorboard", {"tb"}, "Create a tensorboard", "", kChild,
       kIgnored, SetupCreateTensorboard},
      {"create", "quota", {}, "Create a quota", "", kChild, kIgnored,
       SetupCreateQuota},
      {"create", "image", {}, "Create docker images in registry", "", kChild,
       kIgnored, SetupCreateImage},
      {"create", "job", {}, "Create a job", "", kChild, kIgnored, SetupCreateJob},
      {"create", "debugger_config", {}, "Create a debugger config", "", kChild,
       kIgnored, SetupCreateDebuggerConfig},
      {"create", "pipeline-run", {}, "Submit a Pipeline run.", "", kChild,
       kIgnored, SetupCreatePipelineRun},
      {"create", "workspace", {}, "Create Workspace", "", kChild, kIgnored,
       SetupCreateWorkspace},
      {"create", "image-sync-job", {},
       "create an image-sync-job to sync an image in registry", "", kSelf,
       kIgnored, SetupCreateImageSyncJob},
      {"create", "image-warmup-job", {},
       "create an image-warmup-job to warm up image", "", kSelf, kIgnored,
       SetupCreateImageWarmUpJob},

      {"", "delete", {},
       "Delete a code source, data source or tensorboard by the id provided",
       "", kAlways, kHelp, nullptr},
      {"delete", "code_source [ID]", {"cs"},
       "Delete a code source by the code source id provided", "", kChild,
       kIdOrHelp, SetupDeleteCodeSource},
      {"delete", "data_source [ID]", {"ds"},
       "Delete a data source by the data source id provided", "", kChild,
       kIdOrHelp, SetupDeleteDataSource},
      {"delete", "tensorboard [ID]", {"tb"},
       "Delete a tensorboard by the tensorboard id provided", "", kChild,
       kIdOrHelp, SetupDeleteTensorboard},
      {"delete", "quota", {}, "Delete a quota", "", kChild, kIgnored,
       SetupDeleteQuota},
      {"delete", "image", {}, "Delete docker image in registry", "", kChild,
       kIgnored, SetupDeleteImage},
      {"delete", "workspace", {}, "Delete workspace", "", kChild, kIgnored,
       SetupDeleteWorkspace},
      {"delete", "job", {}, "Delete a job", "", kChild, kIgnored,
       SetupDeleteJob},
      {"delete", "jobs", {}, "Delete jobs in given workspace", "", kChild,
       kIgnored, SetupDeleteJobs},
      {"delete", "debugger_config", {}, "Delete debugger config", "", kChild,
       kIgnored, SetupDeleteDebuggerConfig},

      {"", "get", {}, "Display details about oxt cluster", "", kAlways, kHelp,
       nullptr},
      {"get", "images", {}, "Get images from registry", "", kAlways, kIgnored,
       SetupGetImages},
      {"get", "specs", {}, "Get kavo specs", "", kChild, kIgnored,
       SetupGetSpecs},
      {"get", "code_source [ID]", {"cs"},
       "Get code source's info, if no id is passed, all code sources will be "
       "listed",
       "", kChild, kShowOrList, SetupGetCodeSource},
      {"get", "data_source [ID]", {"ds"},
       "Get data source's info, if no id is passed, all data sources will be "
       "listed",
       "", kChild, kShowOrList, SetupGetDataSource},
      {"get", "job [JOB_ID]", {},
       "Get job's detailed info, if job_id is not passed, will get all jobs "
       "infos.",
       "", kAlways, kShowOrList, SetupGetJob},
      {"get", "pod [JOB_ID] [POD_ID]", {}, "Get a pod's events", "", kAlways,
       kJobAndPod, SetupGetPod},
      {"get", "workspace [workspace_id]", {},
       "Get workspace's detailed info, if workspace_id is not passed, will get "
       "all workspaces infos.",
       "", kChild, kShowOrList, SetupGetWorkspace},
      {"get", "tensorboard [ID]", {"tb"},
       "Get tensorboard's info, if no id is passed, all tensorboards will be "
       "listed",
       "", kChild, kShowOrList, SetupGetTensorboard},
      {"get", "quota", {}, "Get the details of quota", "", kChild, kIgnored,
       SetupGetQuota},
      {"get", "cluster-info", {}, "Get cluster infos", "", kChild, kIgnored,
       SetupGetClusterInfo},
      {"get", "debugger_config_templates", {}, "Get debugger config templates",
       "", kChild, kIgnored, SetupGetDebuggerConfigTemplates},
      {"get", "debugger_configs", {}, "Get debugger configs", "", kChild,
       kIgnored, SetupGetDebuggerConfigs},
      {"get", "debugger_config", {}, "Get debugger config", "", kChild,
       kIgnored, SetupGetDebuggerConfig},
      {"get", "job_debugger_config", {}, "Get job debugger config", "", kChild,
       kIgnored, SetupGetJobDebuggerConfig},
      {"get", "debugger_result", {}, "Get job debugger result", "", kChild,
       kIgnored, SetupGetDebuggerResult},

      {"", "logs JOB_ID POD_ID", {}, "Get a pod's logs", "", kAlways,
       kIgnored, SetupLogs},

      {"", "stop", {}, "Stop a job or tensorboard by the id provided.", "",
       kAlways, kHelp, nullptr},
      {"stop", "job", {"kill"}, "Stop a running job by the job id provided", "",
       kAlways, kJobId, SetupStopJob},
      {"stop", "tensorboard [ID]", {"tb"}, "Stop a tensorboard", "", kChild,
       kIdOrHelp, SetupStopTensorboard},
      {"stop", "debugger_stop", {}, "Stop debugger job", "", kChild, kIgnored,
       SetupStopDebuggerJobs},

      {"", "start", {}, "Start a tensorboard by the id provided.", "", kSelf,
       kHelp, nullptr},
      {"start", "tensorboard [ID]", {"tb"}, "Start a tensorboard", "", kAlways,
       kIdOrHelp, SetupStartTensorboard},

      {"", "submit", {}, "Submit a training job.", "", kSelf, kHelp, nullptr},
      {"submit", "tfjob", {"tf"}, "Submit a TFJob as training job.", "",
       kAlways, kIgnored, SetupSubmitTfJob},
      {"submit", "pytorchjob", {"pytorch"},
       "Submit a PyTorchJob as training job.", "", kAlways, kIgnored,
       SetupSubmitPytorchJob},
      {"submit", "xgboostjob", {"xgboost"},
       "Submit a XGBoostJob as training job.", "", kAlways, kIgnored,
       SetupSubmitXGBoostJob},
      {"submit", "elasticbatchjob", {"elasticbatch"},
       "Submit an ElasticBatchJob as an inference job.", "", kAlways, kIgnored,
       SetupSubmitElasticBatchJob},
      {"submit", "flinkbatchjob", {"flinkbatch"},
       "Submit a FlinkBatchJob as training job.", "", kAlways, kIgnored,
       SetupSubmitFlinkBatchJob},
      {"submit", "mpijob", {"mpi"}, "Submit a MPIJob as training job.", "",
       kAlways, kIgnored, SetupSubmitMPIJob},
      {"submit", "rayjob", {"ray"}, "Submit a RayJob as training job.", "",
       kAlways, kIgnored, SetupSubmitRayJob},
      {"submit", "raytaskjob", {}, "Submit a RayTaskJob as training job.", "",
       kAlways, kIgnored, SetupSubmitRayTaskJob},
      {"submit", "dravixjob", {"dravix", "dx"},
       "Submit a DravixJob as training job.", "", kAlways, kIgnored,
       SetupSubmitDravixJob},

      {"", "wait JOB_ID", {}, "Wait for a job to end",
       "Wait for a submitted job to end, querying its status every --interval.\n"
       "Exit code: 0 when the job succeeded, 1 when it failed, the value of\n"
       "--exit_code_on_stopped when it was stopped, 124 when --timeout ran out\n"
       "first (the job is left as it is).",
       kAlways, kJobId, SetupWaitJob},

      {"", "open-terminal", {}, "Open the terminal of the container in pod", "",
       kSelf, kIgnored, SetupOpenTerminal},
      {"", "list-quotas", {}, "List quotas", "", kSelf, kIgnored,
       SetupListQuotas},
      {"", "update-quota", {}, "update quota definition", "", kSelf, kIgnored,
       SetupUpdateQuota},
      {"", "sync-image", {}, "synchronize docker image to registry", "", kSelf,
       kIgnored, SetupSyncImage},
  };
  return rows;
}

// Fills only the fields that listings read: use, aliases, help texts and the argument rule. The
// gate and the setup step are handled by Enabled and Attach, so a parent's listing can read this
// command before its setup has run.
std::unique_ptr<Command> Make(const Row& row) {
  auto cmd = std::make_unique<Command>();
  cmd->use = row.use;
  cmd->aliases.assign(row.aliases.begin(), row.aliases.end());
  cmd->short_help = row.short_help;
  cmd->long_help = row.long_help;
  cmd->args = row.args;
  return cmd;
}

// Asks the edition according to the row's gate. For example, the kChild row get / "workspace
// [workspace_id]" asks IsCommandEnabled("get", "workspace [workspace_id]"). The kSelf row create /
// image-sync-job asks IsCommandEnabled("image-sync-job", "") and leaves its parent out.
bool Enabled(const Row& row, const manager::CommandManager& mgr) {
  switch (row.gate) {
    case kAlways:
      return true;
    case kChild:
      return mgr.IsCommandEnabled(std::string(row.parent), std::string(row.use));
    case kSelf:
      return mgr.IsCommandEnabled(std::string(row.use), "");
  }
  // Reached only for a gate value outside the three cases, which is then treated as enabled.
  return true;
}

// Attaches `cmd` with its setup step left for when the command is needed.
Command& Attach(Command& parent, std::unique_ptr<Command> cmd, Setup setup,
                Context& ctx) {
  // Add takes the moved command and returns the attached one, so the setup step is stored on the
  // command that lives in the tree.
  Command& added = parent.Add(std::move(cmd));
  // A null setup leaves the command with no setup step, as for the create, delete, get, stop,
  // start and submit group rows.
  if (setup != nullptr) {
    // The lambda keeps the setup function and a reference to ctx, and it runs later, so ctx must
    // still be alive then.
    added.setup = [setup, &ctx](Command& c) { setup(c, ctx); };
  }
  return added;
}

}  // namespace

std::unique_ptr<Command> NewRootCommand(Context& ctx,
                                        const manager::CommandManager& mgr) {
  // Stored as a pointer because run steps call wrappers with *ctx.mgr, so mgr must stay alive for
  // as long as they can run.
  ctx.mgr = &mgr;
  auto root = std::make_unique<Command>();
  root->use = "oxt";
  root->short_help = "oxt is a command line tool controlling the oxt jobs";
  root->long_help = ".";
  // Global flags go on the root's persistent flag set, and ctx.global_flags is left pointing at
  // that set.
  ctx.config.AddFlags(root->persistent_flags);
  ctx.global_flags = &root->persistent_flags;
  // The reader is only configured here: dotted keys, a config file named config, and permissions
  // 0600, which is owner read and write only. The file itself is read when ResolveGlobalOptions
  // runs, so commands that never resolve, such as help, version and completion, read no file.
  ctx.reader.SetKeyDelimiter(".");
  ctx.reader.SetConfigName("config");
  ctx.reader.SetConfigPermissions(0600);
  // Binds the persistent flags to the reader's keys before any command line is parsed.
  util::BindConfig(ctx.reader, root->persistent_flags);
  // A bare oxt prints the version when ShowVersion is set and the usage text to stderr otherwise;
  // both paths return 0. The raw pointer stays valid because the root owns this lambda.
  root->run = [&ctx, r = root.get()](const std::vector<std::string>&) {
    if (ctx.config.ShowVersion) {
      util::Out() << "Version: " << ctx.version << "\n";
    } else {
      std::cerr << UsageText(*r);
    }
    return 0;
  };

  const auto& rows = Rows();
  // Walks by index so that the inner loop can start at the row after the current top-level row.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& top = rows[i];
    // Child rows are attached by the inner loop, never here.
    if (!top.parent.empty()) continue;
    // A disabled top-level row drops all of its children too, because the inner loop is never
    // reached for it.
    if (!Enabled(top, mgr)) continue;
    Command& parent = Attach(*root, Make(top), top.setup, ctx);
    // Stops at the next top-level row, so a child listed after a different top-level row would
    // never be attached. For create, the scan covers code_source through image-warmup-job and ends
    // at delete.
    for (std::size_t j = i + 1; j < rows.size() && !rows[j].parent.empty(); ++j) {
      const Row& child = rows[j];
      // Compares against the parent's whole use line. A top-level use with arguments, such as
      // "logs JOB_ID POD_ID", could only get children whose parent field repeats those arguments.
      if (child.parent != top.use || !Enabled(child, mgr)) continue;
      Attach(parent, Make(child), child.setup, ctx);
    }
  }

  // Built-ins are added after the table rows, so they come last among the root's children, and no
  // gate is consulted for them.
  auto builtin = [&](std::string_view use, std::string_view short_help,
                     Setup setup) {
    auto cmd = std::make_unique<Command>();
    cmd->use = use;
    cmd->short_help = short_help;
    // Their setup marks them hidden or raw or adds sub-commands, which the
    // listings and the dispatcher read first; none has flags, so nothing is
    // saved by waiting.
    setup(root->Add(std::move(cmd)), ctx);
  };
  builtin("completion [bash]",
          "Generate the autocompletion script for the specified shell",
          SetupCompletion);
  builtin("help [command]", "Help about any command", SetupHelp);
  builtin("__complete", "Complete a partial command line", SetupCompleteQuery);
  return root;
}

// Uses the process-wide edition from manager::CmdMgr(); what it enables decides which gated
// commands appear.
std::unique_ptr<Command> NewRootCommand(Context& ctx) {
  return NewRootCommand(ctx, manager::CmdMgr());
}

}  // namespace oxt::cli
