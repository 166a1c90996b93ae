// The only unit that knows the parser library: it mirrors the commands a
// command line can reach as parser objects, parses, copies the given values
// back into the flags, and hands the selected command its positional
// arguments.
#include "oxt_cli/cli/execute.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "oxt_cli/cli/help.h"

namespace oxt::cli {
namespace {

// One command and the parser objects standing for it.
struct Node {
  Command* cmd = nullptr;
  CLI::App* app = nullptr;
  CLI::Option* positional = nullptr;
  CLI::Option* help = nullptr;
  std::vector<std::pair<util::Flag*, CLI::Option*>> options;
};

std::string OptionNames(const util::Flag& f) {
  std::string names = "--" + f.name;
  if (!f.shorthand.empty()) names = "-" + f.shorthand + "," + names;
  return names;
}

// The text of an argument left over at the top: an unknown flag or, as the
// first word, an unknown command.
std::string LeftOverError(const std::string& arg) {
  if (arg.starts_with("--")) {
    return "unknown flag: " + arg.substr(0, arg.find('='));
  }
  if (arg.size() > 1 && arg[0] == '-') {
    return "unknown shorthand flag: '" + arg.substr(1, 1) + "' in " + arg;
  }
  return "unknown command \"" + arg + "\" for \"oxt\"";
}

class Adapter {
 public:
  // Mirrors the root and, below each mirrored command, the sub-commands
  // whose name or alias is one of `args`, with the flags `args` name. The
  // parser selects a sub-command only by a word equal to its name or alias
  // and takes a word for a flag only by the flag's exact long name or
  // shorthand, so what is left out could never match: leaving it out
  // changes no outcome, and saves registering every flag of the commands
  // on the way.
  Adapter(Command& root, const std::vector<std::string>& args)
      : app_(std::make_unique<CLI::App>(root.short_help, root.Name())),
        words_(args.begin(), args.end()) {
    for (const std::string& a : args) {
      if (a.size() > 2 && a.starts_with("--")) {
        long_names_.insert(a.substr(2, a.find('=') - 2));
      } else if (a.size() > 1 && a[0] == '-') {
        // A group of shorthands, or one with its value attached: every
        // letter may be a flag.
        shorthands_.insert(a.begin() + 1, a.end());
      }
    }
    Bind(root, *app_);
  }

  // Parses and returns the selected command's node and positional
  // arguments; on error, the deepest command reached is in `reached`.
  Result<Node*> Parse(const std::vector<std::string>& args, Node*& reached) {
    reached = &nodes_.front();
    // "--name=" gives the flag an empty value; the parser would otherwise
    // look for the value in the next word.
    std::vector<std::string> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
      if (it->size() > 3 && it->starts_with("--") && it->back() == '=' &&
          it->find('=') == it->size() - 1) {
        reversed.push_back("");
        reversed.push_back(it->substr(0, it->size() - 1));
      } else {
        reversed.push_back(*it);
      }
    }
    try {
      app_->parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
      // The message starts with the flag's name.
      reached = Selected();
      const std::string what = e.what();
      return Fail("flag needs an argument: " + what.substr(0, what.find(':')));
    } catch (const CLI::ParseError& e) {
      reached = Selected();
      return Fail(e.what());
    }
    reached = Selected();
    if (auto extra = app_->remaining(); !extra.empty()) {
      // A stray word can only be the root's: an unknown command.
      if (extra.front().empty() || extra.front()[0] != '-') reached = &nodes_.front();
      return Fail(LeftOverError(extra.front()));
    }
    for (Node* n = reached;; n = by_app_.at(n->app->get_parent())) {
      for (auto& [flag, opt] : n->options) {
        if (opt->count() == 0) continue;
        if (auto set = util::SetFlagValues(*flag, opt->results()); !set) {
          return Fail(set.error());
        }
      }
      if (n->app->get_parent() == nullptr) break;
    }
    return reached;
  }

  bool HelpRequested(const Node* leaf) const {
    for (const Node* n = leaf;; n = by_app_.at(n->app->get_parent())) {
      if (n->help != nullptr && n->help->count() > 0) return true;
      if (n->app->get_parent() == nullptr) return false;
    }
  }

 private:
  bool Mentioned(const util::Flag& f) const {
    return long_names_.contains(f.name) ||
           (!f.shorthand.empty() && shorthands_.contains(f.shorthand[0]));
  }

  bool Named(const Command& cmd) const {
    if (words_.contains(cmd.Name())) return true;
    return std::any_of(cmd.aliases.begin(), cmd.aliases.end(),
                       [&](const std::string& a) { return words_.contains(a); });
  }

  void Bind(Command& cmd, CLI::App& app) {
    cmd.Ready();
    Node& node = nodes_.emplace_back();
    node.cmd = &cmd;
    node.app = &app;
    by_app_[&app] = &node;

    app.set_help_flag();
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    if (cmd.parent == nullptr) {
      // Unknown words and flags end up here and are reported after parsing.
      app.allow_extras();
    } else {
      // Flags a command does not know are looked up in its ancestors, which
      // is how persistent flags reach the commands below them.
      app.fallthrough();
      node.positional = app.add_option("__positional")
                            ->expected(0, CLI::detail::expected_max_vector_size)
                            ->allow_extra_args()
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    if (!cmd.children.empty()) {
      // Once a sub-command is chosen, later words are arguments, not
      // further sub-commands.
      app.require_subcommand(0, 1);
    }
    // Names clash as they would if every flag were registered: checked over
    // views of the names, before anything is registered.
    std::vector<std::string_view> longs, shorts;
    const bool own_help = cmd.flags.Lookup("help") == nullptr;
    bool h_taken = false;
    for (util::FlagSet* set : {&cmd.flags, &cmd.persistent_flags}) {
      for (const util::Flag& f : set->flags()) {
        longs.push_back(f.name);
        if (!f.shorthand.empty()) shorts.push_back(f.shorthand);
        if (set == &cmd.flags && f.shorthand == "h") h_taken = true;
      }
    }
    if (own_help) {
      longs.push_back("help");
      if (!h_taken) shorts.push_back("h");
    }
    for (auto [names, dashes] : {std::pair{&longs, "--"}, std::pair{&shorts, "-"}}) {
      std::sort(names->begin(), names->end());
      const auto twice = std::adjacent_find(names->begin(), names->end());
      if (twice != names->end()) throw CLI::OptionAlreadyAdded(dashes + std::string(*twice));
    }
    if (own_help) node.help = app.add_flag(h_taken ? "--help" : "-h,--help");
    for (util::FlagSet* set : {&cmd.flags, &cmd.persistent_flags}) {
      for (util::Flag& f : set->flags()) {
        if (!Mentioned(f)) continue;
        CLI::Option* opt = f.IsBool() ? app.add_flag(OptionNames(f))
                                      : app.add_option(OptionNames(f));
        if (f.IsRepeatable()) {
          opt->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
        node.options.emplace_back(&f, opt);
      }
    }
    for (auto& child : cmd.children) {
      if (child->raw_args || !Named(*child)) continue;
      CLI::App* sub = app.add_subcommand(child->Name(), child->short_help);
      for (const auto& alias : child->aliases) sub->alias(alias);
      Bind(*child, *sub);
    }
  }

  // The deepest command chosen so far.
  Node* Selected() {
    CLI::App* app = app_.get();
    for (;;) {
      CLI::App* next = nullptr;
      for (CLI::App* sub : app->get_subcommands()) {
        if (sub->get_parent() == app) {
          next = sub;
          break;
        }
      }
      if (next == nullptr) return by_app_.at(app);
      app = next;
    }
  }

  std::unique_ptr<CLI::App> app_;
  std::deque<Node> nodes_;
  std::map<const CLI::App*, Node*> by_app_;
  std::set<std::string, std::less<>> words_;
  std::set<std::string, std::less<>> long_names_;
  std::set<char> shorthands_;
};

std::vector<std::string> MissingRequired(const Command& cmd) {
  std::vector<std::string> missing;
  auto check = [&](const util::FlagSet& set) {
    for (const auto& f : set.flags()) {
      if (f.required && !f.changed) missing.push_back(f.name);
    }
  };
  check(cmd.flags);
  for (const Command* c = &cmd; c != nullptr; c = c->parent) {
    check(c->persistent_flags);
  }
  return missing;
}

RunResult Reject(const Command& cmd, oxt::Error err) {
  std::cerr << "Error: " << err.text << "\nRun '" << cmd.Path()
            << " --help' for usage.\n";
  err.kind = ErrorKind::kUsage;
  return Fail(std::move(err));
}

}  // namespace

RunResult Execute(Command& root, const std::vector<std::string>& args) {
  // A command taking its arguments raw (completion queries) sees every word,
  // including ones that look like flags.
  if (!args.empty()) {
    if (Command* c = root.Find(args.front()); c != nullptr && c->raw_args) {
      return c->Dispatch({args.begin() + 1, args.end()});
    }
  }

  // Clashing flag or command names are a mistake in the tree; report it
  // rather than letting the library's exception escape.
  std::optional<Adapter> adapter;
  try {
    adapter.emplace(root, args);
  } catch (const CLI::Error& e) {
    return Reject(root, oxt::Error(e.what()));
  }
  Node* reached = nullptr;
  auto parsed = adapter->Parse(args, reached);
  if (!parsed) return Reject(*reached->cmd, parsed.error());
  Node* leaf = *parsed;
  const Command& cmd = *leaf->cmd;

  if (adapter->HelpRequested(leaf)) {
    PrintHelp(cmd);
    return 0;
  }
  if (auto missing = MissingRequired(cmd); !missing.empty()) {
    std::string text = "required flag(s) ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
      text += (i ? ", \"" : "\"") + missing[i] + "\"";
    }
    return Reject(cmd, oxt::Error(text + " not set"));
  }
  std::vector<std::string> positional;
  if (leaf->positional != nullptr) positional = leaf->positional->results();
  return cmd.Dispatch(positional);
}

}  // namespace oxt::cli
