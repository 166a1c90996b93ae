/*
 * Tests CompletionCandidates on small trees built by hand, with tables of typed words and the
 * candidates they must give, and checks that each shell script calls __complete and registers
 * itself. Flags are bound to local variables that the tests never read.
 */
#include "oxt_cli/cli/completion.h"

#include <gtest/gtest.h>

namespace oxt::cli {
namespace {

// The tree has a value-taking persistent --token (-t), a boolean --verbose (-V), a code_source
// also reached by the alias cs with its own --name, and a hidden gone that is never offered but
// can still be entered.
TEST(CompletionTest, CandidatesFollowTheTree) {
  std::string token;
  bool verbose = false;
  std::string name;
  Command root;
  root.use = "oxt";
  root.persistent_flags.String(&token, "token", "t", "", "");
  root.persistent_flags.Bool(&verbose, "verbose", "V", false, "");
  auto add = [](Command& parent, const char* use, std::vector<std::string> aliases = {}) -> Command& {
    auto c = std::make_unique<Command>();
    c->use = use;
    c->aliases = std::move(aliases);
    return parent.Add(std::move(c));
  };
  Command& get = add(root, "get");
  add(get, "job [JOB_ID]");
  add(get, "jobs");
  add(get, "code_source [ID]", {"cs"}).flags.String(&name, "name", "n", "", "");
  add(root, "gone").hidden = true;
  add(root, "stop");

  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> want;
  };
  // In -t v and -Vt v the v is token's value, and --token=v carries its own, so each time get is
  // still entered; after a partial -- no shorthands appear.
  const Case cases[] = {
      {{""}, {"get", "stop"}},
      {{"ge"}, {"get"}},
      {{"g"}, {"get"}},
      {{"x"}, {}},
      {{"get", "jo"}, {"job", "jobs"}},
      {{"-t", "v", "get", "jo"}, {"job", "jobs"}},
      {{"-Vt", "v", "get", "jo"}, {"job", "jobs"}},
      {{"--token=v", "get", ""}, {"job", "jobs", "code_source"}},
      {{"get", "cs", "--"}, {"--help", "--name", "--token", "--verbose"}},
      {{"get", "--t"}, {"--token"}},
      // A flag waiting for its value gets no candidates.
      {{"get", "--token", ""}, {}},
      {{"get", "-t", "g"}, {}},
      {{"--verbose", "g"}, {"get"}},
      {{"gone", ""}, {}},
  };
  for (const auto& c : cases) {
    std::string line;
    // Each word is bracketed so that empty words show in the failure message.
    for (const auto& w : c.words) line += "[" + w + "]";
    EXPECT_EQ(CompletionCandidates(root, c.words), c.want) << line;
  }
}

// The list command's --token takes -h, so there -h is a value flag and help is offered only as
// --help, while at the root -h still means help.
TEST(CompletionTest, ShortFlagsAndListedValues) {
  std::string protocol, order, token;
  bool force = false;
  Command root;
  root.use = "oxt";
  root.persistent_flags.String(&protocol, "protocol", "", "https", "");
  root.persistent_flags.SetChoices("protocol", {"http", "https"});
  auto list = std::make_unique<Command>();
  list->use = "list";
  list->flags.String(&order, "order", "o", "desc", "");
  list->flags.SetChoices("order", {"asc", "desc"});
  list->flags.String(&token, "token", "h", "", "");  // takes -h from help
  list->flags.Bool(&force, "force", "f", false, "");
  root.Add(std::move(list));

  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> want;
  };
  // --protocol = https mimics bash splitting --protocol=https; --token=x gives nothing because
  // token lists no values, and --nope=x nothing because no such flag exists.
  const Case cases[] = {
      {{"-"}, {"--help", "--protocol", "-h"}},
      {{"list", "-"},
       {"--force", "--help", "--order", "--protocol", "--token", "-f", "-h", "-o"}},
      {{"list", "-o"}, {"-o"}},
      {{"list", "--order", ""}, {"asc", "desc"}},
      {{"list", "-fo", "d"}, {"desc"}},
      {{"list", "--order=a"}, {"--order=asc"}},
      {{"list", "--token=x"}, {}},
      {{"list", "--nope=x"}, {}},
      {{"--protocol", "=", "https"}, {"https"}},
      {{"--protocol", "http", "l"}, {"list"}},
      {{"list", "-h", ""}, {}},  // the flag's value, not help
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompletionCandidates(root, c.words), c.want)
        << ::testing::PrintToString(c.words);
  }
}

// Each script is checked only for containing the call to __complete and its registration line;
// none is run.
TEST(CompletionTest, EachShellScriptAsksTheProgram) {
  struct Case {
    std::string script;
    std::vector<std::string> needles;
  };
  const Case cases[] = {
      {BashCompletionScript("oxt"), {"__complete", "complete -o default -F _oxt_complete oxt"}},
      {ZshCompletionScript("oxt"), {"#compdef oxt\n", "__complete", "compdef _oxt oxt"}},
      {FishCompletionScript("oxt"), {"__complete", "complete -c oxt -f -a '(__oxt_complete)'"}},
  };
  for (const auto& c : cases) {
    for (const auto& n : c.needles) {
      EXPECT_NE(c.script.find(n), std::string::npos) << n << " in\n" << c.script;
    }
  }
}

}  // namespace
}  // namespace oxt::cli
