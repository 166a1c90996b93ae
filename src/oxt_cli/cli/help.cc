/*
 * Builds the help and usage text for a command. UsageText collects the visible sub-commands, the
 * aliases, the command's own local and persistent flags, and the persistent flags of each
 * ancestor. Describe turns each flag into a left/right pair, and Render aligns those pairs into
 * two columns. A synthetic -h/--help line is added unless the command defines a flag named help.
 * HelpText puts the long or short description above the usage, and PrintHelp writes the result to
 * the console output.
 */
#include "oxt_cli/cli/help.h"

#include <algorithm>
#include <ostream>
#include <utility>
#include <vector>

#include "util/console/console.h"

namespace oxt::cli {
namespace {

using util::Flag;

// One help line of a flag: the names and type on the left, the help on the
// right.
struct FlagLine {
  std::string left;
  std::string right;
};

FlagLine Describe(const Flag& f) {
  FlagLine line;
  // Flags without a shorthand are indented so their `--` lines up with shorthand entries. For
  // example, '      --page_num' and '  -s, --sort_by' both reach `--` after 8 characters.
  if (f.shorthand.empty()) {
    line.left.append("      --").append(f.name);
  } else {
    line.left.append("  -").append(f.shorthand).append(", --").append(f.name);
  }
  if (const std::string type = f.TypeName(); !type.empty()) {
    line.left.append(" ").append(type);
  }
  // A default is shown only when one exists and, for integers, when it is not "0". String defaults
  // are quoted, so help 'Sort order' with default desc becomes 'Sort order (default "desc")'.
  const bool zero_int = (std::holds_alternative<int32_t*>(f.target) ||
                         std::holds_alternative<int64_t*>(f.target)) &&
                        f.default_text == "0";
  if (f.default_text.empty() || zero_int) {
    line.right = f.help;
    return line;
  }
  const bool quoted = std::holds_alternative<std::string*>(f.target);
  // The 13 extra characters cover the longest added text: ` (default "` is 11 characters and `")`
  // is 2.
  line.right.reserve(f.help.size() + f.default_text.size() + 13);
  line.right.append(f.help).append(quoted ? " (default \"" : " (default ");
  line.right.append(f.default_text).append(quoted ? "\")" : ")");
  return line;
}

// The visible flags of one set, sorted by name unless the set keeps its
// definition order.
std::vector<const Flag*> Visible(const util::FlagSet& set) {
  std::vector<const Flag*> out;
  for (const Flag& f : set.flags()) {
    if (!f.hidden) out.push_back(&f);
  }
  if (set.SortFlags()) {
    // stable_sort keeps flags with equal names in their definition order.
    std::stable_sort(out.begin(), out.end(), [](const Flag* a, const Flag* b) {
      return a->name < b->name;
    });
  }
  return out;
}

// Each left column is padded to the widest left plus three spaces. For example, lefts of 10 and 14
// characters get 7 and 3 spaces, so every right column starts at position 17.
std::string Render(const std::vector<FlagLine>& lines) {
  std::size_t width = 0;
  std::size_t size = 0;
  for (const auto& l : lines) {
    width = std::max(width, l.left.size());
    size += l.right.size() + 1;
  }
  std::string out;
  // The reserve is an estimate: each right text plus its newline, plus width+3 for each padded
  // left.
  out.reserve(size + lines.size() * (width + 3));
  for (const auto& l : lines) {
    out.append(l.left).append(width - l.left.size() + 3, ' ').append(l.right).push_back('\n');
  }
  return out;
}

bool HasOwnHelpFlag(const Command& cmd) {
  return cmd.LookupFlag("help") != nullptr;
}

}  // namespace

std::string UsageText(const Command& cmd) {
  cmd.Ready();
  std::vector<const Command*> subs;
  for (const auto& c : cmd.children) {
    if (!c->hidden) subs.push_back(c.get());
  }
  const std::string prefix =
      cmd.parent == nullptr ? "" : cmd.parent->Path() + " ";

  std::string out = "Usage:\n  " + prefix + cmd.use + " [flags]\n";
  if (!subs.empty()) out += "  " + cmd.Path() + " [command]\n";

  if (!cmd.aliases.empty()) {
    out += "\nAliases:\n  " + cmd.Name();
    for (const auto& a : cmd.aliases) out += ", " + a;
    out += "\n";
  }

  if (!subs.empty()) {
    std::size_t width = 0;
    // Sub-command names are padded to the longest name plus two spaces.
    for (const Command* c : subs) width = std::max(width, c->Name().size());
    out += "\nAvailable Commands:\n";
    for (const Command* c : subs) {
      const std::string name = c->Name();
      out += "  " + name + std::string(width - name.size() + 2, ' ') +
             c->short_help + "\n";
    }
  }

  // The command's own flags: the local ones, then its persistent ones; help
  // takes its place by name among sorted local flags, else comes last.
  std::vector<FlagLine> own;
  bool help_listed = HasOwnHelpFlag(cmd);
  const FlagLine help{"  -h, --help", "help for " + cmd.Name()};
  for (const Flag* f : Visible(cmd.flags)) {
    // With sorting on, help goes before the first flag whose name sorts after "help", so flags a
    // and z become a, help, z. With sorting off, or when no name sorts after "help", help goes
    // last, after the persistent flags.
    if (!help_listed && cmd.flags.SortFlags() && f->name > "help") {
      own.push_back(help);
      help_listed = true;
    }
    own.push_back(Describe(*f));
  }
  for (const Flag* f : Visible(cmd.persistent_flags)) own.push_back(Describe(*f));
  if (!help_listed) own.push_back(help);
  out.append("\nFlags:\n").append(Render(own));

  std::vector<FlagLine> inherited;
  for (const Command* a = cmd.parent; a != nullptr; a = a->parent) {
    for (const Flag* f : Visible(a->persistent_flags)) {
      // An ancestor's persistent flag is left out when the command has a local flag with the same
      // name, so only the local one is listed.
      if (cmd.flags.Lookup(f->name) == nullptr) inherited.push_back(Describe(*f));
    }
  }
  if (!inherited.empty()) out.append("\nGlobal Flags:\n").append(Render(inherited));

  if (!subs.empty()) {
    out += "\nUse \"" + cmd.Path() +
           " [command] --help\" for more information about a command.\n";
  }
  return out;
}

std::string HelpText(const Command& cmd) {
  const std::string& text = cmd.long_help.empty() ? cmd.short_help : cmd.long_help;
  return text + "\n\n" + UsageText(cmd);
}

void PrintHelp(const Command& cmd) { util::Out() << HelpText(cmd) << std::flush; }

}  // namespace oxt::cli
