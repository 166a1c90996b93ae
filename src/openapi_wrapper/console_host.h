#pragma once

#include <string>
#include <string_view>

namespace oxt::wrapper {

// First label of the web console's host; the rest is the primary domain
// the service reports in its configuration.
inline constexpr std::string_view kConsoleHostLabel = "ryl";

inline std::string ConsoleHost(std::string_view primary_domain) {
  return std::string(kConsoleHostLabel) + "." + std::string(primary_domain);
}

}  // namespace oxt::wrapper
