#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "apicore/runtime/runtime_options.h"

namespace oxt::manager {

// Display switches of an edition.
struct InnerConfig {
  bool EnablePrintAuthorId = false;          // image listing adds an author column
  bool EnablePrintJobUrl = false;            // job creation shows the job address
  bool EnableListJobPodsSeparately = false;  // job details page pods separately
};

// Extra HTTP headers handed to a service call, or nullopt for none.
using HttpHeaders = std::optional<std::map<std::string, std::optional<std::string>>>;

// The edition object: decides which commands exist and supplies per-call
// headers, runtime options and display switches.
class CommandManager {
 public:
  virtual ~CommandManager() = default;

  virtual HttpHeaders GenerateHttpHeader(const std::string& access_key_id,
                                         const std::string& access_key_secret,
                                         const std::string& product) const = 0;
  virtual InnerConfig GetConfig() const = 0;
  virtual void Init() = 0;
  // False when the edition hides `sub_command` (a child's full use line, or
  // "" for a command gated on itself) under `command`.
  virtual bool IsCommandEnabled(const std::string& command,
                                const std::string& sub_command) const = 0;
  virtual apicore::RuntimeOptions RuntimeOptions() const = 0;
};

// The public edition.
class CommandManagerPublic : public CommandManager {
 public:
  HttpHeaders GenerateHttpHeader(const std::string& access_key_id,
                                 const std::string& access_key_secret,
                                 const std::string& product) const override;
  InnerConfig GetConfig() const override;
  void Init() override;
  bool IsCommandEnabled(const std::string& command,
                        const std::string& sub_command) const override;
  apicore::RuntimeOptions RuntimeOptions() const override;

 protected:
  // Parent command name -> hidden sub-command use lines.
  std::map<std::string, std::set<std::string>> disabledCommands;
};

// The all-enabled edition: every command is registered and every display
// switch is on. Built into the oxt-all executable, which is how the commands
// and switches that the public edition hides are run and tested end to end.
class CommandManagerAll : public CommandManager {
 public:
  HttpHeaders GenerateHttpHeader(const std::string& access_key_id,
                                 const std::string& access_key_secret,
                                 const std::string& product) const override;
  InnerConfig GetConfig() const override;
  void Init() override {}
  bool IsCommandEnabled(const std::string& command,
                        const std::string& sub_command) const override;
  apicore::RuntimeOptions RuntimeOptions() const override;
};

// The process-wide edition, set once at start-up before any command is
// built. CmdMgr() must not be called before SetCmdMgr().
const CommandManager& CmdMgr();
void SetCmdMgr(std::unique_ptr<CommandManager> mgr);

}  // namespace oxt::manager
