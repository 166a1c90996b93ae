/*
 * Answers the shell's completion query by replaying the typed words over the command tree: each
 * word before the last enters a sub-command, is a flag, or is the value a flag waits for. The
 * last, partial word then gets flag values, flag names or sub-command names. Every command entered
 * is made Ready first, so flags added by setup steps are visible. The three shell scripts send the
 * words to the program's __complete query and read back one candidate per line.
 */
#include "oxt_cli/cli/completion.h"

#include <algorithm>
#include <string_view>

namespace oxt::cli {
namespace {

// Own flags first, then persistent flags from this command up to the root; the first flag with
// that one-letter shorthand wins.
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

// The flag whose value the word after `word` is: a long flag without "="
// or a group of shorthands ending in one that takes a value. nullptr when
// the next word is not a value.
const util::Flag* ValueFlag(const Command& cmd, const std::string& word) {
  // --token=v already carries its value and a boolean long flag takes none, so in both cases the
  // next word is not a value.
  if (word.starts_with("--")) {
    if (word.find('=') != std::string::npos) return nullptr;
    const util::Flag* f = cmd.LookupFlag(word.substr(2));
    return f != nullptr && !f->IsBool() ? f : nullptr;
  }
  // Grouped shorthands: only a value-taking last letter waits for a value.
  for (std::size_t i = 1; i < word.size(); ++i) {
    const util::Flag* f = FlagByShorthand(cmd, word[i]);
    // An unknown letter gives nullptr, so the next word is read as an ordinary word.
    if (f == nullptr) return nullptr;
    // For -Vt, V is boolean and t takes a value as the last letter, so the next word is t's value;
    // for -tV the rest of the word is t's value, so nothing waits.
    if (!f->IsBool()) return i + 1 == word.size() ? f : nullptr;
  }
  return nullptr;
}

// The flags `cmd` takes, as the parser does: its own, the persistent ones
// of itself and its ancestors, and the help flag unless it has its own.
std::vector<std::string> FlagNames(const Command& cmd, const std::string& current) {
  // After --, shorthand forms are not offered.
  const bool long_only = current.starts_with("--");
  std::vector<std::string> out;
  auto offer = [&](const std::string& name) {
    if (name.starts_with(current)) out.push_back(name);
  };
  auto add = [&](const util::FlagSet& set) {
    for (const auto& f : set.flags()) {
      if (f.hidden) continue;
      offer("--" + f.name);
      if (!long_only && !f.shorthand.empty()) offer("-" + f.shorthand);
    }
  };
  add(cmd.flags);
  for (const Command* a = &cmd; a != nullptr; a = a->parent) {
    add(a->persistent_flags);
  }
  // --help is offered only when no flag named help exists; -h also needs the command's own flags
  // not to use h, as when --token takes -h.
  if (cmd.LookupFlag("help") == nullptr) {
    offer("--help");
    const bool h_taken =
        std::any_of(cmd.flags.flags().begin(), cmd.flags.flags().end(),
                    [](const util::Flag& f) { return f.shorthand == "h"; });
    if (!long_only && !h_taken) offer("-h");
  }
  // Sorting puts long names before short ones, since - sorts before letters; unique drops a name
  // offered twice.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> Choices(const util::Flag& flag, const std::string& prefix,
                                 const std::string& current) {
  std::vector<std::string> out;
  for (const auto& v : flag.choices) {
    // prefix goes back in front of each value so a --flag=value word is replaced whole: --order=a
    // gives --order=asc.
    if (v.starts_with(current)) out.push_back(prefix + v);
  }
  return out;
}

}  // namespace

std::vector<std::string> CompletionCandidates(const Command& root,
                                              const std::vector<std::string>& words) {
  const Command* cmd = &root.Ready();
  const util::Flag* value_of = nullptr;  // the flag the next word is a value of
  // The last word is the one being completed, so only the words before it are replayed.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string& w = words[i];
    if (value_of != nullptr) {
      // bash splits "--flag=value" into "--flag", "=", "value".
      if (w != "=") value_of = nullptr;
    } else if (w.size() > 1 && w[0] == '-') {
      value_of = ValueFlag(*cmd, w);
    } else if (const Command* sub = cmd->Find(w)) {
      cmd = &sub->Ready();
    }
  }

  const std::string current = words.empty() ? "" : words.back();
  // A flag waiting for its value offers only its listed choices, none if it lists none.
  if (value_of != nullptr) return Choices(*value_of, "", current);
  if (current.starts_with("--")) {
    if (const auto eq = current.find('='); eq != std::string::npos) {
      const util::Flag* f = cmd->LookupFlag(current.substr(2, eq - 2));
      // An unknown flag name before = gives no candidates.
      if (f == nullptr) return {};
      return Choices(*f, current.substr(0, eq + 1), current.substr(eq + 1));
    }
  }
  // A lone - also lists the flags.
  if (current.starts_with("-")) return FlagNames(*cmd, current);
  std::vector<std::string> out;
  // Only names, not aliases, are offered, and hidden commands are left out.
  for (const auto& c : cmd->children) {
    if (!c->hidden && c->Name().starts_with(current)) out.push_back(c->Name());
  }
  return out;
}

std::string BashCompletionScript(const std::string& program) {
  // Sends COMP_WORDS from index 1 up to the word under the cursor, discards errors, and with -o
  // default falls back to the shell's default completion when nothing comes back.
  return R"(# bash completion for )" + program + R"(
# Load it with:  source <()" + program + R"( completion bash)
_)" + program + R"(_complete() {
    local words=("${COMP_WORDS[@]:1:COMP_CWORD}")
    mapfile -t COMPREPLY < <("${COMP_WORDS[0]}" __complete "${words[@]}" 2>/dev/null)
}
complete -o default -F _)" + program + R"(_complete )" + program + "\n";
}

std::string ZshCompletionScript(const std::string& program) {
  // When loaded from $fpath the file runs as the function body and calls it; when sourced it
  // registers the function with compdef.
  return "#compdef " + program + R"(
# zsh completion for )" + program + R"(
# Load it with:  source <()" + program + R"( completion zsh)
# (after compinit), or save it as _)" + program + R"( in a folder of $fpath.
_)" + program + R"(() {
    local out
    local -a candidates
    out=$("${words[1]}" __complete "${(@)words[2,CURRENT]}" 2>/dev/null)
    [[ -n $out ]] && candidates=("${(@f)out}")
    compadd -- "${candidates[@]}"
}
if [[ $zsh_eval_context[-1] == loadautofunc ]]; then
    _)" + program + R"( "$@"
else
    compdef _)" + program + " " + program + R"(
fi
)";
}

std::string FishCompletionScript(const std::string& program) {
  // commandline -opc gives the finished tokens and -ct the one under the cursor; -f turns off file
  // name completion.
  return R"(# fish completion for )" + program + R"(
# Load it with:  )" + program + R"( completion fish | source
function __)" + program + R"(_complete
    set -l words (commandline -opc) (commandline -ct)
    $words[1] __complete $words[2..-1] 2>/dev/null
end
complete -c )" + program + " -f -a '(__" + program + R"(_complete)'
)";
}

}  // namespace oxt::cli
