#include "oxt_cli/cli/completion.h"

#include <gtest/gtest.h>

namespace oxt::cli {
namespace {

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
    for (const auto& w : c.words) line += "[" + w + "]";
    EXPECT_EQ(CompletionCandidates(root, c.words), c.want) << line;
  }
}

}  // namespace
}  // namespace oxt::cli
