/*
 * Keeps the temporary keys that subclasses fetch and decides when to fetch again. Store records
 * the keys, the fetch time from the injected clock, and the validity left at that moment, which it
 * gets by parsing the expiration text with ParseExpiration and DaysFromCivil. Every getter first
 * goes through RefreshIfNeeded. That calls the subclass Fetch when no keys are held yet, or when
 * NeedUpdateCredential reports that the share inAdvanceScale of that validity has passed. Fetch in
 * turn ends in Store.
 */
#include "credentials/session_credential.h"

#include <chrono>
#include <limits>
#include <utility>

#include "base/clock.h"

namespace oxt::credentials {

// The threshold is the validity times the scale. With 3600 seconds of validity and scale 0.95 it
// is 3420, so keys fetched at time 1000 are due again from time 4420 on. A negative validity gives
// a negative threshold, which makes every call due.
bool CredentialUpdater::NeedUpdateCredential(int64_t now) const {
  double scale = inAdvanceScale == 0 ? 0.95 : inAdvanceScale;
  auto threshold = static_cast<int64_t>(static_cast<double>(credentialExpiration) * scale);
  return now - lastUpdateTimestamp >= threshold;
}

namespace detail {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so a leap day falls at the end of the counted year, and January
  // and February belong to the year before. An era is a 400-year block of 146097 days.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The offset 719468 puts 1970-01-01 at zero: that date gives era 4, doe 135080, and 4 * 146097 +
  // 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// Fails if the span runs past the end of s or holds a non-digit, so callers need no length check
// first. Callers read at most four digits, so out cannot overflow.
bool Digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: years divisible by 4 are leap, except centuries not divisible by 400. m must
  // be 1 to 12, which ParseExpiration checks before calling.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

int64_t NowUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             base::GetClock().Now().time_since_epoch())
      .count();
}

// Accepts only the fixed layout, an optional fraction after the seconds and a final Z, with no
// offsets. Every failure returns the same kParse error quoting the input.
Result<int64_t> ParseExpiration(std::string_view s) {
  auto bad = [&] {
    return Fail("cannot parse \"" + std::string(s) +
                    "\" as a UTC time of the form YYYY-MM-DDTHH:MM:SSZ",
                ErrorKind::kParse);
  };
  int y, mo, d, h, mi, se;
  // The first Digits call bounds itself. The size check then guards the fixed-position separator
  // reads that follow it.
  if (!Digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, mo) ||
      s[7] != '-' || !Digits(s, 8, 2, d) || s[10] != 'T' || !Digits(s, 11, 2, h) ||
      s[13] != ':' || !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, se)) {
    return bad();
  }
  size_t pos = 19;
  // A '.' or ',' must be followed by at least one digit. The digits are skipped and do not change
  // the result.
  if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
    size_t digits = pos + 1;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
    if (digits == pos + 1) return bad();
    pos = digits;
  }
  if (pos + 1 != s.size() || s[pos] != 'Z') return bad();
  // Hour 24 and second 60 are rejected, and the day must exist in its month, so day 29 of month 2
  // passes only in leap years.
  if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 ||
      se > 59) {
    return bad();
  }
  // Example: a day count of 1 with 00:00:01 gives 1 * 86400 + 1 = 86401.
  return DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se;
}

std::string MissingKeysText(std::string_view prefix, std::string_view id_name,
                            const std::string& id, std::string_view secret_name,
                            const std::string& secret, const std::string* token,
                            const std::string& expiration) {
  // Secrets are reduced to empty or not empty, while the id and the expiration are written as they
  // are.
  auto emptiness = [](const std::string& v) { return v.empty() ? "empty" : "not empty"; };
  std::string out(prefix);
  out.append(id_name).append(": ").append(id);
  out.append(", ").append(secret_name).append(": ").append(emptiness(secret));
  // A null token leaves the SecurityToken part out, as the key-pair answer does.
  if (token != nullptr) out.append(", SecurityToken: ").append(emptiness(*token));
  out.append(", Expiration: ").append(expiration);
  return out;
}

}  // namespace detail

RefreshingCredential::RefreshingCredential(bool serve_cached, double in_advance_scale,
                                           Runtime runtime)
    : runtime_(std::move(runtime)), serve_cached_(serve_cached) {
  updater_.inAdvanceScale = in_advance_scale;
}

Result<void> RefreshingCredential::Store(SessionCredential keys,
                                         const std::string& expiration) {
  int64_t now = detail::NowUnix();
  session_ = std::move(keys);
  updater_.lastUpdateTimestamp = now;
  auto expiry = detail::ParseExpiration(expiration);
  // On a bad expiration the keys stay stored, but the validity becomes INT32_MIN minus now. That
  // makes the refresh threshold negative and the serve-cached test in Get false, so the next use
  // fetches again instead of answering from them.
  if (!expiry) {
    // Stored validity far in the past: the next use fetches again.
    updater_.credentialExpiration = std::numeric_limits<int32_t>::min() - now;
    return std::unexpected(expiry.error());
  }
  // An expiry already in the past gives a negative validity and so an immediate refetch.
  updater_.credentialExpiration = *expiry - now;
  return {};
}

Result<void> RefreshingCredential::RefreshIfNeeded() {
  // Nothing is called while keys are held and the refresh rule is not met.
  if (session_ && !updater_.NeedUpdateCredential(detail::NowUnix())) return {};
  return Fetch();
}

// field picks which member of the cached keys is returned, so the three key getters share one
// path.
Result<std::string> RefreshingCredential::Get(std::string SessionCredential::*field) {
  if (auto r = RefreshIfNeeded(); !r) {
    // A failed fetch returns the cached field only with serve_cached and keys still inside their
    // validity. The kinds in sts_credentials.cc pass false, so for them every failed fetch is an
    // error.
    if (serve_cached_ && session_ &&
        detail::NowUnix() - updater_.lastUpdateTimestamp < updater_.credentialExpiration) {
      return (*session_).*field;
    }
    return std::unexpected(r.error());
  }
  return (*session_).*field;
}

Result<std::string> RefreshingCredential::GetAccessKeyId() {
  return Get(&SessionCredential::AccessKeyId);
}
Result<std::string> RefreshingCredential::GetAccessKeySecret() {
  return Get(&SessionCredential::AccessKeySecret);
}
Result<std::string> RefreshingCredential::GetSecurityToken() {
  return Get(&SessionCredential::SecurityToken);
}

Result<CredentialModel> RefreshingCredential::GetCredential() {
  // Unlike the key getters, this one never answers from the cache when the fetch fails. Type comes
  // from the virtual GetType of the subclass.
  if (auto r = RefreshIfNeeded(); !r) return std::unexpected(r.error());
  CredentialModel m;
  m.AccessKeyId = session_->AccessKeyId;
  m.AccessKeySecret = session_->AccessKeySecret;
  m.SecurityToken = session_->SecurityToken;
  m.Type = GetType();
  return m;
}

}  // namespace oxt::credentials
