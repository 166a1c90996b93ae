#pragma once

// Where the training-job service is reached: its API version, product
// identifier, global host, service domain and the regions served by the
// global host.

#include <array>
#include <string>
#include <string_view>

namespace oxt::sdk {

inline constexpr std::string_view kApiVersion = "2020-12-03";
inline constexpr std::string_view kProductId = "ryl-oxt";

// The one host every region of the endpoint map uses.
inline constexpr std::string_view kGlobalEndpoint = "oxt.ryl.quvane.cloud";

// Domain appended by the endpoint rule for regions outside the map:
// "<product>.<region>." + kServiceDomain.
inline constexpr std::string_view kServiceDomain = "quvane.cloud";

// The regional host form: "oxt.<region>.ryl.quvane.cloud".
inline constexpr std::string_view kRegionalEndpointPrefix = "oxt.";
inline constexpr std::string_view kRegionalEndpointSuffix = ".ryl.quvane.cloud";
inline std::string RegionalEndpoint(std::string_view region) {
  std::string host(kRegionalEndpointPrefix);
  host += region;
  host += kRegionalEndpointSuffix;
  return host;
}

// Regions (public, finance, government, edge and internal test) served by
// kGlobalEndpoint.
inline constexpr std::array<std::string_view, 49> kEndpointMapRegions = {
    "cn-shanghai",           "cn-beijing",          "cn-hangzhou",
    "cn-shenzhen",           "cn-qingdao",          "cn-zhangjiakou",
    "cn-huhehaote",          "cn-wulanchabu",       "cn-chengdu",
    "cn-guangzhou",          "cn-nanjing",          "cn-fuzhou",
    "cn-wuhan-lr",           "cn-heyuan",           "cn-hongkong",
    "ap-northeast-1",        "ap-northeast-2",      "ap-southeast-1",
    "ap-southeast-2",        "ap-southeast-3",      "ap-southeast-5",
    "ap-southeast-6",        "ap-southeast-7",      "ap-south-1",
    "us-east-1",             "us-west-1",           "eu-west-1",
    "eu-central-1",          "me-east-1",           "me-central-1",
    "cn-shanghai-finance-1", "cn-shenzhen-finance-1", "cn-beijing-finance-1",
    "cn-hangzhou-finance",   "cn-north-2-gov-1",    "cn-south-1-gov-1",
    "cn-hangzhou-edge-1",    "cn-shanghai-edge-1",  "cn-beijing-edge-1",
    "cn-guangzhou-edge-1",   "cn-chengdu-edge-1",   "cn-hangzhou-internal-test-1",
    "cn-hangzhou-internal-test-2", "cn-hangzhou-internal-test-3",
    "cn-shanghai-internal-test-1", "cn-beijing-internal-test-1",
    "cn-hangzhou-test-306",  "cn-qingdao-nebula",   "cn-zhangbei-na61-b01",
};

}  // namespace oxt::sdk
