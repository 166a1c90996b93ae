/*
 * An in-memory store of JSON records keyed by an ID member, plus the parsing of the shared list
 * query parameters. Add assigns or keeps IDs, stamps create and modify times from the configured
 * clock, and gives each record an insertion sequence. List filters on member text, sorts with
 * Compare, breaks ties by that sequence and then pages. Load and Clear reset both the records and
 * the counters.
 */
#include "collection.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "apicore/sign/time_text.h"
#include "base/text.h"

namespace oxt::emulator {

namespace {

// Absent first, numbers by value, everything else by its text.
int Compare(const json::Value* a, const json::Value* b) {
  // An absent member sorts first: a null a against a present b gives (0)-(1) = -1, and two absent
  // members compare equal.
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  // Two numbers compare by double value, so 2 < 10. A number against a string falls through to
  // text comparison, where 10 written as "10" sorts before "9".
  if (a->IsNumber() && b->IsNumber()) {
    const double x = a->AsDouble().value_or(0), y = b->AsDouble().value_or(0);
    return (x > y) - (x < y);
  }
  // Strings compare by their raw bytes, case-sensitive. Any other kind is compared by its written
  // JSON text.
  const std::string sa = a->IsString() ? a->AsString() : json::Write(*a);
  const std::string sb = b->IsString() ? b->AsString() : json::Write(*b);
  const int c = sa.compare(sb);
  return (c > 0) - (c < 0);
}

// A missing or empty parameter yields the fallback without a range check. Otherwise the whole text
// must be digits in 1..1000, so "10x", "+5" and "0" all fail.
Result<std::int64_t> IntOf(const std::map<std::string, std::string>& query,
                           const std::string& key, std::int64_t fallback) {
  auto it = query.find(key);
  if (it == query.end() || it->second.empty()) return fallback;
  const std::string& text = it->second;
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > 1000) {
    return Fail(key + " must be an integer from 1 to 1000", ErrorKind::kValidation);
  }
  return n;
}

}  // namespace

// Numbers come back as their stored text, so Size 3 gives "3". Booleans, null, arrays and objects
// give "", the same as a missing member.
std::string MemberText(const json::Object& record, std::string_view key) {
  const json::Value* v = record.Find(key);
  if (v == nullptr) return {};
  if (const std::string* s = v->IfString()) return *s;
  if (const std::string* n = v->IfNumberText()) return *n;
  return {};
}

// SortBy is copied as given. Order is lower-cased, so "ASC" counts as ascending, and an absent or
// empty Order means descending. The equals and contains filters are left for the caller.
Result<CollectionQuery> ListQueryFrom(const std::map<std::string, std::string>& query) {
  CollectionQuery q;
  if (auto it = query.find("SortBy"); it != query.end()) q.sort_by = it->second;
  std::string order;
  if (auto it = query.find("Order"); it != query.end()) order = base::ToLower(it->second);
  if (!order.empty() && order != "asc" && order != "desc") {
    return Fail("Order must be asc or desc", ErrorKind::kValidation);
  }
  q.ascending = order == "asc";
  auto number = IntOf(query, "PageNumber", 1);
  if (!number) return Fail(std::move(number.error()));
  auto size = IntOf(query, "PageSize", 10);
  if (!size) return Fail(std::move(size.error()));
  q.page_number = *number;
  q.page_size = *size;
  return q;
}

Collection::Collection(CollectionSettings settings) : settings_(std::move(settings)) {}

// Falls back to the process clock when the settings name none.
std::string Collection::Now() const {
  base::Clock& clock = settings_.clock ? *settings_.clock : base::GetClock();
  return apicore::sign::FormatTimestamp(clock.Now());
}

// Keeps the record's own ID if it is non-empty and unused. Otherwise it counts up from the shared
// counter, skipping IDs already taken. With the counter at 4 and "src-0003" requested, it produces
// "src-0005". The counter pads to four digits and grows past 9999.
std::string Collection::Add(json::Object record) {
  std::string id = MemberText(record, settings_.id_key);
  while (id.empty() || records_.contains(id)) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%04llu",
                  static_cast<unsigned long long>(++id_counter_));
    id = settings_.id_prefix + digits;
  }
  // Writes the final ID back into the record, so the stored member always matches its map key.
  record.Set(settings_.id_key, id);
  const std::string now = Now();
  if (!record.Contains("GmtCreateTime")) record.Set("GmtCreateTime", now);
  if (!record.Contains("GmtModifyTime")) record.Set("GmtModifyTime", now);
  // The ID loop guarantees the key is new. next_seq_ records insertion order, which breaks sorting
  // ties in List.
  records_.insert_or_assign(id, Entry{std::move(record), next_seq_++});
  return id;
}

json::Object* Collection::Find(const std::string& id) {
  auto it = records_.find(id);
  return it == records_.end() ? nullptr : &it->second.record;
}

const json::Object* Collection::Find(const std::string& id) const {
  auto it = records_.find(id);
  return it == records_.end() ? nullptr : &it->second.record;
}

// Changes to the ID member are ignored, so a record cannot drift from its map key. GmtModifyTime
// is restamped even for empty changes and overrides any value supplied in `changes`.
bool Collection::Update(const std::string& id, const json::Object& changes) {
  json::Object* record = Find(id);
  if (record == nullptr) return false;
  for (const json::Member& m : changes) {
    if (m.key != settings_.id_key) record->Set(m.key, m.value);
  }
  record->Set("GmtModifyTime", Now());
  return true;
}

bool Collection::Remove(const std::string& id) { return records_.erase(id) > 0; }

// An empty filter value is skipped. A missing member reads as "", so it fails any non-empty equals
// or contains filter.
CollectionPage Collection::List(const CollectionQuery& q) const {
  std::vector<const Entry*> hits;
  for (const auto& [id, entry] : records_) {
    bool keep = true;
    for (const auto& [key, want] : q.equals) {
      if (!want.empty() && base::ToLower(MemberText(entry.record, key)) != base::ToLower(want)) {
        keep = false;
        break;
      }
    }
    for (const auto& [key, part] : q.contains) {
      if (!keep) break;
      if (!part.empty() && base::ToLower(MemberText(entry.record, key))
                                   .find(base::ToLower(part)) == std::string::npos) {
        keep = false;
      }
    }
    if (keep) hits.push_back(&entry);
  }
  // The ID map iterates in key order, not insertion order, so hits are sorted here: by the member
  // value first, then by seq.
  const std::string& sort_by = q.sort_by.empty() ? settings_.default_sort : q.sort_by;
  std::stable_sort(hits.begin(), hits.end(), [&](const Entry* a, const Entry* b) {
    int c = Compare(a->record.Find(sort_by), b->record.Find(sort_by));
    if (c == 0) c = (a->seq > b->seq) - (a->seq < b->seq);
    // The direction flips the seq tie-break too, so records with equal keys come out
    // newest-inserted first when descending.
    return q.ascending ? c < 0 : c > 0;
  });
  CollectionPage page;
  // The total counts every filter match, before paging.
  page.total_count = static_cast<std::int64_t>(hits.size());
  std::size_t first = 0, last = hits.size();
  // A page size of 0 or less returns every hit, and a page number below 1 is treated as 1. The
  // page count is ceil(hits/size): 4 hits with size 3 give 2 pages, so page 3 returns no items
  // with a total of 4.
  if (q.page_size > 0) {
    const auto size = static_cast<std::uint64_t>(q.page_size);
    const auto number = static_cast<std::uint64_t>(std::max<std::int64_t>(q.page_number, 1));
    if (number - 1 >= (hits.size() + size - 1) / size) return page;
    first = static_cast<std::size_t>((number - 1) * size);
    last = std::min<std::size_t>(hits.size(), first + size);
  }
  for (std::size_t i = first; i < last; ++i) page.items.emplace_back(hits[i]->record);
  return page;
}

// A non-array fails before anything changes. A bad element fails after Clear, with the earlier
// elements already added. The counter is zeroed at the end, so later generated IDs restart at
// prefix+"0001" and skip seeded ones.
Result<void> Collection::Load(const json::Value& records, std::string_view where) {
  const json::Array* items = records.IfArray();
  if (items == nullptr) {
    return Fail(std::string(where) + " must be an array of objects", ErrorKind::kValidation);
  }
  Clear();
  for (std::size_t i = 0; i < items->size(); ++i) {
    const json::Object* o = (*items)[i].IfObject();
    if (o == nullptr) {
      return Fail(std::string(where) + "[" + std::to_string(i) + "] must be an object",
                  ErrorKind::kValidation);
    }
    Add(*o);
  }
  id_counter_ = 0;
  return {};
}

// Resetting both counters makes new IDs and the insertion order start over.
void Collection::Clear() {
  records_.clear();
  next_seq_ = 0;
  id_counter_ = 0;
}

}  // namespace oxt::emulator
