#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "util/job/service_models.h"

namespace oxt::util {

// Parses "limitType:limitValue" (limitType "discount" or "price", any case).
// A blank input means no spot specification: nullopt, no error.
Result<std::optional<SpotSpec>> ParseSpotSpec(const std::string& raw);

// Parses "instanceType:limitType:limitValue" items, in order; the first bad
// item ends the parse.
Result<std::vector<ElasticSpotSpec>> ParseElasticSpotSpecs(
    const std::vector<std::string>& items);

// Maps a shell name to the path sent with the job: "" for the default
// shell, "/bin/sh" or "/bin/bash"; anything else is an error.
Result<std::string> NormalizeShell(const std::string& shell);

}  // namespace oxt::util
