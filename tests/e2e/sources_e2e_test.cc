/*
 * End-to-end tests that drive oxt's code source, data source and tensorboard commands against one
 * emulator process shared by the suite and reset before each test. The fixture's Oxt helper
 * appends the emulator's flags and merges the key environment with the fast-sleep environment. It
 * always feeds standard input from a string, so prompts can be answered. Each test checks oxt's
 * output and exit status together with what the emulator recorded: the exact request bodies, which
 * actions arrived at all, and the log of requested sleeps.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "run_oxt.h"

// Code sources, data sources and tensorboards against the emulator: what
// each create sends, the listings with their totals, one object's field
// table, the delete prompt, and the tensorboard waits (run with every
// sleep skipped and recorded, so no test waits through real pauses).
namespace oxt::e2e {
namespace {

class SourcesE2eTest : public ::testing::Test {
 protected:
  // One emulator is started for the whole suite and deleted after it, so each test pays only for a
  // reset.
  static void SetUpTestSuite() { emulator_ = new Emulator("", {"--advance-on-poll"}); }
  static void TearDownTestSuite() {
    delete emulator_;
    emulator_ = nullptr;
  }
  void SetUp() override {
    // A failed startup stops every test here with the emulator's startup output, instead of
    // failing later on connection errors.
    ASSERT_TRUE(emulator_->ok()) << emulator_->startup_output();
    // The reset is what lets every test expect the first ID of each kind to end in 0001 and expect
    // no recorded requests.
    ASSERT_EQ(emulator_->Control("POST", "reset").status, 200);
  }

  // An empty input still becomes a stdin file, so a prompt reads end of input.
  Outcome Oxt(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> all = args;
    const auto flags = emulator_->Flags();
    all.insert(all.end(), flags.begin(), flags.end());
    auto env = Emulator::KeyEnv();
    // std::map::merge moves no entry whose key is already present, so a key found in both maps
    // keeps its KeyEnv value.
    env.merge(FastSleepEnv(home_.path() + "/sleeps"));
    // Assigned after the merge, so this value replaces any ASAN_OPTIONS from either map.
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    return RunOxtWithInput(all, home_.path(), env, input);
  }
  // The pauses oxt asked for so far, in milliseconds.
  std::string Sleeps() const { return ReadFile(home_.path() + "/sleeps"); }
  std::string Body(const std::string& action) const {
    // Fetches, through the emulator's control API, the body it recorded for requests with this
    // action name.
    return emulator_->Control("GET", "requests/" + action + "/body").body;
  }

  static Emulator* emulator_;
  TempDir home_;
};
// A static data member declared in the class needs this definition outside it.
Emulator* SourcesE2eTest::emulator_ = nullptr;

// One family's round trip: create (every field sent), list, show, a
// declined and a forced delete.
struct Family {
  std::string object;  // "cs", "ds", "tb"
  // oxt arguments for the create, without the emulator flags that Oxt appends.
  std::vector<std::string> create;
  // Emulator action whose recorded body must equal body.
  std::string create_action;
  std::string body;          // the exact create body
  std::string id;            // the emulator's first ID
  std::string list_cell;     // a cell the list shows for it
  std::string field_row;     // a row of its field table (regex)
  // Exact output of a declined delete: the prompt with no trailing newline, since nothing follows
  // it.
  std::string prompt;
  std::string deleted;
};

TEST_F(SourcesE2eTest, CreateListShowAndDeleteEachFamily) {
  // Each ID ends in 0001 because each family's object is the first of its kind since the reset.
  const Family families[] = {
      {"cs",
       {"create", "cs", "-n", "resnet", "-u", "https://git.oxt.local/ryl/resnet.git", "-t",
        "tok-3f9a"},
       "CreateCodeSource",
       R"({"CodeBranch":"master","CodeRepo":"https://git.oxt.local/ryl/resnet.git",)"
       R"("CodeRepoAccessToken":"tok-3f9a","CodeRepoUserName":"","Description":"",)"
       R"("DisplayName":"resnet","MountPath":"/root/code/"})",
       "cs-0001", "| resnet ", R"(\| CodeBranch +\| master +\|)",
       "Are you sure to delete the code source [cs-0001] ? [Y/n]",
       "[OK] CodeSource cs-0001 deleted.\n"},
      {"ds",
       {"create", "ds", "-n", "imagenet", "-i", "fs-7", "--options", "ro"},
       "CreateDataSource",
       R"({"DataSourceType":"nas","Description":"","DisplayName":"imagenet","Endpoint":"",)"
       R"("FileSystemId":"fs-7","MountPath":"/root/data/","Options":"ro","Path":""})",
       "ds-0001", "| fs-7 ", R"(\| Options +\| ro +\|)",
       "Are you sure to delete the data source [ds-0001] ? [Y/n]",
       "[OK] DataSource ds-0001 deleted.\n"},
      {"tb",
       {"create", "tb", "-d", "ds-9", "-n", "curves"},
       "CreateTensorboard",
       R"({"DataSourceId":"ds-9","DisplayName":"curves","JobId":"","SummaryPath":"/root/data/"})",
       "tb-0001", "| Creating ", R"(\| DataSourceId +\| ds-9 +\|)",
       "Are you sure to delete the tensorboard [tb-0001] ? [Y/n]",
       "[OK] Tensorboard tb-0001 deleted.\n"},
  };
  // The families share one emulator state inside this test; the expected IDs show that each kind
  // counts separately, so creating cs-0001 does not shift the ds or tb numbers.
  for (const Family& f : families) {
    SCOPED_TRACE(f.object);
    const Outcome created = Oxt(f.create);
    ASSERT_EQ(created.status, 0) << created.out << created.err;
    EXPECT_NE(created.out.find("| " + f.id + " "), std::string::npos) << created.out;
    // The comparison is exact, so field order (keys sorted) and empty fields such as Description
    // must match byte for byte.
    EXPECT_EQ(Body(f.create_action), f.body);

    const Outcome list = Oxt({"get", f.object});
    ASSERT_EQ(list.status, 0) << list.out;
    EXPECT_NE(list.out.find(f.list_cell), std::string::npos) << list.out;
    // A Total row of 1 followed by the closing border must be the very end of the output.
    EXPECT_TRUE(std::regex_search(list.out, std::regex(R"(\|\s+Total\s+\|\s+1\s+\|\n\+[-+]+\+\n$)")))
        << list.out;

    const Outcome one = Oxt({"get", f.object, f.id});
    ASSERT_EQ(one.status, 0) << one.out;
    EXPECT_TRUE(std::regex_search(one.out, std::regex(f.field_row))) << one.out;
    // Without a multiline flag, ^ anchors at the start of the output, so the table border and the
    // FIELD/VALUE header must come first.
    EXPECT_TRUE(std::regex_search(one.out, std::regex(R"(^\+[-+]+\+\n\| +FIELD +\| +VALUE +\|\n)")))
        << one.out;

    // "no": nothing deleted, nothing printed after the prompt.
    const Outcome declined = Oxt({"delete", f.object, f.id}, "no\n");
    EXPECT_EQ(declined.status, 0);
    EXPECT_EQ(declined.out, f.prompt);
    // The declined object can still be fetched.
    EXPECT_EQ(Oxt({"get", f.object, f.id}).status, 0);

    const Outcome forced = Oxt({"delete", f.object, f.id, "-f"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.out, f.deleted);
    const Outcome gone = Oxt({"get", f.object, f.id});
    // A service error such as 404 gives exit status 255, unlike the 1 for flag errors tested
    // below.
    EXPECT_EQ(gone.status, 255);
    EXPECT_TRUE(gone.out.starts_with("[FAILED] code: 404, ")) << gone.out;
  }
}

TEST_F(SourcesE2eTest, TokensAreMaskedAndTheFooterShowsTheServiceTotal) {
  for (const char* name : {"a", "b", "c"}) {
    // Three sources with a token, then one without, get IDs cs-0001 to cs-0004.
    ASSERT_EQ(Oxt({"create", "cs", "-n", name, "-u", "u", "-t", "secret-token-42"}).status, 0);
  }
  ASSERT_EQ(Oxt({"create", "cs", "-n", "plain", "-u", "u"}).status, 0);
  // With a page size of 2 and four objects, only cs-0004 and cs-0003 are shown.
  const Outcome page = Oxt({"get", "cs", "--page_size", "2"});
  ASSERT_EQ(page.status, 0) << page.out;
  // The token text must not appear anywhere in the list.
  EXPECT_EQ(page.out.find("secret-token-42"), std::string::npos) << page.out;
  // Newest first: the token-less one, then "c" with its mask.
  EXPECT_TRUE(std::regex_search(page.out, std::regex(R"(\| cs-0004 +\| plain .*\|  +\| AK-E2E )")))
      << page.out;
  // A token shows as six asterisks; the token-less row above has only blanks in that column.
  EXPECT_TRUE(std::regex_search(page.out, std::regex(R"(\| cs-0003 +\| c .*\| \*\*\*\*\*\* +\| AK-E2E )")))
      << page.out;
  // cs-0002 is the third newest, so it falls on the next page.
  EXPECT_EQ(page.out.find("cs-0002"), std::string::npos);
  // Total is 4 although only 2 rows are shown, so the footer counts every object and not just the
  // page.
  EXPECT_TRUE(std::regex_search(page.out, std::regex(R"(\|\s+Total\s+\|\s+4\s+\|)"))) << page.out;

  const Outcome one = Oxt({"get", "cs", "cs-0001"});
  EXPECT_EQ(one.out.find("secret-token-42"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("| CodeRepoAccessToken | ****** "), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("| CodeCommit          | <none> "), std::string::npos) << one.out;
}

TEST_F(SourcesE2eTest, MissingRequiredFlagsAndEmptyIdsSendNothing) {
  // Each case leaves out one flag that its family requires.
  const std::vector<std::string> cases[] = {
      {"create", "cs", "-n", "x"},
      {"create", "cs", "-u", "u"},
      {"create", "ds", "-i", "fs"},
      {"create", "tb", "-n", "x"},
      {"create", "tb", "-d", "ds"},
  };
  for (const auto& args : cases) {
    const Outcome o = Oxt(args);
    // A missing required flag exits with 1 before anything is sent.
    EXPECT_EQ(o.status, 1) << args[1] << " " << args[2];
    EXPECT_TRUE(o.out.starts_with("[EXITED] required flag(s) ")) << o.out;
  }
  const Outcome empty = Oxt({"delete", "cs", "", "-f"});
  // An empty ID fails with 255 without a request.
  EXPECT_EQ(empty.status, 255);
  EXPECT_EQ(empty.out, "[FAILED] code source id can not be empty\n");
  for (const char* action : {"CreateCodeSource", "CreateDataSource", "CreateTensorboard",
                             "DeleteCodeSource"}) {
    // A 404 for requests/<action> means the emulator recorded no request with that action.
    EXPECT_EQ(emulator_->Control("GET", std::string("requests/") + action).status, 404) << action;
  }
}

TEST_F(SourcesE2eTest, StartAndStopWaitInTwoSecondRounds) {
  // Creates tb-0001, the ID the waits below use.
  ASSERT_EQ(Oxt({"create", "tb", "-d", "ds-1", "-n", "curves"}).status, 0);
  // The emulator moves a started tensorboard Pending -> Starting -> Running,
  // one status per query.
  const Outcome started = Oxt({"start", "tb", "tb-0001"});
  EXPECT_EQ(started.status, 0);
  EXPECT_EQ(started.out,
            "[OK] Tensorboard is starting\n"
            "[OK] Tensorboard is starting\n"
            "[OK] Tensorboard [tb-0001] was started successfully\n");
  // One 2000 ms pause before each of the three status queries: two answers short of Running print
  // "starting", the third is Running.
  EXPECT_EQ(Sleeps(), "2000\n2000\n2000\n");

  const Outcome stopped = Oxt({"stop", "tb", "tb-0001"});
  EXPECT_EQ(stopped.status, 0);
  EXPECT_EQ(stopped.out,
            "[OK] Tensorboard is Stopping\n"
            "[OK] Tensorboard [tb-0001] was Stoped successfully\n");
  // The stop must have been sent with the PUT method.
  EXPECT_NE(emulator_->LastRequest("StopTensorboard").find("\"Method\":\"PUT\""),
            std::string::npos);

  // A start that ends in a failure status ends the wait with a failure.
  ASSERT_EQ(emulator_->Control("POST", "tensorboards/tb-0001/end-status",
                               R"({"Status": "Failed"})")
                .status,
            200);
  // With the end status set to Failed, the wait gives two starting rounds and then the failure,
  // exiting 255.
  const Outcome failed = Oxt({"start", "tb", "tb-0001"});
  EXPECT_EQ(failed.status, 255);
  EXPECT_EQ(failed.out,
            "[OK] Tensorboard is starting\n"
            "[OK] Tensorboard is starting\n"
            "[FAILED] Tensorboard [tb-0001] failed to start, its status is [Failed]\n");

  // An unknown ID fails on the service's 404 before any wait.
  const Outcome missing = Oxt({"start", "tb", "tb-0404"});
  EXPECT_EQ(missing.status, 255);
  EXPECT_TRUE(missing.out.starts_with("[FAILED] code: 404, tensorboard tb-0404 not found"))
      << missing.out;
}

}  // namespace
}  // namespace oxt::e2e
