/*
 * Parses the spot-pricing flag strings into service records and maps shell names to paths. Both
 * spot parsers trim the input and split it on colons, then check the field count. They parse the
 * limit value before checking the limit type, and then fill the strategy plus one limit field
 * through SetLimit. Every failure is a kValidation error whose text quotes the input.
 */
#include "util/job/spot_spec.h"

#include "util/job/text.h"

namespace oxt::util {
namespace {

constexpr const char* kSpotWithPriceLimit = "SpotWithPriceLimit";

// Sets the limit field that `limit_type` names; false for an unknown type.
template <class Spec>
bool SetLimit(Spec& spec, std::string_view limit_type, float value) {
  // The type is trimmed and lowercased, so " Price " sets SpotPriceLimit. The other limit field is
  // never touched.
  const std::string type = detail::ToLower(detail::TrimSpace(limit_type));
  if (type == "price") {
    spec.SpotPriceLimit = value;
  } else if (type == "discount") {
    spec.SpotDiscountLimit = value;
  } else {
    return false;
  }
  return true;
}

}  // namespace

Result<std::optional<SpotSpec>> ParseSpotSpec(const std::string& raw) {
  const std::string spec(detail::TrimSpace(raw));
  // A blank input is not an error. It means no spot spec.
  if (spec.empty()) return std::nullopt;
  // The split runs on the trimmed spec, and each part is trimmed again. "price:8.8:1" yields three
  // parts and gets the format error.
  const auto parts = detail::Split(spec, ':');
  if (parts.size() != 2) {
    return Fail("invalid spot spec [" + spec +
                    "], expect format limitType:limitValue, e.g. discount:0.5 "
                    "or price:88.8",
                ErrorKind::kValidation);
  }
  // The number is checked before the type, so "foo:abc" reports the number. The tests show that
  // "inf" and out-of-range values such as "1e39" are rejected here.
  const auto value = detail::ParseFloat32(detail::TrimSpace(parts[1]));
  if (!value) {
    return Fail("invalid spot spec [" + spec + "], limitValue must be a number",
                ErrorKind::kValidation);
  }
  SpotSpec out;
  out.SpotStrategy = kSpotWithPriceLimit;
  if (!SetLimit(out, parts[0], *value)) {
    return Fail("invalid spot spec [" + spec +
                    "], limitType must be discount or price",
                ErrorKind::kValidation);
  }
  return out;
}

Result<std::vector<ElasticSpotSpec>> ParseElasticSpotSpecs(
    const std::vector<std::string>& items) {
  std::vector<ElasticSpotSpec> out;
  for (const std::string& item : items) {
    // The item is trimmed before the split, but messages quote it as given, blanks included. An
    // empty item fails the count check, and the first bad item discards the items already parsed.
    const auto parts = detail::Split(detail::TrimSpace(item), ':');
    if (parts.size() != 3) {
      return Fail("invalid elastic spot spec [" + item +
                      "], expect format instanceType:limitType:limitValue, "
                      "e.g. ml.qz7ef.8xlarge-qz100:discount:0.5",
                  ErrorKind::kValidation);
    }
    const auto value = detail::ParseFloat32(detail::TrimSpace(parts[2]));
    if (!value) {
      return Fail("invalid elastic spot spec [" + item +
                      "], limitValue must be a number",
                  ErrorKind::kValidation);
    }
    ElasticSpotSpec spec;
    // InstanceType is stored trimmed, so " b " becomes "b".
    spec.InstanceType = std::string(detail::TrimSpace(parts[0]));
    spec.SpotStrategy = kSpotWithPriceLimit;
    if (!SetLimit(spec, parts[1], *value)) {
      return Fail("invalid elastic spot spec [" + item +
                      "], limitType must be discount or price",
                  ErrorKind::kValidation);
    }
    out.push_back(std::move(spec));
  }
  return out;
}

Result<std::string> NormalizeShell(const std::string& shell) {
  const std::string s = detail::ToLower(detail::TrimSpace(shell));
  // An empty result means the default shell. Matching happens after lowercasing, so "BASH" and
  // "/BIN/SH" are accepted, while "bash sh" is not.
  if (s.empty() || s == "default") return std::string();
  if (s == "sh" || s == "shell" || s == "/bin/sh") return std::string("/bin/sh");
  if (s == "bash" || s == "/bin/bash") return std::string("/bin/bash");
  return Fail("shell must be one of default, bash, sh", ErrorKind::kValidation);
}

}  // namespace oxt::util
