/*
 * Checks the bordered table text exactly as GetPrettyString and PrintPretty produce it, whole
 * table against whole expected string, so every width and padding rule shows in the literal.
 * GetPrettyString draws a rule after every body row, while PrintPretty rules only around the
 * header, after the last body row and around the footer; Printed captures the latter through
 * SetOutput. The cases cover short rows, wrapping past 30 columns, embedded newlines, control
 * characters, wide characters and footers. DisplayWidth and HasControls are also probed at many
 * offsets around the eight-byte blocks.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>

#include "util/console/console.h"

namespace oxt::util {
namespace {

// PrintPretty's output, captured.
std::string Printed(const std::vector<Row>& rows, const Row& header,
                    const Row& footer = {}, bool auto_format = false) {
  std::ostringstream out;
  // Out() is pointed at the local stream for this one call and reset before the stream goes out of
  // scope.
  SetOutput(&out);
  PrintPretty(rows, header, footer, auto_format);
  SetOutput(nullptr);
  return out.str();
}

TEST(TableTest, GridCentredHeaderLeftBodyAndRowSeparators) {
  const std::vector<Row> rows = {{"job-1", "Running"}, {"j2", "Failed"}};
  const Row header = {"Id", "Status"};

  // Widths come from the widest cell: "job-1" is 5 and "Running" 7, so the rule segments are 7 and
  // 9 dashes (width plus two). "Id" is centred in 5: gap 3, one blank left and two right.
  EXPECT_EQ(GetPrettyString(rows, header),
            "+-------+---------+\n"
            "|  Id   | Status  |\n"
            "+-------+---------+\n"
            "| job-1 | Running |\n"
            "+-------+---------+\n"
            "| j2    | Failed  |\n"
            "+-------+---------+\n");

  // The same rows through PrintPretty: no rule between body rows, only after the last one.
  EXPECT_EQ(Printed(rows, header),
            "+-------+---------+\n"
            "|  Id   | Status  |\n"
            "+-------+---------+\n"
            "| job-1 | Running |\n"
            "| j2    | Failed  |\n"
            "+-------+---------+\n");
}

TEST(TableTest, NoRowsDrawsTheHeaderOnly) {
  const std::string want =
      "+----+--------+\n"
      "| Id | Status |\n"
      "+----+--------+\n";
  // With no body rows the header's own rule closes the table, so both forms agree.
  EXPECT_EQ(GetPrettyString({}, {"Id", "Status"}), want);
  EXPECT_EQ(Printed({}, {"Id", "Status"}), want);
}

TEST(TableTest, ShortRowsArePaddedWithEmptyCells) {
  // Three columns because one row has three cells; missing cells, in the header too, are drawn as
  // blanks.
  EXPECT_EQ(GetPrettyString({{"a"}, {"b", "c", "d"}}, {"X", "Y"}),
            "+---+---+---+\n"
            "| X | Y |   |\n"
            "+---+---+---+\n"
            "| a |   |   |\n"
            "+---+---+---+\n"
            "| b | c | d |\n"
            "+---+---+---+\n");
}

TEST(TableTest, WideCellWithBlanksWrapsAtWordBoundaries) {
  // 45 characters: the first 30 end exactly at a word boundary.
  const std::string cell = "alpha bravo charlie delta echo foxtrot hotel!";
  ASSERT_EQ(cell.size(), 45u);
  // The 45-character cell goes to WrapParagraph; "alpha bravo charlie delta echo" is exactly 30,
  // and adding " foxtrot" would pass the limit.
  EXPECT_EQ(GetPrettyString({{"x", cell}}, {"Id", "Description"}),
            "+----+--------------------------------+\n"
            "| Id |          Description           |\n"
            "+----+--------------------------------+\n"
            "| x  | alpha bravo charlie delta echo |\n"
            "|    | foxtrot hotel!                 |\n"
            "+----+--------------------------------+\n");
}

TEST(TableTest, WrapFillsLinesGreedilyAndKeepsLongWordsWhole) {
  // The 40-character word raises the limit to 40: "aa bb" plus it would be 46, so it gets its own
  // line, and the eleven two-letter words (32 wide) fit together after it.
  const std::string word40(40, 'w');
  // The column is 40 wide because of the long word, so the short words
  // around it pack up to that width.
  EXPECT_EQ(GetPrettyString({{"aa bb " + word40 + " cc dd ee ff gg hh ii jj kk ll"}},
                            {"V"}),
            "+------------------------------------------+\n"
            "|                    V                     |\n"
            "+------------------------------------------+\n"
            "| aa bb                                    |\n"
            "| " + word40 + " |\n"
            "| cc dd ee ff gg hh ii jj kk ll            |\n"
            "+------------------------------------------+\n");
}

TEST(TableTest, WideCellWithoutBlanksStaysOnOneLine) {
  const std::string cell(45, 'z');
  // Without blanks the cell is one word; the limit grows to 45 and the column with it.
  EXPECT_EQ(GetPrettyString({{cell}}, {"Name"}),
            "+-----------------------------------------------+\n"
            "|                     Name                      |\n"
            "+-----------------------------------------------+\n"
            "| " + cell + " |\n"
            "+-----------------------------------------------+\n");
}

TEST(TableTest, EmbeddedNewlinesStartNewLinesInTheCell) {
  // The hard-wrapped display name of the job table is the typical user.
  const std::string name = LineWrap(std::string(35, 'n'));
  // The two-line cell makes the row two lines high, so "b" gets a blank line below it. The 35 n's
  // arrive as 30 and 5 only because LineWrap put a newline there; an unbroken run would stay
  // whole.
  EXPECT_EQ(GetPrettyString({{"line one\nline 2", "b"}, {"c", name}},
                            {"A", "B"}),
            "+----------+--------------------------------+\n"
            "|    A     |               B                |\n"
            "+----------+--------------------------------+\n"
            "| line one | b                              |\n"
            "| line 2   |                                |\n"
            "+----------+--------------------------------+\n"
            "| c        | nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn |\n"
            "|          | nnnnn                          |\n"
            "+----------+--------------------------------+\n");
}

// ESC and the two-byte U+0085 become "?", "\r" before or ending a line is dropped, and the tab is
// kept but counted zero columns, so its 8 bytes fill a column of width 7.
TEST(TableTest, ControlCharactersAreShownAsQuestionMarksAndLineEndsDropped) {
  // Plain cells are drawn from the caller's text; these take the other path.
  EXPECT_EQ(GetPrettyString({{"a\x1b[31mb", "x\r\ny\r"}, {"\xc2\x85z", "tab\there"}},
                            {"A", "B"}),
            "+---------+---------+\n"
            "|    A    |    B    |\n"
            "+---------+---------+\n"
            "| a?[31mb | x       |\n"
            "|         | y       |\n"
            "+---------+---------+\n"
            "| ?z      | tab\there |\n"
            "+---------+---------+\n");
}

TEST(TableTest, WideCharactersTakeTwoColumns) {
  // Each CJK character counts two columns, so "名字" is 4 wide, as wide as "Name".
  EXPECT_EQ(GetPrettyString({{"名字", "1"}, {"ab", "2"}}, {"Name", "No"}),
            "+------+----+\n"
            "| Name | No |\n"
            "+------+----+\n"
            "| 名字 | 1  |\n"
            "+------+----+\n"
            "| ab   | 2  |\n"
            "+------+----+\n");
}

TEST(TableTest, DisplayWidth) {
  struct Case {
    std::string text;
    std::size_t want;
  };
  const Case cases[] = {
      {"", 0},          {"abc", 3},       {"名字", 4},
      {"e\u0301", 1},   // combining accent takes no column
      {"\xff" "a", 2},  // an invalid byte counts as one column
      {"ａｂ", 4},      // full-width letters
      {"a\tb\x7f\x01 ~", 4},  // ASCII control characters take no column
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::DisplayWidth(c.text), c.want) << c.text;
  }
  // Long plain runs are counted in blocks: a control character, DEL or a
  // wide character at any place within or after them still counts right,
  // and HasControls finds the control characters there.
  for (std::size_t at = 0; at < 20; ++at) {
    // Offsets 0 to 19 put the odd piece inside, at the edge of and past the first eight-byte
    // block, so both loops of PrintablePrefix meet it; the newline counts zero columns yet is not
    // reported by HasControls.
    for (const auto& [odd, width, control] :
         {std::tuple{std::string("\x01"), 0u, true}, std::tuple{std::string("\x7f"), 0u, true},
          std::tuple{std::string("\n"), 0u, false}, std::tuple{std::string("名"), 2u, false},
          std::tuple{std::string("\xc2\x85"), 0u, true}}) {
      const std::string text = std::string(at, 'x') + odd + std::string(11, 'y');
      EXPECT_EQ(detail::DisplayWidth(text), at + width + 11) << at;
      EXPECT_EQ(HasControls(text), control) << at;
    }
  }
}

TEST(TableTest, FooterIsCentredBelowTheBody) {
  const std::vector<Row> rows = {{"cs-1", "demo"}, {"cs-2", "other"}};
  const Row header = {"CodeSourceId", "DisplayName"};
  const Row footer = {"Total", "12"};
  // The footer is centred: "Total" in a 12-wide column leaves 7 blanks, 3 left and 4 right.
  EXPECT_EQ(Printed(rows, header, footer),
            "+--------------+-------------+\n"
            "| CodeSourceId | DisplayName |\n"
            "+--------------+-------------+\n"
            "| cs-1         | demo        |\n"
            "| cs-2         | other       |\n"
            "+--------------+-------------+\n"
            "|    Total     |     12      |\n"
            "+--------------+-------------+\n");
  // With no body rows the footer follows the header's rule directly.
  EXPECT_EQ(Printed({}, header, footer),
            "+--------------+-------------+\n"
            "| CodeSourceId | DisplayName |\n"
            "+--------------+-------------+\n"
            "|    Total     |     12      |\n"
            "+--------------+-------------+\n");
}

TEST(TableTest, AutoFormatUpperCasesHeadingsOnly) {
  const std::vector<Row> rows = {{"job_1", "ok"}};
  // auto_format upper-cases the header and turns "_" into a blank; body and footer cells keep
  // their text.
  EXPECT_EQ(GetPrettyString(rows, {"job_id", "Status"}, {"total_x", "1"}, true),
            "+---------+--------+\n"
            "| JOB ID  | STATUS |\n"
            "+---------+--------+\n"
            "| job_1   | ok     |\n"
            "+---------+--------+\n"
            "| total_x |   1    |\n"
            "+---------+--------+\n");
  EXPECT_EQ(GetPrettyString({{"job_1"}}, {"job_id"}),
            "+--------+\n"
            "| job_id |\n"
            "+--------+\n"
            "| job_1  |\n"
            "+--------+\n");
}

}  // namespace
}  // namespace oxt::util
