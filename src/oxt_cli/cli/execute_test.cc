/*
 * Tests Execute against a small command tree built in SetUp, whose run steps only record which
 * command ran and with which arguments. Each test passes a command line through Run or Execute. It
 * then checks the bound variables, the changed marks, the captured standard error and the help
 * text written to the redirected output. The fixture's members are reset by gtest for each test,
 * but within one test the recorded state accumulates across calls, so loops clear ran_ or out_
 * before each case.
 */
#include "oxt_cli/cli/execute.h"

#include <sstream>

#include <gtest/gtest.h>

#include "oxt_cli/cli/help.h"
#include "util/console/console.h"

namespace oxt::cli {
namespace {

// Bound to the root's persistent --token and --verbose, so every command below can set them.
struct Globals {
  std::string token;
  bool verbose = false;
};

// One field per kind of flag value: string, int32, slice, map and bool, plus a flag literally
// named "args".
struct LeafOptions {
  std::string name;
  int32_t size = 0;
  std::vector<std::string> tags;
  std::map<std::string, std::string> labels;
  bool force = false;
  std::string args;
};

// root (persistent --token/-t, --verbose/-V)
//   job   (alias j; its own persistent --zone)
//     run  [ID]  (--name/-n, --size, --tags, --labels, --force/-f)
//     show [ID]  (--name/-n required)
//   other
class ExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.use = "oxt";
    root_.short_help = "root";
    root_.persistent_flags.SetSortFlags(false);
    root_.persistent_flags.String(&globals_.token, "token", "t", "", "token");
    root_.persistent_flags.Bool(&globals_.verbose, "verbose", "V", false, "v");
    root_.run = Recorder("oxt");

    Command& job = Add(root_, "job", {"j"});
    // ArgRule::kHelp gives job no run step of its own; a stray word under it ends in its usage
    // text, as a later test expects.
    job.args = ArgRule::kHelp;
    job.persistent_flags.String(&zone_, "zone", "", "z1", "zone");

    Command& run = Add(job, "run [ID]", {});
    run.flags.String(&opts_.name, "name", "n", "dflt", "name");
    run.flags.Int32(&opts_.size, "size", "", 1, "size");
    run.flags.StringSlice(&opts_.tags, "tags", "", {}, "tags");
    run.flags.StringToString(&opts_.labels, "labels", "", {}, "labels");
    run.flags.Bool(&opts_.force, "force", "f", false, "force");
    run.flags.String(&opts_.args, "args", "", "", "a flag named like arguments");
    run.run = Recorder("run");

    Command& show = Add(job, "show [ID]", {});
    show.flags.String(&show_name_, "name", "n", "", "name");
    show.flags.MarkRequired("name");
    show.run = Recorder("show");

    Add(root_, "other", {}).run = Recorder("other");
    // Help and other standard output go to out_ so tests can read them; TearDown restores the
    // default.
    util::SetOutput(&out_);
  }
  void TearDown() override { util::SetOutput(nullptr); }

  Command& Add(Command& parent, const char* use, std::vector<std::string> aliases) {
    auto c = std::make_unique<Command>();
    c->use = use;
    c->short_help = std::string("help of ") + use;
    c->aliases = std::move(aliases);
    return parent.Add(std::move(c));
  }
  // Each run step stores its name and positional arguments and returns 0, so a test can tell which
  // command ran.
  std::function<RunResult(const std::vector<std::string>&)> Recorder(std::string name) {
    return [this, name](const std::vector<std::string>& args) -> RunResult {
      ran_ = name;
      args_ = args;
      return 0;
    };
  }
  // Runs the command line; returns the parser's error text ("" on success)
  // and keeps what went to standard error.
  std::string Run(std::vector<std::string> args) {
    ::testing::internal::CaptureStderr();
    // A failed result carries the parser's or the run step's error text, which Run returns.
    auto r = Execute(root_, args);
    err_ = ::testing::internal::GetCapturedStderr();
    return r ? "" : r.error().text;
  }

  Command root_;
  Globals globals_;
  std::string zone_;
  LeafOptions opts_;
  std::string show_name_;
  std::ostringstream out_;
  std::string err_;
  std::string ran_;
  std::vector<std::string> args_;
};

// Root -t before job still reaches the root's flag. The second -n wins, so name is "b". The quoted
// "x,\"y,z\"" splits into "x" and "y,z" and then "w" is appended. "a=b=c" splits at the first '='.
// -fV groups run's -f with the root's -V. "more" after flags is still positional, and --args is an
// ordinary flag.
TEST_F(ExecuteTest, FlagsAnywhereOnTheLineReachTheirOwners) {
  ASSERT_EQ(Run({"-t", "T1", "j", "--zone=z9", "run", "ID1", "-n", "a", "-n",
                 "b", "--size", "7", "--tags", R"(x,"y,z")", "--tags", "w",
                 "--labels", "k=v,a=b=c", "-fV", "more", "--args", "A"}),
            "");
  EXPECT_EQ(ran_, "run");
  EXPECT_EQ(args_, (std::vector<std::string>{"ID1", "more"}));
  EXPECT_EQ(globals_.token, "T1");
  EXPECT_TRUE(globals_.verbose);
  EXPECT_EQ(zone_, "z9");
  EXPECT_EQ(opts_.name, "b");
  EXPECT_EQ(opts_.size, 7);
  EXPECT_EQ(opts_.tags, (std::vector<std::string>{"x", "y,z", "w"}));
  EXPECT_EQ(opts_.labels,
            (std::map<std::string, std::string>{{"a", "b=c"}, {"k", "v"}}));
  EXPECT_TRUE(opts_.force);
  EXPECT_EQ(opts_.args, "A");
  EXPECT_TRUE(root_.persistent_flags.Changed("token"));
  EXPECT_TRUE(root_.Find("job")->persistent_flags.Changed("zone"));
  EXPECT_TRUE(root_.Find("job")->Find("run")->flags.Changed("size"));
}

// No flag given means every default stays and no changed mark is set.
TEST_F(ExecuteTest, UnsetFlagsKeepDefaultsAndStayUnchanged) {
  ASSERT_EQ(Run({"job", "run"}), "");
  EXPECT_EQ(ran_, "run");
  EXPECT_TRUE(args_.empty());
  EXPECT_EQ(opts_.name, "dflt");
  EXPECT_EQ(zone_, "z1");
  for (const auto& f : root_.Find("job")->Find("run")->flags.flags()) {
    EXPECT_FALSE(f.changed) << f.name;
  }
  EXPECT_FALSE(root_.persistent_flags.Changed("token"));
}

TEST_F(ExecuteTest, EmptyValueAfterEqualsSign) {
  globals_.token = "preset";
  // "--token=" must set an empty value; otherwise "x" would be taken as the token instead of an
  // argument.
  ASSERT_EQ(Run({"other", "--token=", "x"}), "");
  EXPECT_EQ(globals_.token, "");
  EXPECT_TRUE(root_.persistent_flags.Changed("token"));
  EXPECT_EQ(args_, (std::vector<std::string>{"x"}));
}

TEST_F(ExecuteTest, WordsAfterTheChosenCommandAreArguments) {
  // Sibling and parent names after a leaf are IDs, not commands.
  ASSERT_EQ(Run({"job", "run", "show", "job", "other"}), "");
  EXPECT_EQ(ran_, "run");
  EXPECT_EQ(args_, (std::vector<std::string>{"show", "job", "other"}));
}

TEST_F(ExecuteTest, UnknownWordsUnderAParentAreItsArguments) {
  ASSERT_EQ(Run({"job", "nope"}), "");
  EXPECT_EQ(ran_, "");  // parents only show their help
  EXPECT_NE(out_.str().find("Usage:\n  oxt job [flags]\n  oxt job [command]\n"),
            std::string::npos)
      << out_.str();
}

// The third line puts -h on the root before the command words; HelpRequested walks from the leaf
// up through its ancestors, so help still shows for show.
TEST_F(ExecuteTest, HelpFlagShowsHelpInsteadOfRunning) {
  for (const auto& line : std::vector<std::vector<std::string>>{
           {"job", "show", "--help"}, {"job", "show", "-h"}, {"-h", "job", "show"}}) {
    out_.str("");
    ran_.clear();
    ASSERT_EQ(Run(line), "");  // even though --name is required
    EXPECT_EQ(ran_, "");
    EXPECT_EQ(out_.str().rfind("help of show [ID]\n\nUsage:\n  oxt job show [ID] [flags]\n", 0), 0u)
        << out_.str();
  }
}

TEST_F(ExecuteTest, RejectedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
    std::string usage_of;
  };
  // Each case gives the expected error and the command whose usage hint is printed: unknown words
  // point at the root, flag errors at the command reached.
  const Case cases[] = {
      {{"foo"}, "unknown command \"foo\" for \"oxt\"", "oxt"},
      {{"-t", "x", "foo", "job"}, "unknown command \"foo\" for \"oxt\"", "oxt"},
      {{"job", "run", "--bogus"}, "unknown flag: --bogus", "oxt job run"},
      {{"job", "run", "--bogus=1"}, "unknown flag: --bogus", "oxt job run"},
      {{"job", "run", "-x"}, "unknown shorthand flag: 'x' in -x", "oxt job run"},
      {{"job", "run", "--name"}, "flag needs an argument: --name", "oxt job run"},
      {{"job", "run", "--size", "big"},
       "invalid argument \"big\" for \"--size\" flag: not an integer",
       "oxt job run"},
      {{"job", "run", "--labels", "k"},
       "invalid argument for \"--labels\" flag: item 1 must be formatted as key=value",
       "oxt job run"},
      {{"job", "show", "ID"}, "required flag(s) \"name\" not set", "oxt job show"},
      // Another command's flag is not known here.
      {{"other", "--zone", "z"}, "unknown flag: --zone", "oxt other"},
      // Prefixes of command names are not matched.
      {{"oth"}, "unknown command \"oth\" for \"oxt\"", "oxt"},
  };
  for (const auto& c : cases) {
    ran_.clear();
    EXPECT_EQ(Run(c.args), c.error);
    EXPECT_EQ(err_, "Error: " + c.error + "\nRun '" + c.usage_of +
                        " --help' for usage.\n");
    EXPECT_EQ(ran_, "") << c.error;
  }
}

// A name clash in one command's own and persistent flags is found before parsing even though --dup
// is never given.
TEST_F(ExecuteTest, ClashingFlagNamesAreReportedNotThrown) {
  std::string a, b;
  Command& other = *root_.Find("other");
  other.flags.String(&a, "dup", "", "", "");
  other.persistent_flags.String(&b, "dup", "", "", "");
  EXPECT_NE(Run({"other"}).find("--dup"), std::string::npos);
  EXPECT_EQ(ran_, "");
}

// Shorthands are compared for every flag, not only those on the line, so -x clashes while only
// --first appears.
TEST_F(ExecuteTest, ClashingShorthandsAreReportedEvenWhenNotGiven) {
  std::string a, b;
  Command& other = *root_.Find("other");
  other.flags.String(&a, "first", "x", "", "");
  other.flags.String(&b, "second", "x", "", "");
  EXPECT_NE(Run({"other", "--first", "1"}).find("-x"), std::string::npos);
  EXPECT_EQ(ran_, "");
}

// A run step's status or error passes through unchanged, and only parser rejections become
// ErrorKind::kUsage.
TEST_F(ExecuteTest, RunStepOutcomeComesBackAndParserErrorsAreUsageErrors) {
  Command& other = *root_.Find("other");
  other.run = [](const std::vector<std::string>&) -> RunResult { return 7; };
  auto status = Execute(root_, {"other"});
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 7);

  other.run = [](const std::vector<std::string>&) -> RunResult { return Fail("no way"); };
  auto failed = Execute(root_, {"other"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::kOther);
  EXPECT_EQ(failed.error().text, "no way");

  ::testing::internal::CaptureStderr();
  auto rejected = Execute(root_, {"other", "--bogus"});
  (void)::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().kind, ErrorKind::kUsage);
}

// Setup runs only for commands named by some word on the line; a value "other" counts as a word,
// so other is set up but not run. The later direct run does not call setup again.
TEST_F(ExecuteTest, OnlyCommandsNamedOnTheLineAreSetUp) {
  std::vector<std::string> set_up;
  int32_t depth = 0;
  auto lazy = [&](Command& cmd, bool with_flag) {
    cmd.setup = [&, with_flag](Command& c) {
      set_up.push_back(c.Name());
      if (with_flag) c.flags.Int32(&depth, "depth", "d", 1, "depth");
    };
  };
  Command& other = *root_.Find("other");
  lazy(other, true);
  lazy(*root_.Find("job")->Find("show"), false);

  ASSERT_EQ(Run({"job", "run", "-n", "x"}), "");
  EXPECT_EQ(ran_, "run");
  EXPECT_TRUE(set_up.empty());

  // Named as a value or an argument, a command is set up but not run.
  ASSERT_EQ(Run({"job", "run", "--name", "other"}), "");
  EXPECT_EQ(ran_, "run");
  EXPECT_EQ(opts_.name, "other");
  EXPECT_EQ(set_up, std::vector<std::string>{"other"});

  ASSERT_EQ(Run({"other", "-d", "4"}), "");
  EXPECT_EQ(ran_, "other");
  EXPECT_EQ(depth, 4);
  EXPECT_EQ(set_up, std::vector<std::string>{"other"});  // once

  // Help of an unnamed command sets it up for its flags.
  EXPECT_NE(HelpText(*root_.Find("job")->Find("show")).find("-h, --help"), std::string::npos);
  EXPECT_EQ(set_up, (std::vector<std::string>{"other", "show"}));
}

// A raw-argument command is dispatched before any parsing, so unknown flags reach it as plain
// words.
TEST_F(ExecuteTest, RawArgumentCommandSeesFlagsAsWords) {
  Command& raw = Add(root_, "__raw", {});
  raw.raw_args = true;
  raw.run = Recorder("raw");
  ASSERT_EQ(Run({"__raw", "job", "--bogus", "-x"}), "");
  EXPECT_EQ(ran_, "raw");
  EXPECT_EQ(args_, (std::vector<std::string>{"job", "--bogus", "-x"}));
}

}  // namespace
}  // namespace oxt::cli
