#include "oxt_cli/cli/completion.h"

#include <algorithm>
#include <string_view>

namespace oxt::cli {
namespace {

const util::Flag* FlagByShorthand(const Command& cmd, char c) {
  const std::string s(1, c);
  auto in = [&](const util::FlagSet& set) -> const util::Flag* {
    for (const auto& f : set.flags()) {
      if (f.shorthand == s) return &f;
    }
    return nullptr;
  };
  if (const util::Flag* f = in(cmd.flags)) return f;
  for (const Command* a = &cmd; a != nullptr; a = a->parent) {
    if (const util::Flag* f = in(a->persistent_flags)) return f;
  }
  return nullptr;
}

// Whether `word`, a flag, leaves its value to the next word.
bool ExpectsValue(const Command& cmd, const std::string& word) {
  if (word.starts_with("--")) {
    if (word.find('=') != std::string::npos) return false;
    const util::Flag* f = cmd.LookupFlag(word.substr(2));
    return f != nullptr && !f->IsBool();
  }
  // Grouped shorthands: only a value-taking last letter waits for a value.
  for (std::size_t i = 1; i < word.size(); ++i) {
    const util::Flag* f = FlagByShorthand(cmd, word[i]);
    if (f == nullptr) return false;
    if (!f->IsBool()) return i + 1 == word.size();
  }
  return false;
}

}  // namespace

std::vector<std::string> CompletionCandidates(const Command& root,
                                              const std::vector<std::string>& words) {
  const Command* cmd = &root.Ready();
  bool value_next = false;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string& w = words[i];
    if (value_next) {
      value_next = false;
    } else if (w.size() > 1 && w[0] == '-') {
      value_next = ExpectsValue(*cmd, w);
    } else if (const Command* sub = cmd->Find(w)) {
      cmd = &sub->Ready();
    }
  }
  if (value_next) return {};

  const std::string current = words.empty() ? "" : words.back();
  std::vector<std::string> out;
  if (current.starts_with("-")) {
    auto add = [&](const util::FlagSet& set) {
      for (const auto& f : set.flags()) {
        const std::string name = "--" + f.name;
        if (!f.hidden && name.starts_with(current)) out.push_back(name);
      }
    };
    add(cmd->flags);
    for (const Command* a = cmd; a != nullptr; a = a->parent) {
      add(a->persistent_flags);
    }
    if (cmd->LookupFlag("help") == nullptr && std::string_view("--help").starts_with(current)) {
      out.push_back("--help");
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  for (const auto& c : cmd->children) {
    if (!c->hidden && c->Name().starts_with(current)) out.push_back(c->Name());
  }
  return out;
}

std::string BashCompletionScript(const std::string& program) {
  return R"(# bash completion for )" + program + R"(
# Load it with:  source <()" + program + R"( completion bash)
_)" + program + R"(_complete() {
    local words=("${COMP_WORDS[@]:1:COMP_CWORD}")
    mapfile -t COMPREPLY < <("${COMP_WORDS[0]}" __complete "${words[@]}" 2>/dev/null)
}
complete -o default -F _)" + program + R"(_complete )" + program + "\n";
}

}  // namespace oxt::cli
