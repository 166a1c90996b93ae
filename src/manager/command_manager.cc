/*
 * Implements the two editions and the process-wide holder for the chosen one. The public edition
 * hides the sub-commands listed in a map that Init fills. The all-enabled edition allows every
 * command and turns every display switch on. Neither adds headers, and both return default runtime
 * options. SetCmdMgr installs the edition at start-up, and CmdMgr returns it, aborting when none
 * is set.
 */
#include "manager/command_manager.h"

#include <cstdlib>
#include <utility>

namespace oxt::manager {
namespace {

// A function-local static is created on first use, so the holder does not depend on the
// initialization order of statics in other files.
std::unique_ptr<CommandManager>& Current() {
  static std::unique_ptr<CommandManager> mgr;
  return mgr;
}

}  // namespace

HttpHeaders CommandManagerPublic::GenerateHttpHeader(
    const std::string& /*access_key_id*/,
    const std::string& /*access_key_secret*/,
    const std::string& /*product*/) const {
  return std::nullopt;
}

InnerConfig CommandManagerPublic::GetConfig() const { return InnerConfig{}; }

// Until Init runs the map is empty, so IsCommandEnabled reports every command as enabled.
void CommandManagerPublic::Init() {
  disabledCommands = {
      {"create",
       {"quota", "image", "job", "debugger_config", "pipeline-run",
        "workspace"}},
      {"delete",
       {"quota", "image", "workspace", "job", "jobs", "debugger_config"}},
      {"get",
       {"quota", "cluster-info", "debugger_config_templates",
        "debugger_configs", "debugger_config", "job_debugger_config",
        "debugger_result", "workspace [workspace_id]"}},
      {"stop", {"debugger_stop"}},
  };
}

bool CommandManagerPublic::IsCommandEnabled(
    const std::string& command, const std::string& sub_command) const {
  auto it = disabledCommands.find(command);
  // The match is exact on both strings. ("delete", "jobs") is hidden, ("delete", "cluster-info")
  // is allowed, and any command with no entry is fully allowed. "workspace [workspace_id]" matches
  // only that full use line.
  return it == disabledCommands.end() || !it->second.contains(sub_command);
}

apicore::RuntimeOptions CommandManagerPublic::RuntimeOptions() const {
  return apicore::RuntimeOptions{};
}

HttpHeaders CommandManagerAll::GenerateHttpHeader(
    const std::string& /*access_key_id*/,
    const std::string& /*access_key_secret*/,
    const std::string& /*product*/) const {
  return std::nullopt;
}

InnerConfig CommandManagerAll::GetConfig() const {
  return InnerConfig{.EnablePrintAuthorId = true,
                     .EnablePrintJobUrl = true,
                     .EnableListJobPodsSeparately = true};
}

bool CommandManagerAll::IsCommandEnabled(const std::string& /*command*/,
                                         const std::string& /*sub_command*/) const {
  return true;
}

apicore::RuntimeOptions CommandManagerAll::RuntimeOptions() const {
  return apicore::RuntimeOptions{};
}

const CommandManager& CmdMgr() {
  const auto& mgr = Current();
  // Using the edition before start-up chose one is a programming error.
  if (!mgr) std::abort();
  return *mgr;
}

void SetCmdMgr(std::unique_ptr<CommandManager> mgr) {
  // The previous edition is destroyed here, so references obtained from CmdMgr before this call
  // must not be used afterward.
  Current() = std::move(mgr);
}

}  // namespace oxt::manager
