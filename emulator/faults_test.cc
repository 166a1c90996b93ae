/*
 * Tests fault parsing and FaultTable::Take: skips and counts spent only by matching calls, Skip
 * validation, and faults that act only on the connection.
 */
#include "faults.h"

#include <gtest/gtest.h>

namespace oxt::emulator {
namespace {

// Parses text that must be a valid fault; otherwise it records a failure and returns a default
// Fault, so the test goes on.
Fault MustParse(std::string_view text) {
  auto v = apicore::json::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  auto f = ParseFault(v ? *v : apicore::json::Value());
  EXPECT_TRUE(f.has_value()) << text;
  return f ? *f : Fault{};
}

TEST(FaultTableTest, SkippedCallsAreServedBeforeTheFaultApplies) {
  FaultTable table;
  table.Add(MustParse(R"({"Action": "DeleteJob", "Skip": 2, "Count": 2, "Status": 500})"));
  std::vector<bool> faulted;
  // Skip 2, then Count 2, over five calls: two served, two faulted, and the fifth finds the table
  // empty.
  for (int i = 0; i < 5; ++i) faulted.push_back(table.Take("DeleteJob").has_value());
  EXPECT_EQ(faulted, (std::vector<bool>{false, false, true, true, false}));
  // Other actions neither skip nor use it up.
  table.Add(MustParse(R"({"Action": "DeleteJob", "Skip": 1, "Status": 500})"));
  // GetJob neither matches nor spends the skip, so the next DeleteJob still uses up the one skip.
  EXPECT_FALSE(table.Take("GetJob").has_value());
  EXPECT_FALSE(table.Take("DeleteJob").has_value());
  EXPECT_TRUE(table.Take("DeleteJob").has_value());
  EXPECT_EQ(table.size(), 0u);
}

TEST(FaultTableTest, SkipMustBeACount) {
  for (const char* text : {R"({"Action": "GetJob", "Skip": -1, "Status": 500})",
                           R"({"Action": "GetJob", "Skip": "2", "Status": 500})"}) {
    auto v = apicore::json::Parse(text);
    ASSERT_TRUE(v.has_value());
    EXPECT_FALSE(ParseFault(*v).has_value()) << text;
  }
}

TEST(FaultTableTest, ConnectionFaultsStandAloneAndCheckTheirValues) {
  // TruncateAt alone is a valid fault and leaves the status unset.
  const Fault cut = MustParse(R"({"Action": "GetJob", "TruncateAt": 5})");
  EXPECT_EQ(cut.truncate_at, 5);
  EXPECT_FALSE(cut.status.has_value());
  EXPECT_TRUE(MustParse(R"({"Action": "*", "Reset": true})").reset);
  EXPECT_EQ(MustParse(R"({"Action": "ListJobs", "BodyBytes": 1048576})").body_bytes, 1048576);
  // A negative truncation, a number for Reset, BodyBytes below 16, and Reset false with no other
  // effect are each refused.
  for (const char* text : {R"({"Action": "GetJob", "TruncateAt": -1})",
                           R"({"Action": "GetJob", "Reset": 1})",
                           R"({"Action": "GetJob", "BodyBytes": 3})",
                           R"({"Action": "GetJob", "Reset": false})"}) {
    auto v = apicore::json::Parse(text);
    ASSERT_TRUE(v.has_value());
    EXPECT_FALSE(ParseFault(*v).has_value()) << text;
  }
}

}  // namespace
}  // namespace oxt::emulator
