/*
 * Tests the console helpers by sending output and input to string streams, forcing the colour
 * decision and replacing the exit hook with one that throws. This lets Error and Exit be checked
 * without ending the test process, and the fixture restores the default streams, hook, clock and
 * environment after each test. Table-driven cases cover message labels and colour,
 * control-character scrubbing, exit statuses, local timestamps, the colour decision, error texts,
 * confirmation answers and hard wrapping. One death test checks the default std::exit path in a
 * child process.
 */
#include "util/console/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>

#include "apicore/runtime/sdk_error.h"
#include "base/clock.h"
#include "base/env.h"

namespace oxt::util {
namespace {

// Carries the status from the exit hook up to StatusOf.
struct ProcessEnded {
  int status;
};

// Keeps the hook's no-return contract by throwing, after EndProcess has already flushed the
// output.
[[noreturn]] void ThrowOnExit(int status) { throw ProcessEnded{status}; }

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetOutput(&out_);
    // Forced off so the expected strings do not depend on whether the tests run in a terminal.
    SetColor(false);
    SetExitHandler(&ThrowOnExit);
  }
  void TearDown() override {
    SetOutput(nullptr);
    // Input is not set in SetUp but is reset here, because AskForConfirmation cases point it at a
    // local stream that goes out of scope.
    SetInput(nullptr);
    SetExitHandler(nullptr);
    base::SetClock(nullptr);
    base::SetEnvOverride(std::nullopt);
  }

  // Runs `fn`, which must end the process, and returns its exit status.
  template <class Fn>
  int StatusOf(Fn fn) {
    try {
      fn();
    } catch (const ProcessEnded& e) {
      return e.status;
    }
    // Reached only when fn returned normally, which Error, Exit and Fatal must never do.
    ADD_FAILURE() << "the process was not ended";
    return -1;
  }

  std::ostringstream out_;
};

TEST_F(ConsoleTest, MessageLinesWithAndWithoutColour) {
  struct Case {
    bool colour;
    void (*print)(std::string_view);
    std::string want;
  };
  const Case cases[] = {
      {false, &Info, "[OK] done\n"},
      {false, &WARN, "[WARN] done\n"},
      {true, &Info, "[\x1b[92mOK\x1b[0m] done\n"},
      {true, &WARN, "[\x1b[91mWARN\x1b[0m] done\n"},
  };
  for (const Case& c : cases) {
    // Cleared so that each case compares only its own line.
    out_.str("");
    SetColor(c.colour);
    c.print("done");
    EXPECT_EQ(out_.str(), c.want);
  }
}

// Text from the service cannot drive the terminal: escape sequences and
// other controls become "?", line feeds, tabs and UTF-8 text stay.
TEST_F(ConsoleTest, ControlCharactersInMessagesAndCellsAreReplaced) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"job \x1b]0;pwned\x07 done", "job ?]0;pwned? done"},
      {"a\rb\bc\x7f" "d", "a?b?c?d"},
      {std::string("nul\0x", 5), "nul?x"},
      {"c1 \xc2\x9b" "31m end \xc2\x85", "c1 ?31m end ?"},
      {"keep\ttab\nand caf\xc3\xa9 \xc2\xa0", "keep\ttab\nand caf\xc3\xa9 \xc2\xa0"},
  };
  for (const Case& c : cases) {
    // Each input is checked both directly and inside a message line, which scrubs only the message
    // part.
    EXPECT_EQ(ReplaceControls(c.in), c.want);
    out_.str("");
    WARN(c.in);
    EXPECT_EQ(out_.str(), "[WARN] " + c.want + "\n");
  }
  // A table cell is scrubbed too: the escape byte is gone and its "?" stands in the rendering.
  const std::string table = GetPrettyString({{"\x1b[2Jx"}}, {"Id"});
  EXPECT_EQ(table.find('\x1b'), std::string::npos) << table;
  EXPECT_NE(table.find("?[2Jx"), std::string::npos) << table;
}

TEST_F(ConsoleTest, ErrorAndExitPrintTheirLineAndEndWithTheirStatus) {
  EXPECT_EQ(StatusOf([] { Error("boom"); }), 255);
  EXPECT_EQ(out_.str(), "[FAILED] boom\n");

  out_.str("");
  // The message's own trailing newline is kept, so the output ends in two newlines.
  EXPECT_EQ(StatusOf([] { Exit("unknown flag: --x\n"); }), 1);
  EXPECT_EQ(out_.str(), "[EXITED] unknown flag: --x\n\n");

  out_.str("");
  SetColor(true);
  EXPECT_EQ(StatusOf([] { Error("boom"); }), 255);
  EXPECT_EQ(out_.str(), "[\x1b[91mFAILED\x1b[0m] boom\n");
  // out_ is not cleared first, so both lines accumulate.
  EXPECT_EQ(StatusOf([] { Exit("bye"); }), 1);
  EXPECT_EQ(out_.str(),
            "[\x1b[91mFAILED\x1b[0m] boom\n[\x1b[91mEXITED\x1b[0m] bye\n");
}

// A plain TEST sets no hook, so the real std::exit runs inside the death-test child; the
// threadsafe style re-executes the test binary for each child.
TEST(ConsoleExitTest, DefaultHandlerEndsTheProcessWithTheStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Error("boom"), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(Exit("bad flag"), ::testing::ExitedWithCode(1), "");
}

TEST_F(ConsoleTest, LoggingShowsZeroPaddedLocalTimeAndColoursOnlyTheWord) {
  // The old TZ is saved and forced to UTC0 so that the fake clock's time prints as given; tzset
  // makes localtime_r use the new zone.
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz != nullptr ? old_tz : "";
  ::setenv("TZ", "UTC0", 1);
  ::tzset();

  using namespace std::chrono;
  // A one-digit month, day, hour, minute and second check the zero padding.
  base::FakeClock clock(sys_days{year{2024} / March / 1} + hours{9} +
                        minutes{5} + seconds{7});
  base::SetClock(&clock);

  Logging("waiting");
  SetColor(true);
  Logging("waiting");
  EXPECT_EQ(out_.str(),
            "[INFO 2024-03-01 09:05:07] waiting\n"
            "[\x1b[92mINFO\x1b[0m 2024-03-01 09:05:07] waiting\n");

  // Puts TZ back as it was, unsetting it if it was absent, so later tests see the machine's zone.
  if (old_tz != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST_F(ConsoleTest, ColourNeedsATerminalNotDumbAndNoNoColor) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    bool terminal;
    bool want;
  };
  // The last case shows that an empty NO_COLOR still turns colour off, because only its presence
  // is checked.
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}}, true, true},
      {{}, true, true},  // TERM unset is not "dumb"
      {{{"TERM", "xterm"}}, false, false},
      {{{"TERM", "dumb"}}, true, false},
      {{{"TERM", "xterm"}, {"NO_COLOR", "1"}}, true, false},
      {{{"TERM", "xterm"}, {"NO_COLOR", ""}}, true, false},
  };
  for (const Case& c : cases) {
    base::SetEnvOverride(c.env);
    EXPECT_EQ(detail::ColorWanted(c.terminal), c.want)
        << "terminal=" << c.terminal << " env size=" << c.env.size();
  }
}

TEST(SDKErrorMsgTest, PicksTheTextByKind) {
  // Builds a service error with an SDK record; passing std::nullopt as the message must give an
  // empty text, not the error's own text.
  auto service = [](std::optional<std::string> message) {
    oxt::Error e("code: 400, bad request id: R", ErrorKind::kService);
    auto sdk = std::make_shared<apicore::SDKError>();
    sdk->Code = "InvalidParameter";
    sdk->StatusCode = 400;
    sdk->Message = std::move(message);
    e.sdk = std::move(sdk);
    return e;
  };
  oxt::Error timeout("read tcp: i/o timeout", ErrorKind::kTimeout);
  timeout.url = "https://oxt.example.test/api/v1/jobs";
  // The transport error has a url too, which shows that only timeouts put the url into the
  // message.
  oxt::Error transport("connection refused", ErrorKind::kTransport);
  transport.url = "https://oxt.example.test/";

  struct Case {
    oxt::Error err;
    std::string want;
  };
  const Case cases[] = {
      {service("code: 400, bad request id: R"), "code: 400, bad request id: R"},
      {service(std::nullopt), ""},
      {oxt::Error("no sdk record", ErrorKind::kService), "no sdk record"},
      {timeout,
       "Connecting url [https://oxt.example.test/api/v1/jobs] timeout, please "
       "retry!"},
      {transport, "connection refused"},
      {oxt::Error("job name is required", ErrorKind::kValidation),
       "job name is required"},
  };
  for (const Case& c : cases) EXPECT_EQ(SDKErrorMsg(c.err), c.want);
}

TEST_F(ConsoleTest, AskForConfirmation) {
  const std::string retry = "Please type yes or no and then press enter:\n";
  struct Case {
    std::string prompt;
    std::string input;
    bool want;
    std::string printed;
  };
  // printed holds everything written to Out(): the question once, then one retry line for each
  // unrecognised answer. For example, "maybe" followed by end of input prints one retry and then
  // takes the default, yes.
  const Case cases[] = {
      {"Sure?", "y\n", true, "Sure? [Y/n]"},
      {"Sure?", "YES\n", true, "Sure? [Y/n]"},
      {"Sure?", "  Yes \r\n", true, "Sure? [Y/n]"},
      {"Sure?", "n\n", false, "Sure? [Y/n]"},
      {"Sure?", "No\n", false, "Sure? [Y/n]"},
      {"Sure?", "NO", false, "Sure? [Y/n]"},  // last line without newline
      {"Sure?", "\n", true, "Sure? [Y/n]"},
      {"Sure?", "   \n", true, "Sure? [Y/n]"},
      {"Sure?", "", true, "Sure? [Y/n]"},  // end of input
      // Several words: a first word of "no" declines, anything else is yes.
      {"Sure?", "no thanks\n", false, "Sure? [Y/n]"},
      {"Sure?", "N   way\n", false, "Sure? [Y/n]"},
      {"Sure?", "yes please\n", true, "Sure? [Y/n]"},
      {"Sure?", "nope not\n", true, "Sure? [Y/n]"},
      // Anything else asks again without repeating the question.
      {"Sure?", "nope\nn\n", false, "Sure? [Y/n]" + retry},
      {"Sure?", "yEs\nmaybe\nno\n", false, "Sure? [Y/n]" + retry + retry},
      {"Sure?", "maybe\n", true, "Sure? [Y/n]" + retry},
      {"", "n\n", false, ""},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    // The stream is local to the loop body, and TearDown resets the input.
    SetInput(&in);
    out_.str("");
    EXPECT_EQ(AskForConfirmation(c.prompt), c.want) << "input: " << c.input;
    EXPECT_EQ(out_.str(), c.printed) << "input: " << c.input;
  }
}

TEST(LineWrapTest, CutsEveryThirtyBytes) {
  const std::string a30(30, 'a'), b30(30, 'b');
  struct Case {
    std::string in;
    std::string want;
  };
  // 61 bytes give three pieces, 30+30+1; exactly 60 bytes give two pieces with no trailing
  // newline.
  const Case cases[] = {
      {"", ""},
      {a30, a30},
      {a30 + "b", a30 + "\nb"},
      {a30 + b30 + "c", a30 + "\n" + b30 + "\nc"},
      {a30 + b30, a30 + "\n" + b30},
      // Blanks are not word boundaries here.
      {"short words do not matter here at all", "short words do not matter here\n at all"},
  };
  for (const Case& c : cases) EXPECT_EQ(LineWrap(c.in), c.want);
}

}  // namespace
}  // namespace oxt::util
