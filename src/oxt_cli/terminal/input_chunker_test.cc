#include "oxt_cli/terminal/input_chunker.h"

#include <gtest/gtest.h>

#include <vector>

#include "oxt_cli/terminal/utf8.h"

namespace oxt::terminal {
namespace {

TEST(Utf8Test, FindsTheCutCharacterAtTheEnd) {
  struct Case {
    std::string text;
    size_t want;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 0},
      {"a\xc3", 1},              // first byte of a two-byte character
      {"a\xc3\xa9", 0},          // complete
      {"\xe6", 1},               // three-byte character, one byte in
      {"\xe6\x97", 2},           // two bytes in
      {"\xe6\x97\xa5", 0},       // complete
      {"\xf0\x9f\x98", 3},       // four-byte character, three bytes in
      {"\xf0\x9f\x98\x80", 0},   // complete
      {"\x80\x80\x80", 0},       // stray continuation bytes: nothing to wait for
      {"\xff", 0},               // never a lead byte
      {"\xc0", 0},               // overlong lead
      {"\xe0\x80", 0},           // would be overlong
      {"\xed\xa0", 0},           // would be a surrogate
      {"\xf4\x90", 0},           // would exceed U+10FFFF
      {"a\x80", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IncompleteUtf8Tail(c.text), c.want) << testing::PrintToString(c.text);
  }
}

// Feeds reads through a chunker as the send loop does and returns the
// chunks it would send.
std::vector<std::string> Chunks(const std::vector<std::string>& reads) {
  InputChunker chunker;
  std::vector<std::string> out;
  for (const std::string& r : reads) {
    EXPECT_LE(r.size(), chunker.NextReadSize()) << "read larger than allowed";
    std::string chunk = chunker.Take(r);
    if (!chunk.empty()) out.push_back(std::move(chunk));
  }
  return out;
}

TEST(InputChunkerTest, CarriesACutCharacterToTheNextChunk) {
  struct Case {
    std::vector<std::string> reads;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{"ls\r"}, {"ls\r"}},
      {{"a\xe6", "\x97\xa5" "b"}, {"a", "\xe6\x97\xa5" "b"}},
      {{"\xe6", "\x97", "\xa5"}, {"\xe6\x97\xa5"}},
      {{"\xf0\x9f", "\x98\x80"}, {"\xf0\x9f\x98\x80"}},
      // A lead byte followed by something else is sent as it is.
      {{"\xe6", "x"}, {"\xe6x"}},
      {{"\x03"}, {"\x03"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Chunks(c.reads), c.want);
}

TEST(InputChunkerTest, NoChunkExceeds128Bytes) {
  InputChunker chunker;
  EXPECT_EQ(chunker.NextReadSize(), 128u);
  // 127 ASCII bytes and the first two bytes of a three-byte character.
  std::string first(126, 'a');
  first += "\xe6\x97";
  ASSERT_EQ(first.size(), 128u);
  EXPECT_EQ(chunker.Take(first), std::string(126, 'a'));
  EXPECT_EQ(chunker.NextReadSize(), 126u);
  // The next read fills the allowance exactly; the chunk is 128 bytes.
  std::string second = "\xa5";
  second += std::string(125, 'b');
  const std::string chunk = chunker.Take(second);
  EXPECT_EQ(chunk.size(), 128u);
  EXPECT_EQ(chunk, "\xe6\x97\xa5" + std::string(125, 'b'));
  EXPECT_EQ(chunker.NextReadSize(), 128u);
}

}  // namespace
}  // namespace oxt::terminal
