/*
 * Turns a system_clock time into two UTC texts, an ISO-style timestamp and an HTTP date, through
 * one civil-time breakdown that both share. It also makes signature nonces from secure random
 * bytes. The Get* forms read the time from base::GetClock(), so a FakeClock installed with
 * SetClock fixes their output.
 */
#include "apicore/sign/time_text.h"

#include <array>
#include <cstdio>

#include "apicore/sign/crypto.h"
#include "base/clock.h"

namespace oxt::apicore::sign {
namespace {

struct Civil {
  int year;
  unsigned month, day, weekday;  // weekday: 0 = Sunday
  long hour, minute, second;
};

Civil ToCivil(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // floor rather than truncation keeps times before the epoch on the right second and day.
  // Sub-second parts are dropped, so 22:02:05.999 prints as 22:02:05.
  auto secs = floor<seconds>(t);
  auto day = floor<days>(secs);
  year_month_day ymd{day};
  hh_mm_ss hms{secs - day};
  return Civil{static_cast<int>(ymd.year()),
               static_cast<unsigned>(ymd.month()),
               static_cast<unsigned>(ymd.day()),
               weekday{day}.c_encoding(),
               static_cast<long>(hms.hours().count()),
               static_cast<long>(hms.minutes().count()),
               static_cast<long>(hms.seconds().count())};
}

}  // namespace

std::string FormatTimestamp(std::chrono::system_clock::time_point t) {
  Civil c = ToCivil(t);
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ",
                        c.year, c.month, c.day, c.hour, c.minute, c.second);
  return std::string(buf, static_cast<size_t>(n));
}

std::string FormatHttpDate(std::chrono::system_clock::time_point t) {
  static constexpr std::array<const char*, 7> kDays = {
      "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun",
      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  Civil c = ToCivil(t);
  char buf[64];
  // c_encoding numbers Sunday as 0, matching kDays. The month runs from 1 to 12, hence the -1 for
  // kMonths.
  int n = std::snprintf(buf, sizeof buf, "%s, %02u %s %04d %02ld:%02ld:%02ld GMT",
                        kDays[c.weekday], c.day, kMonths[c.month - 1], c.year,
                        c.hour, c.minute, c.second);
  return std::string(buf, static_cast<size_t>(n));
}

std::string GetTimestamp() { return FormatTimestamp(base::GetClock().Now()); }

std::string GetHttpDate() { return FormatHttpDate(base::GetClock().Now()); }

std::string GetNonce() {
  // 16 secure random bytes followed by 16 random decimal digits, hashed.
  std::array<unsigned char, 32> seed;
  SecureRandom(seed.data(), seed.size());
  // Bytes 16 to 31 become ASCII digits from their value mod 10; for example 0x7B (123) becomes
  // '3'.
  for (size_t i = 16; i < seed.size(); ++i) {
    seed[i] = static_cast<unsigned char>('0' + seed[i] % 10);
  }
  std::string digest =
      Md5(std::string_view(reinterpret_cast<const char*>(seed.data()),
                           seed.size()));
  // Keeps the first 16 digest bytes before bytes 6 and 8 are masked, so HexEncode yields 32
  // digits.
  digest.resize(16);
  digest[6] = static_cast<char>((digest[6] & 0x0f) | 0x20);
  digest[8] = static_cast<char>((digest[8] & 0x3f) | 0x80);
  return HexEncode(digest);
}

}  // namespace oxt::apicore::sign
