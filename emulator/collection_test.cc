/*
 * Tests Collection and ListQueryFrom. A fixture adds four records one fake second apart and checks
 * the generated IDs, create stamps, filtering, sorting, paging, the update and remove rules, query
 * parsing and seeding. Fixed names, types and sizes make each expected order computable by hand.
 */
#include "collection.h"

#include <gtest/gtest.h>

namespace oxt::emulator {
namespace {

// Size is stored as a JSON number, so sorting by Size goes through numeric comparison.
json::Object Rec(std::string name, std::string type, int size) {
  json::Object o;
  o.Set("DisplayName", std::move(name));
  o.Set("Type", std::move(type));
  o.Set("Size", size);
  return o;
}

// Reduces a page to its DisplayName texts in page order, for direct comparison with the expected
// lists.
std::vector<std::string> Names(const CollectionPage& page) {
  std::vector<std::string> out;
  for (const json::Value& v : page.items) out.push_back(MemberText(v.AsObject(), "DisplayName"));
  return out;
}

class CollectionTest : public ::testing::Test {
 protected:
  // The clock advances after each Add, so create times strictly increase in ID order. The types
  // mix "oss" and "OSS" to exercise case-insensitive equality.
  void SetUp() override {
    for (auto [name, type, size] : {std::tuple{"alpha", "oss", 3}, {"Beta", "nas", 10},
                                    {"gamma", "OSS", 2}, {"alphabet", "nas", 7}}) {
      ids.push_back(c.Add(Rec(name, type, size)));
      clock.Advance(std::chrono::seconds(1));
    }
  }
  // A fixed start time makes every stamped timestamp exact and repeatable.
  base::FakeClock clock{std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 50)};
  // Positional settings: ID member, prefix, default sort member, then the fake clock.
  Collection c{{"SourceId", "src-", "GmtCreateTime", &clock}};
  std::vector<std::string> ids;
};

// src-0002 was added after one advance, so its create time is the start plus one second.
// "src-0003" is already taken, so the counter moves from 4 to 5.
TEST_F(CollectionTest, AddGivesFreshIdsAndTimestamps) {
  EXPECT_EQ(ids, (std::vector<std::string>{"src-0001", "src-0002", "src-0003", "src-0004"}));
  const json::Object* r = c.Find("src-0002");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(MemberText(*r, "GmtCreateTime"), "2019-12-20T00:00:01Z");
  // A record that names its own ID keeps it; a taken ID is not reused.
  json::Object own = Rec("own", "oss", 1);
  own.Set("SourceId", "src-0003");
  EXPECT_EQ(c.Add(std::move(own)), "src-0005");
  own = Rec("mine", "oss", 1);
  own.Set("SourceId", "mine-1");
  EXPECT_EQ(c.Add(std::move(own)), "mine-1");
}

// Each case lists the expected names and the total matches. Descending order by create time puts
// the last-added "alphabet" first.
TEST_F(CollectionTest, ListFiltersSortsAndPages) {
  struct Case {
    const char* what;
    CollectionQuery query;
    std::vector<std::string> want;
    std::int64_t total;
  };
  // Numeric sizes 2, 3, 7, 10 give gamma, alpha, alphabet, Beta, whereas text order would put "10"
  // first. On the second page of size 3 only index 3 of 4 remains: alpha.
  const Case cases[] = {
      {"newest first by default", {}, {"alphabet", "gamma", "Beta", "alpha"}, 4},
      {"ascending", {.ascending = true}, {"alpha", "Beta", "gamma", "alphabet"}, 4},
      {"numbers by value", {.sort_by = "Size", .ascending = true},
       {"gamma", "alpha", "alphabet", "Beta"}, 4},
      {"equals ignores case", {.equals = {{"Type", "oss"}}}, {"gamma", "alpha"}, 2},
      {"contains ignores case", {.contains = {{"DisplayName", "ALPHA"}}}, {"alphabet", "alpha"}, 2},
      {"empty filter value keeps all", {.equals = {{"Type", ""}}},
       {"alphabet", "gamma", "Beta", "alpha"}, 4},
      {"second page", {.page_number = 2, .page_size = 3}, {"alpha"}, 4},
      {"page past the end", {.page_number = 3, .page_size = 3}, {}, 4},
      {"no paging", {.page_size = 0}, {"alphabet", "gamma", "Beta", "alpha"}, 4},
  };
  for (const Case& k : cases) {
    CollectionPage page = c.List(k.query);
    EXPECT_EQ(Names(page), k.want) << k.what;
    EXPECT_EQ(page.total_count, k.total) << k.what;
  }
}

// The attempt to change SourceId to "stolen" must leave the ID intact. A second Remove of the same
// ID reports false.
TEST_F(CollectionTest, UpdateAndRemove) {
  json::Object changes;
  changes.Set("Type", "cpfs");
  changes.Set("SourceId", "stolen");
  ASSERT_TRUE(c.Update(ids[0], changes));
  EXPECT_EQ(MemberText(*c.Find(ids[0]), "Type"), "cpfs");
  EXPECT_EQ(MemberText(*c.Find(ids[0]), "SourceId"), ids[0]);
  EXPECT_FALSE(c.Update("missing", changes));
  EXPECT_TRUE(c.Remove(ids[0]));
  EXPECT_FALSE(c.Remove(ids[0]));
  EXPECT_EQ(c.size(), 3u);
}

// "ASC" passes through lower-casing. Each bad map breaks exactly one rule: an unknown order, a
// size of 0, a non-number, a size over 1000.
TEST(CollectionQueryTest, SharedListParameters) {
  auto q = ListQueryFrom({{"SortBy", "Size"}, {"Order", "ASC"}, {"PageNumber", "2"},
                          {"PageSize", "50"}});
  ASSERT_TRUE(q);
  EXPECT_EQ(q->sort_by, "Size");
  EXPECT_TRUE(q->ascending);
  EXPECT_EQ(q->page_number, 2);
  EXPECT_EQ(q->page_size, 50);
  for (auto bad : {std::map<std::string, std::string>{{"Order", "up"}},
                   {{"PageSize", "0"}}, {{"PageNumber", "x"}}, {{"PageSize", "1001"}}}) {
    EXPECT_FALSE(ListQueryFrom(bad)) << bad.begin()->first;
  }
}

// The record added before Load must be gone. The unnamed seed receives q-0002 because q-0001 is
// already taken by the first seed.
TEST(CollectionLoadTest, SeedReplacesRecordsAndRejectsNonObjects) {
  Collection c({"Id", "q-"});
  c.Add(json::Object{});
  auto seed = json::Parse(R"([{"Id":"q-0001","Name":"a"},{"Name":"b"}])");
  ASSERT_TRUE(seed);
  ASSERT_TRUE(c.Load(*seed, "Quotas"));
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(MemberText(*c.Find("q-0001"), "Name"), "a");
  EXPECT_EQ(MemberText(*c.Find("q-0002"), "Name"), "b");
  // The second element is the number 3, so the error names index 1.
  auto bad = c.Load(*json::Parse(R"([{"Id":"x"}, 3])"), "Quotas");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "Quotas[1] must be an object");
}

}  // namespace
}  // namespace oxt::emulator
