#pragma once

#include <optional>
#include <string>

// Service records that the job model carries. They mirror the training-job
// service's records field for field, so that they can later be replaced by
// the service client's own declarations.
namespace oxt::util {

// Explicit resources of one role; values are passed through as written
// ("1", "500Mi", "A100").
struct ResourceConfig {
  std::optional<std::string> CPU;
  std::optional<std::string> GPU;
  std::optional<std::string> GPUType;
  std::optional<std::string> Memory;
  std::optional<std::string> SharedMemory;

  bool operator==(const ResourceConfig&) const = default;
};

struct SpotSpec {
  std::optional<std::string> SpotStrategy;
  std::optional<float> SpotDiscountLimit;
  std::optional<float> SpotPriceLimit;

  bool operator==(const SpotSpec&) const = default;
};

struct ElasticSpotSpec {
  std::optional<std::string> InstanceType;
  std::optional<std::string> SpotStrategy;
  std::optional<float> SpotDiscountLimit;
  std::optional<float> SpotPriceLimit;

  bool operator==(const ElasticSpotSpec&) const = default;
};

struct DravixConfig {
  std::optional<std::string> ExecutionMode;
  std::optional<std::string> CommandType;

  bool operator==(const DravixConfig&) const = default;
};

}  // namespace oxt::util
