/*
 * Parses the data source items of job creation into request objects. One of two PCRE2 patterns,
 * each compiled once on first use, splits an item into up to five colon-separated fields.
 * parseDataSource takes the id form, and parseDataSourceUri takes the URI form and also rejects a
 * host with a port. A non-empty options field is rewritten by convertToJSON from loose key:value
 * text into a JSON object.
 */
#include "openapi_wrapper/data_source_items.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <map>
#include <memory>

#include "apicore/json/value.h"
#include "util/job/text.h"

namespace oxt::wrapper {
namespace {

using util::detail::TrimSpace;

// The first three fields of the id form hold no colons, options may hold any, and the fifth group
// starts only at the literal prefix written in the pattern. For example, "d-1:v2:/mnt/d" gives
// d-1, v2, /mnt/d and two empty groups.
constexpr std::string_view kIdPattern =
    R"(^([^:]*)(?::([^:]*))?(?::([^:]*))?(?::(.*?))?(?::(qrv:zam::.*))?$)";
constexpr std::string_view kUriPattern =
    R"(^(.*?://[^:]+)(?::([^:]*))?(?::([^:]*))?(?::(.*?))?(?::(qrv:zam::.*))?$)";

struct CodeFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

// One compiled item pattern. `$` matches only at the very end (not before
// a final line break) and `.` stops at line breaks, so an item with a line
// break in the wrong place does not match at all.
class ItemPattern {
 public:
  explicit ItemPattern(std::string_view pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // A pattern that fails to compile leaves code_ empty, and Match then reports no match for
    // every item.
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                              pattern.size(),
                              PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C,
                              &error, &offset, nullptr));
  }

  // The five groups (empty when a group took no part), or nullopt.
  std::optional<std::array<std::string, 5>> Match(std::string_view item) const {
    if (!code_) return std::nullopt;
    MatchData md(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    if (!md) return std::nullopt;
    const int rc = pcre2_match(code_.get(),
                               reinterpret_cast<PCRE2_SPTR>(item.data()),
                               item.size(), 0, 0, md.get(), nullptr);
    if (rc < 0) return std::nullopt;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
    const uint32_t pairs = pcre2_get_ovector_count(md.get());
    std::array<std::string, 5> groups;
    for (uint32_t g = 1; g <= 5 && g < pairs; ++g) {
      // pcre2_match returns one more than the highest group that was set, so the later groups stay
      // empty. An unset group in the middle is skipped by the PCRE2_UNSET test.
      if (static_cast<int>(g) >= rc) break;  // groups past rc did not take part
      const PCRE2_SIZE start = ov[2 * g];
      const PCRE2_SIZE end = ov[2 * g + 1];
      if (start == PCRE2_UNSET) continue;
      groups[g - 1] = std::string(item.substr(start, end - start));
    }
    return groups;
  }

 private:
  Code code_;
};

const ItemPattern& IdPattern() {
  static const ItemPattern p(kIdPattern);
  return p;
}
const ItemPattern& UriPattern() {
  static const ItemPattern p(kUriPattern);
  return p;
}

std::string OptionsJson(const std::string& options) {
  return options.empty() ? std::string() : convertToJSON(options);
}

}  // namespace

Result<sdk::CreateJobRequestDataSources> parseDataSource(std::string_view item) {
  auto g = IdPattern().Match(item);
  if (!g) {
    return Fail("invalid data source [" + std::string(item) +
                    "], expect format id:version:mountPath:options:roleArn",
                ErrorKind::kValidation);
  }
  sdk::CreateJobRequestDataSources ds;
  ds.SetDataSourceId((*g)[0])
      .SetDataSourceVersion((*g)[1])
      .SetMountPath((*g)[2])
      .SetOptions(OptionsJson((*g)[3]));
  // The role is set only when the fifth group is non-empty, while options are always set, as ""
  // when absent.
  if (!(*g)[4].empty()) ds.SetRoleArn((*g)[4]);
  return ds;
}

Result<sdk::CreateJobRequestDataSources> parseDataSourceUri(std::string_view item) {
  auto g = UriPattern().Match(item);
  if (!g) {
    return Fail("invalid data source uri [" + std::string(item) +
                    "], expect format uri:version:mountPath:options:roleArn",
                ErrorKind::kValidation);
  }
  // The pattern splits at the first colon after the host, so a port
  // ("http://host:8080/p") would silently cut the URI to "http://host".
  const std::string& uri = (*g)[0];
  const bool bare_host = uri.find('/', uri.find("://") + 3) == std::string::npos;
  const std::string_view rest = item.substr(uri.size());
  if (bare_host && rest.size() > 1 && rest[0] == ':') {
    size_t digits = 1;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits > 1 && (digits == rest.size() || rest[digits] == '/')) {
      return Fail("invalid data source uri [" + std::string(item) +
                      "], a uri with a port number is not supported",
                  ErrorKind::kValidation);
    }
  }
  sdk::CreateJobRequestDataSources ds;
  ds.SetUri(uri).SetMountPath((*g)[2]).SetOptions(OptionsJson((*g)[3]));
  if (!(*g)[4].empty()) ds.SetRoleArn((*g)[4]);
  return ds;
}

std::string convertToJSON(std::string_view options) {
  std::string_view text = TrimSpace(options);
  const auto brace = [](char c) { return c == '{' || c == '}'; };
  while (!text.empty() && brace(text.front())) text.remove_prefix(1);
  while (!text.empty() && brace(text.back())) text.remove_suffix(1);

  std::map<std::string, std::string> pairs;
  for (const std::string& piece : util::detail::Split(text, ',')) {
    const std::string_view p = TrimSpace(piece);
    const size_t colon = p.find(':');
    if (colon == std::string_view::npos) continue;
    pairs[std::string(TrimSpace(p.substr(0, colon)))] =
        std::string(TrimSpace(p.substr(colon + 1)));
  }
  apicore::json::Object obj;
  // Keys are appended in the map's sorted order.
  for (auto& [key, value] : pairs) obj.Append(key, apicore::json::Value(value));
  return apicore::json::Write(apicore::json::Value(std::move(obj)));
}

}  // namespace oxt::wrapper
