#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "util/config/flags.h"

namespace oxt::cli {

// What a run step returns: the process status on success (0, or the status
// a followed job selected), or the error that ends the command. Run steps
// never end the process themselves; `main` turns the error into the last
// line and the status: a fatal error (ErrorKind::kFatal) as its line on the
// error stream with status 1, any other as the failure line with
// util::SDKErrorMsg of it and status 255.
using RunResult = Result<int>;

// How a command treats its positional arguments before its run step.
enum class ArgRule {
  kIgnored,     // passed to the run step, which ignores or reads them
  kShowOrList,  // optional ID: one object with it, a listing without
  kIdOrHelp,    // without an ID: show the help, status 0
  kJobId,       // without a job ID: show the help, then fail
  kJobAndPod,   // without a job ID and a pod ID: show the help, then fail
  kHelp,        // a parent command: always shows its help
};

// One node of the command tree. The tree is plain data; the parser adapter
// turns it into the parser library's objects.
struct Command {
  std::string use;  // name, optionally followed by argument placeholders
  std::vector<std::string> aliases;
  std::string short_help;
  std::string long_help;
  util::FlagSet flags;             // this command only
  util::FlagSet persistent_flags;  // this command and all its descendants
  ArgRule args = ArgRule::kIgnored;
  bool hidden = false;    // left out of help listings and completion
  bool raw_args = false;  // arguments reach the run step unparsed
  // The run step.
  std::function<RunResult(const std::vector<std::string>& args)> run;
  // Fills in the flags and the run step when the command is first needed
  // (Ready()), so that a run pays only for the commands its words name.
  // Everything a listing shows (use, aliases, help texts, hidden) is set
  // before, never by this step.
  std::function<void(Command&)> setup;

  Command* parent = nullptr;
  std::vector<std::unique_ptr<Command>> children;

  // The first word of the use line.
  std::string Name() const;
  // The names from the root down to this command, e.g. "oxt get job".
  std::string Path() const;
  Command& Add(std::unique_ptr<Command> child);
  // The child with this name or alias, or nullptr.
  Command* Find(std::string_view name) const;
  // Looks a flag up as this command sees it: its own flags, then the
  // persistent flags of itself and its ancestors.
  const util::Flag* LookupFlag(std::string_view name) const;
  // Runs the pending setup step of the ancestors and of this command, each
  // once. Whatever reads flags or the run step calls it first. It counts as
  // const: it completes the command as the tree describes it, no more.
  const Command& Ready() const;

  // A record owned by this command that lives as long as the tree (options
  // records whose fields the flags are bound to).
  template <class T>
  T& Own() {
    auto p = std::make_shared<T>();
    owned_.push_back(p);
    return *p;
  }

  // Applies the argument rule, then runs the run step. Without a run step
  // the command fails with "<path> is not available yet".
  RunResult Dispatch(const std::vector<std::string>& args) const;

 private:
  std::vector<std::shared_ptr<void>> owned_;
};

}  // namespace oxt::cli
