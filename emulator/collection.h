#pragma once

// A generic in-memory family of service resources (code sources, data
// sources, tensorboards, images, quotas, workspaces, ...): records in the
// shape the service returns them, keyed by their ID member, with the
// filtering, sorting and paging that the service's list operations share.
// Each family's handlers decide which fields a create or update takes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apicore/json/value.h"
#include "base/clock.h"
#include "base/error.h"

namespace oxt::emulator {

namespace json = oxt::apicore::json;

struct CollectionSettings {
  // The member that holds each record's ID ("CodeSourceId").
  std::string id_key;
  // New IDs are this prefix followed by a counter ("cs-" -> "cs-0001").
  std::string id_prefix;
  // Sort member when a list names none, and its default direction.
  std::string default_sort = "GmtCreateTime";
  base::Clock* clock = nullptr;  // not owned; nullptr = base::GetClock()
};

// Selection, order and page of a listing. Filters compare member text.
struct CollectionQuery {
  std::map<std::string, std::string> equals{};      // exact, case-insensitive
  std::map<std::string, std::string> contains{};    // substring, case-insensitive
  std::string sort_by{};                            // empty: the default sort
  bool ascending = false;
  std::int64_t page_number = 1;
  std::int64_t page_size = 10;  // 0 or less: everything
};

struct CollectionPage {
  json::Array items;
  std::int64_t total_count = 0;
};

// Text of a scalar member ("" when absent or not a string or number).
std::string MemberText(const json::Object& record, std::string_view key);

// The shared list parameters of a query string: SortBy, Order ("asc" or
// "desc", any case), PageNumber and PageSize (1..1000, defaults 1 and 10).
// Fails with a validation error naming the bad parameter.
Result<CollectionQuery> ListQueryFrom(const std::map<std::string, std::string>& query);

// Not thread-safe: the service serialises access.
class Collection {
 public:
  explicit Collection(CollectionSettings settings);

  // Stores `record`, giving it a new ID unless it holds one already and
  // stamping GmtCreateTime and GmtModifyTime (UTC, "2006-01-02T15:04:05Z")
  // unless present. Returns the ID.
  std::string Add(json::Object record);

  // The stored record, or nullptr.
  json::Object* Find(const std::string& id);
  const json::Object* Find(const std::string& id) const;

  // Sets each member of `changes` on the stored record and stamps
  // GmtModifyTime. False when the record is missing.
  bool Update(const std::string& id, const json::Object& changes);

  bool Remove(const std::string& id);

  CollectionPage List(const CollectionQuery& query) const;

  // Replaces every record with the objects of `records` (a JSON array);
  // `where` names the seed member in failures. Resets the ID counter.
  Result<void> Load(const json::Value& records, std::string_view where);
  void Clear();

  std::size_t size() const { return records_.size(); }

 private:
  struct Entry {
    json::Object record;
    std::uint64_t seq = 0;
  };
  std::string Now() const;

  CollectionSettings settings_;
  std::map<std::string, Entry> records_;
  std::uint64_t next_seq_ = 0;
  std::uint64_t id_counter_ = 0;
};

}  // namespace oxt::emulator
