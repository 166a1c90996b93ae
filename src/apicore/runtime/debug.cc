/*
 * Holds the process-wide trace switch and output stream, and hides credentials in header values
 * before they reach traces or logs. One lazily built DebugState, guarded by its mutex, is shared
 * by every entry point: the first DebugEnabled call or ReloadDebugSwitch fills the channel set
 * from DEBUG, and SetDebugStream swaps the output. DebugTrace writes under that mutex, so
 * concurrent lines do not interleave.
 */
#include "apicore/runtime/debug.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iostream>
#include <mutex>
#include <set>

#include "base/env.h"
#include "base/text.h"

namespace oxt::apicore {
namespace {

struct DebugState {
  std::mutex mu;
  bool loaded = false;
  // The transparent comparator lets DebugEnabled look up a string_view without building a
  // std::string.
  std::set<std::string, std::less<>> channels;
  std::ostream* out = nullptr;
};

DebugState& State() {
  // As a function-local static, it is built on first use, and the language makes that
  // initialisation thread-safe.
  static DebugState state;
  return state;
}

void LoadLocked(DebugState& s) {
  s.channels.clear();
  std::string value = base::GetEnvOr("DEBUG");
  size_t start = 0;
  // Pieces are kept as written, with no trimming: "mox,sign" gives {"mox", "sign"}, while "mox,
  // sign" gives "mox" and " sign".
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    s.channels.insert(value.substr(start, comma - start));
    start = comma + 1;
  }
  s.loaded = true;
}

constexpr std::string_view kMask = "******";

// "qrv KEY:SIGNATURE" -> "qrv KEY:******";
// "ALGO Credential=KEY,SignedHeaders=...,Signature=HEX" -> "...Signature=******";
// "Bearer TOKEN" -> "Bearer ******". Anything else is hidden whole.
std::string MaskAuthorization(std::string_view value) {
  std::string v(value);
  if (size_t sig = v.find("Signature="); sig != std::string::npos) {
    // 10 is the length of "Signature="; the signature runs to the next comma or to the end of the
    // value.
    size_t start = sig + 10;
    size_t end = v.find(',', start);
    if (end == std::string::npos) end = v.size();
    v.replace(start, end - start, kMask);
    return v;
  }
  size_t space = v.find(' ');
  if (space == std::string::npos) return std::string(kMask);
  if (size_t colon = v.rfind(':'); colon != std::string::npos && colon > space) {
    return v.substr(0, colon + 1) + std::string(kMask);
  }
  return v.substr(0, space + 1) + std::string(kMask);
}

}  // namespace

bool DebugEnabled(std::string_view channel) {
  DebugState& s = State();
  std::lock_guard lock(s.mu);
  if (!s.loaded) LoadLocked(s);
  return s.channels.find(channel) != s.channels.end();
}

void DebugTrace(std::string_view channel, std::string_view line) {
  // DebugEnabled locks and unlocks the non-recursive mutex itself, so it must be called before
  // this lock is taken.
  if (!DebugEnabled(channel)) return;
  DebugState& s = State();
  std::lock_guard lock(s.mu);
  std::ostream& out = s.out ? *s.out : std::cout;
  out << line << '\n';
  out.flush();
}

void SetDebugStream(std::ostream* out) {
  DebugState& s = State();
  std::lock_guard lock(s.mu);
  s.out = out;
}

void ReloadDebugSwitch() {
  DebugState& s = State();
  std::lock_guard lock(s.mu);
  LoadLocked(s);
}

std::string MaskHeaderValue(std::string_view name, std::string_view value) {
  std::string n = base::ToLower(name);
  if (n == "x-qrv-security-token" || n == "x-qrv-bearer-token") {
    return std::string(kMask);
  }
  if (n == "authorization" || n == "proxy-authorization") {
    return MaskAuthorization(value);
  }
  return std::string(value);
}

}  // namespace oxt::apicore
