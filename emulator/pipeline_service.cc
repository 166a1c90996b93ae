/*
 * Emulates the pipeline service's operations over state loaded from a seed: registered pipeline
 * records, the caller's provider name, the console domain, and the runs created since the last
 * load. LoadSeed validates the whole seed before replacing any state, and it also forgets runs and
 * restarts the run counter, so run ids repeat after each reload. CreateRun checks a request and
 * records its raw body under a new id that RunRequest reads back, while ListPipelines filters the
 * registered records and pages them. Each operation returns a PipelineAnswer holding either a 200
 * body or an error status, code and message.
 */
#include "pipeline_service.h"

#include <charconv>
#include <utility>

namespace oxt::emulator {
namespace {

// Every malformed request maps to 400 with the InvalidParameter code and an empty body.
PipelineAnswer Invalid(std::string message) {
  return PipelineAnswer{400, "InvalidParameter", std::move(message), {}};
}

// A missing member and a member that is not a string both come back as empty text, so callers
// treat them alike. For example, {"Name": 5} counts as having no Name.
std::string Text(const json::Object& o, std::string_view key) {
  const json::Value* v = o.Find(key);
  const std::string* s = v != nullptr ? v->IfString() : nullptr;
  return s != nullptr ? *s : std::string();
}

// "flow-" and 14 lower-case letters and digits, from the run's number, so
// that runs repeat from start and from each reset.
std::string RunIdText(std::uint64_t n) {
  static constexpr char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::uint64_t z = n * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL;
  std::string id = "flow-";
  // Each of the 14 rounds remixes z before a character is taken from its upper 32 bits modulo 36,
  // so the same n always gives the same id.
  for (int i = 0; i < 14; ++i) {
    z = (z ^ (z >> 29)) * 0xbf58476d1ce4e5b9ULL;
    id.push_back(kChars[(z >> 32) % 36]);
  }
  return id;
}

// Yields fallback when the key is absent or empty, and nullopt when the text is not wholly a
// decimal integer in [1, 1000000]. For example, "0", "12x" and "+5" all give nullopt, since
// from_chars accepts no leading plus sign.
std::optional<std::int64_t> PositiveParam(const std::map<std::string, std::string>& query,
                                          const std::string& key, std::int64_t fallback) {
  auto it = query.find(key);
  if (it == query.end() || it->second.empty()) return fallback;
  std::int64_t n = 0;
  const std::string& t = it->second;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size() || n < 1 || n > 1000000) {
    return std::nullopt;
  }
  return n;
}

}  // namespace

// Only these three names select the pipeline API version. GetConfigs is answered by PipelineStore
// but is checked against the other version.
bool IsPipelineOperation(std::string_view name) {
  return name == "CreateRun" || name == "GetCallerProvider" || name == "ListPipelines";
}

Result<void> PipelineStore::LoadSeed(const json::Value& seed) {
  // Pipelines are collected into a local list and the texts into locals. Members change only after
  // every check passes, so a rejected seed leaves the earlier state in place.
  std::vector<json::Object> pipelines;
  const json::Object* root = seed.IfObject();
  if (root == nullptr) return Fail("the seed must be a JSON object", ErrorKind::kParse);
  // An absent Pipelines key gives an empty list. Records are kept whole and in seed order, and
  // duplicate PipelineIds are kept as given.
  if (const json::Value* list = root->Find("Pipelines")) {
    if (!list->IsArray()) {
      return Fail("\"Pipelines\" must be a list of pipelines", ErrorKind::kParse);
    }
    for (size_t i = 0; i < list->AsArray().size(); ++i) {
      const json::Object* p = list->AsArray()[i].IfObject();
      if (p == nullptr || Text(*p, "PipelineId").empty()) {
        return Fail("Pipelines[" + std::to_string(i) +
                        "] must be an object with a non-empty PipelineId",
                    ErrorKind::kParse);
      }
      pipelines.push_back(*p);
    }
  }
  // A key absent from this seed resets its field to the default rather than keeping the value from
  // an earlier seed.
  std::string provider(kDefaultCallerProvider), domain(kDefaultPrimaryDomain);
  for (auto [key, target] : {std::pair{"CallerProvider", &provider},
                             std::pair{"PrimaryDomain", &domain}}) {
    if (const json::Value* v = root->Find(key)) {
      if (!v->IsString()) {
        return Fail(std::string("\"") + key + "\" must be a string", ErrorKind::kParse);
      }
      *target = v->AsString();
    }
  }
  pipelines_ = std::move(pipelines);
  caller_provider_ = std::move(provider);
  primary_domain_ = std::move(domain);
  // Forgetting runs and zeroing the counter makes the next CreateRun return the same id as the
  // first run after start.
  runs_.clear();
  run_counter_ = 0;
  return {};
}

PipelineAnswer PipelineStore::CreateRun(const std::string& body) {
  auto parsed = json::Parse(body);
  const json::Object* request = parsed ? parsed->IfObject() : nullptr;
  if (request == nullptr) return Invalid("The request body must be a JSON object.");
  if (Text(*request, "Name").empty()) return Invalid("Name is required.");
  const std::string manifest = Text(*request, "PipelineManifest");
  const std::string pipeline_id = Text(*request, "PipelineId");
  // Equal emptiness means that both are given or neither is, and both cases get the same message.
  if (manifest.empty() == pipeline_id.empty()) {
    return Invalid("Give either PipelineManifest or PipelineId.");
  }
  if (!pipeline_id.empty()) {
    bool known = false;
    // Scans the registered records in a line; an id is known when any record's PipelineId equals
    // it.
    for (const json::Object& p : pipelines_) known = known || Text(p, "PipelineId") == pipeline_id;
    if (!known) {
      return PipelineAnswer{404, "PipelineNotFound", "pipeline " + pipeline_id + " not found",
                            {}};
    }
  }
  // The counter is increased first, so the first run after a load is numbered 1. The body is
  // stored exactly as sent, not re-serialized.
  const std::string id = RunIdText(++run_counter_);
  runs_[id] = body;
  PipelineAnswer answer;
  answer.body.Set("RunId", id);
  return answer;
}

PipelineAnswer PipelineStore::GetCallerProvider() const {
  PipelineAnswer answer;
  answer.body.Set("Provider", caller_provider_);
  return answer;
}

PipelineAnswer PipelineStore::ListPipelines(
    const std::map<std::string, std::string>& query) const {
  auto given = [&](const std::string& key) {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
  };
  const auto number = PositiveParam(query, "PageNumber", 1);
  const auto size = PositiveParam(query, "PageSize", 10);
  if (!number || !size) return Invalid("PageNumber and PageSize must be positive integers.");
  // Only the exact text "true" turns on substring matching; "True" or "1" keep exact matching.
  const bool fuzzy = given("FuzzyMatching") == "true";
  const std::string identifier = given("PipelineIdentifier");

  json::Array matched;
  for (const json::Object& p : pipelines_) {
    // An empty or absent PipelineIdentifier applies no identifier filter, and the same holds for
    // the three other filters.
    if (!identifier.empty()) {
      const std::string have = Text(p, "Identifier");
      if (fuzzy ? have.find(identifier) == std::string::npos : have != identifier) continue;
    }
    bool keep = true;
    for (auto [param, field] : {std::pair{"PipelineProvider", "Provider"},
                                std::pair{"PipelineVersion", "Version"},
                                std::pair{"WorkspaceId", "WorkspaceId"}}) {
      const std::string want = given(param);
      if (!want.empty() && Text(p, field) != want) keep = false;
    }
    if (keep) matched.emplace_back(p);
  }
  json::Array page;
  // This is the zero-based index of the page's first match. With PageNumber 2 and PageSize 1 it is
  // 1, so the page holds the second match. Both factors are at most 1000000, so the product fits
  // in 64 bits.
  const auto first = static_cast<std::uint64_t>(*number - 1) * static_cast<std::uint64_t>(*size);
  for (std::uint64_t i = first;
       i < matched.size() && i < first + static_cast<std::uint64_t>(*size); ++i) {
    page.push_back(matched[static_cast<size_t>(i)]);
  }
  PipelineAnswer answer;
  answer.body.Set("Pipelines", json::Value(std::move(page)));
  // TotalCount counts every match, not just the page. A page past the end is empty but still
  // reports the full count.
  answer.body.Set("TotalCount", static_cast<std::int64_t>(matched.size()));
  return answer;
}

PipelineAnswer PipelineStore::GetConfigs() const {
  json::Object envs;
  envs.Set("PrimaryDomain", primary_domain_);
  PipelineAnswer answer;
  answer.body.Set("Envs", json::Value(std::move(envs)));
  return answer;
}

// Returns a pointer into runs_, which stays valid until a later LoadSeed clears the runs, or
// nullptr for an unknown id.
const std::string* PipelineStore::RunRequest(const std::string& run_id) const {
  auto it = runs_.find(run_id);
  return it == runs_.end() ? nullptr : &it->second;
}

}  // namespace oxt::emulator
