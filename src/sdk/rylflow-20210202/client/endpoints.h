#pragma once

// Where the pipeline service is reached: its API version, product
// identifier, the regions with a host of their own and the central host
// for every other region.

#include <array>
#include <string>
#include <string_view>

namespace oxt::sdk::rylflow {

inline constexpr std::string_view kApiVersion = "2021-02-02";
inline constexpr std::string_view kProductId = "rylflow";
inline constexpr std::string_view kEndpointRule = "central";

// The host the "central" rule gives: "<product>." + the service domain.
inline constexpr std::string_view kCentralEndpoint = "rylflow.quvane.cloud";

// A mapped region's own host: "rylflow.<region>.quvane.cloud".
inline std::string RegionalEndpoint(std::string_view region) {
  return "rylflow." + std::string(region) + ".quvane.cloud";
}

inline constexpr std::array<std::string_view, 14> kEndpointMapRegions = {
    "cn-beijing",     "cn-hangzhou",    "cn-shanghai",    "cn-shenzhen",
    "cn-hongkong",    "ap-southeast-1", "ap-southeast-2", "ap-southeast-3",
    "ap-southeast-5", "us-west-1",      "us-east-1",      "eu-central-1",
    "me-east-1",      "ap-south-1",
};

}  // namespace oxt::sdk::rylflow
