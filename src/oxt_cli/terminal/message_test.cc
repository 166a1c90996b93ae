#include "oxt_cli/terminal/message.h"

#include <gtest/gtest.h>

namespace oxt::terminal {
namespace {

TEST(MessageTest, EncodesFourMembersInOrderCompactly) {
  struct Case {
    Message message;
    std::string want;
  };
  const Case cases[] = {
      {ResizeMessage(24, 80), R"({"operation":"resize","data":"","rows":24,"cols":80})"},
      {StdinMessage("ls -l\r"), R"({"operation":"stdin","data":"ls -l\r","rows":0,"cols":0})"},
      // Quotes, backslashes, control bytes and escape sequences survive.
      {StdinMessage("\"\\\x1b[A\x03"),
       R"({"operation":"stdin","data":"\"\\\u001b[A\u0003","rows":0,"cols":0})"},
      // UTF-8 passes unchanged; a byte that is not UTF-8 becomes U+FFFD.
      {StdinMessage("\xc3\xa9\xff"),
       "{\"operation\":\"stdin\",\"data\":\"\xc3\xa9\\ufffd\",\"rows\":0,\"cols\":0}"},
      {ResizeMessage(65535, 1), R"({"operation":"resize","data":"","rows":65535,"cols":1})"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeMessage(c.message), c.want);
}

TEST(MessageTest, DecodesWhatTheServiceSends) {
  auto m = DecodeMessage(R"({"operation":"stdout","data":"\u001b[31mred\r\n","rows":0,"cols":0})");
  ASSERT_TRUE(m) << m.error().text;
  EXPECT_EQ(m->Operation, "stdout");
  EXPECT_EQ(m->Data, "\x1b[31mred\r\n");
  EXPECT_TRUE(IsStdout(*m));

  // Missing and null members keep their zero value; unknown ones are ignored.
  m = DecodeMessage(R"({"data":"x","rows":null,"extra":[1,2]})");
  ASSERT_TRUE(m) << m.error().text;
  EXPECT_EQ(m->Operation, "");
  EXPECT_EQ(m->Data, "x");
  EXPECT_FALSE(IsStdout(*m));

  m = DecodeMessage(R"({"operation":"resize","rows":40,"cols":120})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Rows, 40);
  EXPECT_EQ(m->Cols, 120);
}

TEST(MessageTest, StdoutOperationIgnoresCase) {
  for (const char* op : {"stdout", "STDOUT", "StdOut"}) {
    EXPECT_TRUE(IsStdout(Message{op, "", 0, 0})) << op;
  }
  for (const char* op : {"stdin", "stdout ", "heartbeat", ""}) {
    EXPECT_FALSE(IsStdout(Message{op, "", 0, 0})) << op;
  }
}

TEST(MessageTest, RejectsTextOfAnotherShape) {
  const char* const bad[] = {
      "not json",
      "[]",
      "\"stdout\"",
      R"({"operation":1})",
      R"({"operation":"stdout","data":["a"]})",
      R"({"rows":-1})",
      R"({"cols":65536})",
      R"({"rows":1.5})",
      R"({"rows":"3"})",
      R"({"operation":"stdout"} trailing)",
  };
  for (const char* text : bad) {
    auto m = DecodeMessage(text);
    ASSERT_FALSE(m) << text;
    EXPECT_FALSE(m.error().text.empty()) << text;
  }
}

TEST(MessageTest, QuotesBytesForTheBinaryFrameLine) {
  struct Case {
    std::string bytes;
    std::string want;
  };
  const Case cases[] = {
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1b\x7f", 4), R"("\x00\x01\x1b\x7f")"},
      {"\xff\xfe", R"("\xff\xfe")"},
      {"caf\xc3\xa9 \xe6\x97\xa5", "\"caf\xc3\xa9 \xe6\x97\xa5\""},
      {"\xc2\x85", R"("\u0085")"},  // a C1 control character
      {"\xe6\x97", R"("\xe6\x97")"},  // a cut character
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteBytes(c.bytes), c.want) << c.want;
}

}  // namespace
}  // namespace oxt::terminal
