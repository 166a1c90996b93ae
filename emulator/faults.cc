/*
 * Reads test-requested faults from JSON and hands them out one call at a time. ParseFault checks
 * each key against its type and range, and refuses unknown keys and faults that would change
 * nothing. FaultTable::Take scans the faults in the order they were added. The first match for the
 * action or "*" spends its skips first, then a copy is returned, and the fault is removed once its
 * count is spent.
 */
#include "faults.h"

namespace oxt::emulator {
namespace {

namespace json = apicore::json;

// Longest delay a fault may ask for.
constexpr std::int64_t kMaxDelayMs = 10 * 60 * 1000;
// Largest body a fault may produce or cut (1 GiB).
constexpr std::int64_t kMaxBodyBytes = std::int64_t{1} << 30;

// A value AsInt64 cannot give, such as the string "2" in the tests, fails like an out-of-range
// number; both bounds are inclusive.
Result<std::int64_t> IntegerIn(const json::Value& v, std::string_view key, std::int64_t lo,
                               std::int64_t hi) {
  auto n = v.AsInt64();
  if (!n || *n < lo || *n > hi) {
    return Fail("\"" + std::string(key) + "\" must be an integer from " + std::to_string(lo) +
                    " to " + std::to_string(hi),
                ErrorKind::kValidation);
  }
  return *n;
}

Result<std::string> Text(const json::Value& v, std::string_view key) {
  if (!v.IsString()) {
    return Fail("\"" + std::string(key) + "\" must be a string", ErrorKind::kValidation);
  }
  return v.AsString();
}

}  // namespace

Result<Fault> ParseFault(const json::Value& value) {
  const json::Object* o = value.IfObject();
  if (o == nullptr) return Fail("a fault must be a JSON object", ErrorKind::kValidation);
  Fault f;
  const json::Value* action = o->Find("Action");
  // Action is checked before the loop, so its error comes first whatever order the keys appear in.
  if (action == nullptr || !action->IsString() || action->AsString().empty()) {
    return Fail("\"Action\" must name an operation or be \"*\"", ErrorKind::kValidation);
  }
  f.action = action->AsString();
  for (const json::Member& m : *o) {
    const std::string& k = m.key;
    if (k == "Action") continue;
    if (k == "Count") {
      auto n = IntegerIn(m.value, k, 1, 1000000);
      if (!n) return Fail(std::move(n.error()));
      // The casts to int cannot overflow because these bounds stay within 1000000 or 599.
      f.count = static_cast<int>(*n);
    } else if (k == "Skip") {
      auto n = IntegerIn(m.value, k, 0, 1000000);
      if (!n) return Fail(std::move(n.error()));
      f.skip = static_cast<int>(*n);
    } else if (k == "Status") {
      auto n = IntegerIn(m.value, k, 100, 599);
      if (!n) return Fail(std::move(n.error()));
      f.status = static_cast<int>(*n);
    } else if (k == "DelayMs") {
      auto n = IntegerIn(m.value, k, 0, kMaxDelayMs);
      if (!n) return Fail(std::move(n.error()));
      f.delay = std::chrono::milliseconds(*n);
    } else if (k == "Code" || k == "Message" || k == "Body") {
      auto s = Text(m.value, k);
      if (!s) return Fail(std::move(s.error()));
      if (k == "Code") f.code = *s;
      if (k == "Message") f.message = *s;
      if (k == "Body") f.body = *s;
    } else if (k == "Drop" || k == "Reset") {
      // Only a JSON bool is accepted; the number 1 is refused.
      if (!m.value.IsBool()) {
        return Fail("\"" + k + "\" must be true or false", ErrorKind::kValidation);
      }
      (k == "Drop" ? f.drop : f.reset) = m.value.AsBool();
    } else if (k == "TruncateAt") {
      auto n = IntegerIn(m.value, k, 0, kMaxBodyBytes);
      if (!n) return Fail(std::move(n.error()));
      f.truncate_at = *n;
    } else if (k == "BodyBytes") {
      auto n = IntegerIn(m.value, k, 16, kMaxBodyBytes);
      if (!n) return Fail(std::move(n.error()));
      f.body_bytes = *n;
    } else {
      return Fail("unknown fault key \"" + k + "\"", ErrorKind::kValidation);
    }
  }
  // At least one effect must be set; a fault with only Code and Message, or Reset false alone, is
  // refused. TruncateAt 0 counts because the optional is set.
  if (!f.status && !f.drop && f.delay.count() == 0 && !f.truncate_at && !f.reset &&
      f.body_bytes == 0) {
    return Fail(
        "a fault needs \"Status\", \"DelayMs\", \"Drop\", \"TruncateAt\", \"Reset\" or "
        "\"BodyBytes\"",
        ErrorKind::kValidation);
  }
  return f;
}

std::optional<Fault> FaultTable::Take(std::string_view action) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->action != action && it->action != "*") continue;
    // A skipped call returns no fault and stops the scan, so a later fault for the same action
    // does not apply to that call.
    if (it->skip > 0) {
      --it->skip;
      return std::nullopt;
    }
    // The fault is copied before the entry may be erased, so the returned value does not depend on
    // the deque.
    Fault f = *it;
    // With Count 2, the first use leaves 1 and keeps the fault, and the second reaches 0 and
    // erases it; the iterator is not touched after erase because the function returns.
    if (--it->count <= 0) faults_.erase(it);
    return f;
  }
  return std::nullopt;
}

}  // namespace oxt::emulator
