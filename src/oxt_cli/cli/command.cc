/*
 * Implements the command tree's navigation: names from the use line, paths by recursion to the
 * root, child lookup by name or alias, the one-time setup steps, flag lookup through ancestors,
 * and dispatch that applies the argument rule before the run step.
 */
#include "oxt_cli/cli/command.h"

#include <algorithm>

#include "oxt_cli/cli/help.h"

namespace oxt::cli {

// For "job [JOB_ID]" this gives "job"; with no space, find returns npos and the whole use is
// returned.
std::string Command::Name() const { return use.substr(0, use.find(' ')); }

std::string Command::Path() const {
  return parent == nullptr ? Name() : parent->Path() + " " + Name();
}

Command& Command::Add(std::unique_ptr<Command> child) {
  // The parent is set before the move, so the returned child already knows its place in the tree.
  child->parent = this;
  children.push_back(std::move(child));
  return *children.back();
}

// Children are checked in insertion order; the first name or alias match wins.
Command* Command::Find(std::string_view name) const {
  for (const auto& c : children) {
    if (c->Name() == name ||
        std::find(c->aliases.begin(), c->aliases.end(), name) != c->aliases.end()) {
      return c.get();
    }
  }
  return nullptr;
}

const Command& Command::Ready() const {
  // Ancestors first, so the persistent flags their setup steps define exist before this command's
  // step runs.
  if (parent != nullptr) parent->Ready();
  if (setup) {
    // Commands live in the tree, never as const objects; only the pending
    // step is taken out before it runs.
    auto& self = const_cast<Command&>(*this);
    // The step is taken out and cleared before it runs, so a Ready call reached from inside the
    // step does not run it again.
    auto step = std::move(self.setup);
    self.setup = nullptr;
    step(self);
  }
  return *this;
}

const util::Flag* Command::LookupFlag(std::string_view name) const {
  Ready();
  const std::string key(name);
  if (const util::Flag* f = flags.Lookup(key)) return f;
  // Starts at this command itself, so its own persistent flags come before the nearest ancestor's.
  for (const Command* c = this; c != nullptr; c = c->parent) {
    if (const util::Flag* f = c->persistent_flags.Lookup(key)) return f;
  }
  return nullptr;
}

RunResult Command::Dispatch(const std::vector<std::string>& args) const {
  Ready();
  switch (this->args) {
    case ArgRule::kHelp:
      PrintHelp(*this);
      return 0;
    case ArgRule::kIdOrHelp:
      if (args.empty()) {
        PrintHelp(*this);
        return 0;
      }
      break;
    case ArgRule::kJobId:
      if (args.empty()) {
        PrintHelp(*this);
        // kJobId and kJobAndPod show the help and then fail, unlike kIdOrHelp, which returns
        // status 0.
        return Fail("not set job id, please set it");
      }
      break;
    case ArgRule::kJobAndPod:
      if (args.size() < 2) {
        PrintHelp(*this);
        return Fail("Need both job_id and pod_id, please set it");
      }
      break;
    case ArgRule::kIgnored:
    case ArgRule::kShowOrList:
      break;
  }
  if (!run) return Fail(Path() + " is not available yet");
  return run(args);
}

}  // namespace oxt::cli
