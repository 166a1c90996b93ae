#include "apicore/runtime/utility.h"

#include <ctime>

#include "apicore/runtime/url.h"
#include "base/clock.h"

namespace oxt::apicore {
namespace {

std::string TextForm(const json::Value& v) {
  if (v.IsNull()) return std::string(kAbsentValueText);
  if (const std::string* s = v.IfString()) return *s;
  if (v.IsNumber()) return v.NumberTextOf();
  if (v.IsBool()) return v.AsBool() ? "true" : "false";
  return json::Write(v, {.sort_keys = true, .escape_html = false});
}

}  // namespace

Error NotAMapError(const json::Value& value) {
  return Error(TextForm(value) + " is not a map of string to any value",
               ErrorKind::kOther);
}

Result<json::Object> AssertAsMap(const json::Value& value) {
  if (const json::Object* o = value.IfObject()) return *o;
  return Fail(NotAMapError(value));
}

Result<std::vector<uint8_t>> ReadAsBytes(ByteStream* stream) {
  auto text = ReadAll(stream);
  if (!text) return std::unexpected(text.error());
  return std::vector<uint8_t>(text->begin(), text->end());
}

Result<std::string> ReadAsString(ByteStream* stream) { return ReadAll(stream); }

Result<json::Value> ReadAsJSON(ByteStream* stream) {
  auto text = ReadAll(stream);
  if (!text) return std::unexpected(text.error());
  if (text->empty()) return json::Value();
  return json::Parse(*text);
}

std::string ToJSONString(const json::Value& value) {
  if (const std::string* s = value.IfString()) return *s;
  return json::Write(value, {.sort_keys = true});
}

Result<std::string> ToJSONString(ByteStream* stream) { return ReadAll(stream); }

std::string ToFormString(const json::Object* map) {
  if (map == nullptr) return "";
  std::map<std::string, std::string> sorted;
  for (const json::Member& m : *map) {
    sorted[m.key] = m.value.IsNull() ? "" : TextForm(m.value);
  }
  std::string out;
  for (const auto& [k, v] : sorted) {
    if (!out.empty()) out.push_back('&');
    out += FormEscape(k) + "=" + FormEscape(v);
  }
  return out;
}

std::string GetDateUTCString() {
  std::time_t t = std::chrono::system_clock::to_time_t(base::GetClock().Now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return buf;
}

std::optional<json::Object> ParseToMap(const json::Value& value) {
  if (const json::Object* o = value.IfObject()) return *o;
  return std::nullopt;
}

}  // namespace oxt::apicore
