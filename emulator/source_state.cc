/*
 * Keeps the code source, data source and tensorboard collections and simulates tensorboard status
 * changes on top of a generic Collection. A tensorboard may have a Motion: the statuses still to
 * come, when the current phase began, and a stored end status. Begin sets the present status and
 * queues the rest. Queued statuses then advance either one per polled Get when advance_on_poll is
 * set, or else one per elapsed settings_.step, applied lazily by Catch whenever a record is read,
 * listed, started or stopped. SetEndStatus replaces the last queued status, or, with nothing
 * queued, is kept until the next Begin.
 */
#include "source_state.h"

#include <utility>

namespace oxt::emulator {

namespace {

// Settings for one resource family: the record member that holds the id, the prefix of new ids and
// the clock used by the collection.
CollectionSettings Family(std::string id_key, std::string id_prefix, base::Clock* clock) {
  CollectionSettings s;
  s.id_key = std::move(id_key);
  s.id_prefix = std::move(id_prefix);
  s.clock = clock;
  return s;
}

// An object with one member, for updates.
json::Object With(std::string key, json::Value value) {
  json::Object o;
  o.Set(std::move(key), std::move(value));
  return o;
}

}  // namespace

TensorboardStore::TensorboardStore(const StoreSettings& settings)
    : settings_(settings), records_(Family("TensorboardId", "tb-", settings.clock)) {}

base::Clock& TensorboardStore::clock() const {
  // A null clock in the settings falls back to the process-wide clock.
  return settings_.clock != nullptr ? *settings_.clock : base::GetClock();
}

std::string TensorboardStore::Create(const json::Object& body, const std::string& user_id) {
  json::Object record;
  // Only these four members are taken from the body; UserId comes from the caller.
  for (const char* key : {"DataSourceId", "DisplayName", "JobId", "SummaryPath"}) {
    if (const json::Value* v = body.Find(key)) record.Set(key, *v);
  }
  record.Set("UserId", user_id);
  const std::string id = records_.Add(std::move(record));
  // The URL embeds the id, which only exists once Add has assigned it, hence the separate update.
  records_.Update(id, With("TensorboardUrl", "https://tensorboard.oxt.local/" + id + "/"));
  // A new tensorboard shows "Creating" and has one step left, to "Running".
  Begin(id, "Creating", {"Running"});
  return id;
}

void TensorboardStore::Begin(const std::string& id, const std::string& now_status,
                             std::vector<std::string> ahead) {
  Motion& m = motions_[id];
  // A stored end status replaces the final target; after SetEndStatus("Failed") on an idle
  // tensorboard, Start queues {"Starting", "Failed"}. ahead.back() needs a non-empty list, which
  // every caller here passes.
  if (m.end_status) {
    ahead.back() = *m.end_status;
    m.end_status.reset();
  }
  m.ahead = std::move(ahead);
  // The phase timer restarts, so time steps count from this call, not from any earlier move.
  m.phase_start = clock().Now();
  records_.Update(id, With("Status", now_status));
}

void TensorboardStore::StepOnce(const std::string& id, Motion& m) {
  // With nothing queued the status stays where it is.
  if (m.ahead.empty()) return;
  const std::string next = m.ahead.front();
  m.ahead.erase(m.ahead.begin());
  records_.Update(id, With("Status", next));
}

void TensorboardStore::Catch(const std::string& id) {
  // In poll mode the clock is ignored entirely; only polled Gets move statuses.
  if (settings_.advance_on_poll) return;
  auto it = motions_.find(id);
  if (it == motions_.end()) return;
  Motion& m = it->second;
  const auto now = clock().Now();
  // Several steps can be caught up at once: with a 10 s step, 25 s after Start the queue
  // {"Starting", "Running"} is emptied, ending at "Running"; phase_start moves by whole steps, so
  // the leftover 5 s is kept.
  while (!m.ahead.empty() && now - m.phase_start >= settings_.step) {
    m.phase_start += settings_.step;
    StepOnce(id, m);
  }
}

std::optional<json::Object> TensorboardStore::Get(const std::string& id, bool poll) {
  // Catch runs before the record is read, so the answer reflects elapsed time.
  Catch(id);
  const json::Object* record = records_.Find(id);
  if (record == nullptr) return std::nullopt;
  // The copy is taken before StepOnce, so this caller sees the old status and the next Get sees
  // the new one.
  json::Object answer = *record;
  if (poll && settings_.advance_on_poll) {
    if (auto it = motions_.find(id); it != motions_.end()) StepOnce(id, it->second);
  }
  return answer;
}

CollectionPage TensorboardStore::List(const CollectionQuery& query) {
  // Every tensorboard with a Motion is caught up first, so Status filters and the page see current
  // statuses.
  for (const auto& [id, motion] : motions_) Catch(id);
  return records_.List(query);
}

bool TensorboardStore::Start(const std::string& id) {
  Catch(id);
  if (records_.Find(id) == nullptr) return false;
  // Starting replaces any queue still under way, and the status jumps to "Pending" from wherever
  // it was.
  Begin(id, "Pending", {"Starting", "Running"});
  return true;
}

bool TensorboardStore::Stop(const std::string& id) {
  Catch(id);
  if (records_.Find(id) == nullptr) return false;
  Begin(id, "Stopping", {"Stopped"});
  return true;
}

bool TensorboardStore::Remove(const std::string& id) {
  // The Motion is dropped even when the record does not exist; the return value comes from the
  // collection alone.
  motions_.erase(id);
  return records_.Remove(id);
}

bool TensorboardStore::SetEndStatus(const std::string& id, const std::string& status) {
  if (records_.Find(id) == nullptr) return false;
  // A Motion is created if none exists, as for seeded records.
  Motion& m = motions_[id];
  // With nothing queued the status is kept for the next Begin; otherwise it replaces the final
  // target of the move under way.
  if (m.ahead.empty()) {
    m.end_status = status;
  } else {
    m.ahead.back() = status;
  }
  return true;
}

Result<void> TensorboardStore::Load(const json::Value& records, std::string_view where) {
  // Loaded records start with no Motion, so their statuses stay as seeded until a Start or Stop.
  motions_.clear();
  return records_.Load(records, where);
}

void TensorboardStore::Clear() {
  motions_.clear();
  records_.Clear();
}

// Code and data sources take only the clock from the settings; the tensorboard store keeps them
// all, including step and advance_on_poll.
SourceState::SourceState(const StoreSettings& settings)
    : code_sources(Family("CodeSourceId", "cs-", settings.clock)),
      data_sources(Family("DataSourceId", "ds-", settings.clock)),
      tensorboards(settings) {}

// All three families are emptied before seeding; a missing seed or one that is not an object
// leaves them empty.
Result<void> SourceState::Reset(const std::optional<json::Value>& seed) {
  code_sources.Clear();
  data_sources.Clear();
  tensorboards.Clear();
  const json::Object* root = seed ? seed->IfObject() : nullptr;
  if (root == nullptr) return {};
  if (const json::Value* v = root->Find("CodeSources")) {
    // Families load in a fixed order and the first failure returns at once, so later families stay
    // empty.
    if (auto st = code_sources.Load(*v, "CodeSources"); !st) return st;
  }
  if (const json::Value* v = root->Find("DataSources")) {
    if (auto st = data_sources.Load(*v, "DataSources"); !st) return st;
  }
  if (const json::Value* v = root->Find("Tensorboards")) {
    if (auto st = tensorboards.Load(*v, "Tensorboards"); !st) return st;
  }
  return {};
}

}  // namespace oxt::emulator
