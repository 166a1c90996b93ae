/*
 * Tests the echo shell by feeding typed bytes and comparing the resulting actions, flattened to
 * one string, with what a terminal would show.
 */
#include "echo_shell.h"

#include <gtest/gtest.h>

namespace oxt::emulator {
namespace {

// The actions as one readable text: output as it is, other actions tagged.
std::string Show(const std::vector<ShellAction>& actions) {
  // Frames and closes are tagged in place, so their order among the output is visible.
  std::string out;
  for (const ShellAction& a : actions) {
    switch (a.kind) {
      case ShellAction::kOutput: out += a.data; break;
      case ShellAction::kTextFrame: out += "<text:" + a.data + ">"; break;
      case ShellAction::kBinaryFrame: out += "<binary>"; break;
      case ShellAction::kClose: out += "<close>"; break;
    }
  }
  return out;
}

TEST(EchoShellTest, EchoesEditsAndAnswersItsWords) {
  EchoShell shell("j1-worker-0", "/bin/sh");
  EXPECT_EQ(Show(shell.Start()),
            "oxt-emulator echo shell in pod j1-worker-0 (asked for /bin/sh); type exit to "
            "leave\r\n$ ");
  struct Step {
    std::string typed;
    std::string shown;
  };
  // The steps share one shell, and an input may stop mid-line: "hi" is typed in one step and
  // submitted in the next.
  const Step steps[] = {
      {"hi", "hi"},
      {"\r", "\r\nhi\r\n$ "},
      {"ab\x7f" "c\r", "ab\b \bc\r\nac\r\n$ "},
      {"x\xc3\xa9\x7f\r", "x\xc3\xa9\b \b\r\nx\r\n$ "},  // backspace drops a whole character
      {"abc\x03", "abc^C\r\n$ "},
      {"size\r", "size\r\nrows 0 cols 0\r\n$ "},
      {"heartbeat\r",
       "heartbeat\r\n<text:{\"operation\":\"heartbeat\",\"data\":\"\",\"rows\":0,\"cols\":0}>$ "},
      {"binary\r", "binary\r\n<binary>$ "},
      {"badframe\r", "badframe\r\n<text:this is not a message>"},
      {"exit\rignored", "exit\r\n<close>"},
  };
  for (const Step& s : steps) EXPECT_EQ(Show(shell.Input(s.typed)), s.shown) << s.typed;
}

TEST(EchoShellTest, ReportsTheLastSizeAndEndsOnCtrlDOfAnEmptyLine) {
  EchoShell shell("p", "sh");
  shell.Resize(40, 120);
  EXPECT_EQ(Show(shell.Input("size\r")), "size\r\nrows 40 cols 120\r\n$ ");
  EXPECT_EQ(Show(shell.Input("a\x04")), "a");  // not empty: ignored
  // Ctrl-C empties the pending "a", so the following Ctrl-D sees an empty line and closes the
  // session.
  EXPECT_EQ(Show(shell.Input("\x03\x04")), "^C\r\n$ exit\r\n<close>");
}

}  // namespace
}  // namespace oxt::emulator
