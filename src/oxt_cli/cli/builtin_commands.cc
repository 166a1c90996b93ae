/*
 * Sets up the built-in commands: help, completion with one sub-command per shell, and the hidden
 * completion query the shell scripts call. Each run step reaches the root through parent pointers,
 * so help topics and completion candidates are resolved from the top of the tree wherever these
 * commands sit.
 */
#include <memory>
#include <ostream>
#include <string>

#include "oxt_cli/cli/commands.h"
#include "oxt_cli/cli/completion.h"
#include "oxt_cli/cli/help.h"
#include "util/console/console.h"

namespace oxt::cli {
namespace {

// Follows parent pointers up to the command that has none.
const Command& Root(const Command& cmd) {
  const Command* c = &cmd;
  while (c->parent != nullptr) c = c->parent;
  return *c;
}

}  // namespace

void SetupHelp(Command& cmd, Context& /*ctx*/) {
  cmd.long_help =
      "Help provides help for any command in the application.\n"
      "Simply type oxt help [path to command] for full details.";
  // The lambda keeps the command's address, valid while the tree owns the node; words are resolved
  // from the root, so oxt help get job shows the help of get job.
  cmd.run = [self = &cmd](const std::vector<std::string>& args) {
    const Command* target = &Root(*self);
    for (const auto& word : args) {
      const Command* next = target->Find(word);
      // Hidden commands count as unknown topics; the usage shown is that of the last word matched,
      // and the status stays 0.
      if (next == nullptr || next->hidden) {
        util::Out() << "Unknown help topic \"" << word << "\"\n"
                    << UsageText(*target) << std::flush;
        return 0;
      }
      target = next;
    }
    PrintHelp(*target);
    return 0;
  };
}

void SetupCompletion(Command& cmd, Context& /*ctx*/) {
  cmd.long_help =
      "Generate the autocompletion script for oxt for the specified shell.\n"
      "To load completions in the current bash session:\n\n"
      "  source <(oxt completion bash)";
  cmd.args = ArgRule::kIdOrHelp;
  // Each shell is a sub-command; a word reaching this step names none.
  cmd.run = [](const std::vector<std::string>& args) -> RunResult {
    // args is not empty here: under kIdOrHelp, Dispatch prints the help for an empty list without
    // calling the run step.
    return Fail("unsupported shell \"" + args.front() +
                "\", supported: bash, zsh, fish");
  };
  struct Shell {
    const char* name;
    const char* load;
    std::string (*script)(const std::string& program);
  };
  const Shell shells[] = {
      {"bash", "in the current bash session:\n\n  source <(oxt completion bash)",
       BashCompletionScript},
      {"zsh",
       "in the current zsh session (after compinit):\n\n  source <(oxt completion zsh)",
       ZshCompletionScript},
      {"fish", "in the current fish session:\n\n  oxt completion fish | source",
       FishCompletionScript},
  };
  for (const Shell& shell : shells) {
    auto sub = std::make_unique<Command>();
    sub->use = shell.name;
    sub->short_help = std::string("Generate the autocompletion script for ") + shell.name;
    sub->long_help = std::string("Generate the autocompletion script for oxt for ") +
                     shell.name + ".\nTo load completions " + shell.load;
    // Only the script function is captured; the program name passed to it is always oxt.
    sub->run = [script = shell.script](const std::vector<std::string>&) -> RunResult {
      util::Out() << script("oxt") << std::flush;
      return 0;
    };
    cmd.Add(std::move(sub));
  }
}

void SetupCompleteQuery(Command& cmd, Context& /*ctx*/) {
  cmd.hidden = true;
  // Words that look like flags reach the run step as typed, so the partial flag being completed is
  // not parsed as an option.
  cmd.raw_args = true;
  cmd.run = [self = &cmd](const std::vector<std::string>& words) {
    std::string out;
    // One candidate per line, which is what each shell script splits the output on.
    for (const auto& c : CompletionCandidates(Root(*self), words)) out += c + "\n";
    util::Out() << out << std::flush;
    return 0;
  };
}

}  // namespace oxt::cli
