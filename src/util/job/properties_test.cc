/*
 * Tests ParseProperties and ExpandEnvReferences with tables of input text, each paired with the
 * expected key/value map or the expected error text. The fixture installs an environment override
 * holding HOME and EMPTY before each test and clears it afterwards, so ${HOME} always expands to
 * the same value whatever the real environment holds. Cases cover line syntax (separators,
 * comments, line endings, continuations, escapes, unicode escapes), ${...} expansion from the file
 * and the environment, the error texts for cycles, unclosed references, malformed escapes and
 * invalid UTF-8, and the bounds on expansion depth and size.
 */
#include "util/job/properties.h"

#include <gtest/gtest.h>

#include "base/env.h"

namespace oxt::util {
namespace {

using Map = std::map<std::string, std::string, std::less<>>;

class PropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // EMPTY is set but empty, so the expansion cases can show that it expands the same way an
    // unset variable does.
    base::SetEnvOverride(std::map<std::string, std::string>{
        {"HOME", "/home/me"}, {"EMPTY", ""}});
  }
  // Passing nullopt resets the override after every test, including the one that replaces it
  // partway through.
  void TearDown() override { base::SetEnvOverride(std::nullopt); }
};

TEST_F(PropertiesTest, Syntax) {
  struct Case {
    std::string name;
    std::string text;
    Map want;
  };
  // Only the first separator and the blanks around it are consumed, so "e = : 5" keeps ": 5" as
  // its value. A continued line loses its leading blanks but the blank before the backslash stays,
  // so "one \" plus "    two" gives "one two". "x\\\\" is an escaped backslash, so the next line
  // is its own entry. A lone high surrogate is replaced rather than rejected, and the following x
  // is kept.
  const Case cases[] = {
      {"separators", "a=1\nb:2\nc 3\nd\t=\t4\ne = : 5\n",
       {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", ": 5"}}},
      {"leading blanks skipped, trailing kept", " \t\fkey = v  \n",
       {{"key", "v  "}}},
      {"key without value", "alone\nspaced   \n", {{"alone", ""}, {"spaced", ""}}},
      {"empty key", "=v\n", {{"", "v"}}},
      {"comments and empty lines", "# c=1\n  ! d=2\n\n\t\ne=3\nf=#not a comment\n",
       {{"e", "3"}, {"f", "#not a comment"}}},
      {"line endings", "a=1\r\nb=2\rc=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {"continuation", "a=one \\\n    two\\\n\tthree\nb=x\n",
       {{"a", "one twothree"}, {"b", "x"}}},
      {"escaped backslash is no continuation", "a=x\\\\\nb=y\n",
       {{"a", "x\\"}, {"b", "y"}}},
      {"continuation into a comment-like line", "a=1\\\n # two\n",
       {{"a", "1# two"}}},
      {"continuation at end of file", "a=1\\", {{"a", "1"}}},
      {"comment lines do not continue", "# a \\\nb=2\n", {{"b", "2"}}},
      {"escapes", "a=\\t\\n\\r\\f\\q\\\\\\=\n", {{"a", "\t\n\r\fq\\="}}},
      {"escaped separators in keys", "my\\ key\\:x\\=y = v\n",
       {{"my key:x=y", "v"}}},
      {"unicode escapes", "a=\\u00e9\\u4E2D\\ud83d\\ude00\n",
       {{"a", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"}}},
      {"lone surrogate", "a=\\ud83dx\n", {{"a", "\xEF\xBF\xBDx"}}},
      {"utf-8 text", "\xC3\xA9=\xE4\xB8\xAD\n", {{"\xC3\xA9", "\xE4\xB8\xAD"}}},
      {"last duplicate wins", "a=1\nb=2\na=3\n", {{"a", "3"}, {"b", "2"}}},
  };
  // ASSERT_TRUE returns from the whole test body, so one failing parse hides every case after it.
  // The streamed error text, read only on failure, shows why that parse failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ParseProperties(c.text);
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(got->values(), c.want);
  }
}

TEST_F(PropertiesTest, Expansion) {
  struct Case {
    std::string name;
    std::string text;
    Map want;
  };
  // References resolve against the whole file regardless of order, and keys in the file shadow the
  // environment. "$HOME" and "$ {x}" stay literal. "\${a}" still expands because the backslash
  // escape is consumed like "\q", which leaves ${a} behind.
  const Case cases[] = {
      {"from the file", "a=x\nb=${a}/${a}\n", {{"a", "x"}, {"b", "x/x"}}},
      {"defined later", "b=${a}!\na=x\n", {{"a", "x"}, {"b", "x!"}}},
      {"recursive", "a=${b}\nb=${c}\nc=z\n", {{"a", "z"}, {"b", "z"}, {"c", "z"}}},
      {"file before environment", "HOME=/srv\nd=${HOME}/data\n",
       {{"HOME", "/srv"}, {"d", "/srv/data"}}},
      {"environment", "d=${HOME}/data\n", {{"d", "/home/me/data"}}},
      {"unset variable is empty", "d=[${NOPE}][${EMPTY}]\n", {{"d", "[][]"}}},
      {"dollar without brace", "d=$HOME $ {x}\n", {{"d", "$HOME $ {x}"}}},
      {"escaped reference still expands", "a=1\nb=\\${a}\n", {{"a", "1"}, {"b", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ParseProperties(c.text);
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(got->values(), c.want);
  }
}

TEST_F(PropertiesTest, EnvironmentValuesAreNotExpandedAgain) {
  // X's value would be a self-reference and an unclosed reference if expanded again, yet d
  // receives it verbatim.
  base::SetEnvOverride(std::map<std::string, std::string>{{"X", "${X}${Y"}});
  auto got = ParseProperties("d=${X}\n");
  ASSERT_TRUE(got.has_value()) << got.error().text;
  // Find is dereferenced directly, so the test assumes the key is present once parsing has
  // succeeded.
  EXPECT_EQ(*got->Find("d"), "${X}${Y");
}

TEST_F(PropertiesTest, InvalidFiles) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;  // expected error text
  };
  const Case cases[] = {
      {"self reference", "a=${a}\n",
       "circular reference: \"a\" -> \"a\""},
      {"cycle", "a=x${b}\nb=${c}\nc=${a}\n",
       "circular reference: \"a\" -> \"b\" -> \"c\" -> \"a\""},
      {"unclosed", "a=${HOME\n", "unclosed ${ in the value of key \"a\""},
      {"unclosed after a good one", "a=${HOME}${\n",
       "unclosed ${ in the value of key \"a\""},
      {"bad unicode escape", "a=1\n\n# c\nsecret=x\\u12g4\n",
       "malformed \\uxxxx escape in the value of key \"secret\" on line 4"},
      {"short unicode escape in a continued value", "a=\\\n  \\u12\n",
       "malformed \\uxxxx escape in the value of key \"a\" on line 1"},
      {"bad unicode escape in a key", "\\u00zz=1\n",
       "malformed \\uxxxx escape in the key on line 1"},
      {"not utf-8", "a=\xE9t\xE9\n", "the file is not valid UTF-8 text"},
      {"overlong utf-8", "a=\xC0\xAF\n", "the file is not valid UTF-8 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ParseProperties(c.text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, ErrorKind::kParse);
    EXPECT_EQ(got.error().text, c.error);
  }
}

// k0 -> k1 -> ... -> k<levels>, the last one plain.
std::string Chain(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) {
    text += "k" + std::to_string(i) + "=${k" + std::to_string(i + 1) + "}\n";
  }
  // For example, Chain(2) returns "k0=${k1}\nk1=${k2}\nk2=end\n", so k0 resolves through two
  // references to "end".
  return text + "k" + std::to_string(levels) + "=end\n";
}

TEST_F(PropertiesTest, NestingLimit) {
  // A chain exactly kMaxExpansionDepth references long must still resolve; one more must fail.
  auto ok = ParseProperties(Chain(kMaxExpansionDepth));
  ASSERT_TRUE(ok.has_value()) << ok.error().text;
  EXPECT_EQ(*ok->Find("k0"), "end");

  auto deep = ParseProperties(Chain(kMaxExpansionDepth + 1));
  ASSERT_FALSE(deep.has_value());
  // The expected text fixes the number 64, so changing kMaxExpansionDepth also means changing this
  // string.
  EXPECT_EQ(deep.error().text,
            "references in the value of key \"k0\" are nested more than 64 "
            "levels deep");
}

TEST_F(PropertiesTest, ExpansionSizeIsBounded) {
  // Each level doubles the text: 2^40 bytes if nothing stopped it.
  std::string text = "k40=xxxxxxxxxxxxxxxx\n";
  // k40 holds 16 bytes and each lower key holds two copies of the key above it. So k20 is 16 *
  // 2^20 bytes (16 MiB), and k19 is already twice that.
  for (int i = 39; i >= 0; --i) {
    text += "k" + std::to_string(i) + "=${k" + std::to_string(i + 1) + "}${k" +
            std::to_string(i + 1) + "}\n";
  }
  auto got = ParseProperties(text);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text, "references expand to more than 16 MiB");
}

TEST_F(PropertiesTest, LongContinuationRunsJoinWhole) {
  // 1.3 MB in one logical line of 200000 pieces, some ending in an escaped
  // backslash before the continuation (three backslashes: one kept).
  std::string text = "a=";
  std::string want;
  for (int i = 0; i < 200000; ++i) {
    // Every 1000th piece is x followed by three backslashes: the first two form an escaped
    // backslash and the third continues the line. Each other piece is xyz, a backslash, a newline
    // and two blanks, and the blanks are dropped when the lines are joined.
    if (i % 1000 == 999) {
      text += "x\\\\\\\n";
      want += "x\\";
    } else {
      text += "xyz\\\n  ";
      want += "xyz";
    }
  }
  text += "end\nb=2\n";
  // want ends up 199800*3 + 200*2 + 3 = 599803 characters long.
  want += "end";
  auto got = ParseProperties(text);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  EXPECT_EQ(got->values(), (Map{{"a", want}, {"b", "2"}}));
}

TEST_F(PropertiesTest, ExpandEnvReferences) {
  // NOPE is unset and expands to nothing, so "${NOPE}tf.properties" becomes "tf.properties".
  EXPECT_EQ(ExpandEnvReferences("${HOME}/jobs/${NOPE}tf.properties").value(),
            "/home/me/jobs/tf.properties");
  EXPECT_EQ(ExpandEnvReferences("plain/$HOME").value(), "plain/$HOME");
  auto bad = ExpandEnvReferences("${HOME/x");
  ASSERT_FALSE(bad.has_value());
  // Here the error names the job file path instead of a key.
  EXPECT_EQ(bad.error().text, "unclosed ${ in the job file path");
}

}  // namespace
}  // namespace oxt::util
