#pragma once

#include <string_view>

namespace oxt::util {

// Host of the training-job service for the default region "cn-shanghai".
inline constexpr std::string_view kDefaultEndpoint =
    "oxt.cn-shanghai.ryl.quvane.cloud";
inline constexpr std::string_view kDefaultRegion = "cn-shanghai";
inline constexpr std::string_view kDefaultProtocol = "https";

}  // namespace oxt::util
