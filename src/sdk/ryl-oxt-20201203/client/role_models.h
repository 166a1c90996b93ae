#pragma once

// Records that describe one role of a job: its resources, spot settings and
// the Dravix settings. The job layer carries these into requests as they
// are, so they stand apart from the rest of the job records.

#include <string>

#include "apicore/model/record.h"

namespace oxt::sdk {

using namespace oxt::apicore::model::types;

struct ElasticSpotSpec {
#define OXT_FIELDS(X)             \
  X(InstanceType, std::string)    \
  X(SpotStrategy, std::string)    \
  X(SpotDiscountLimit, float)     \
  X(SpotPriceLimit, float)
  OXT_RECORD(ElasticSpotSpec, OXT_FIELDS);
#undef OXT_FIELDS
};

struct ResourceConfig {
#define OXT_FIELDS(X)        \
  X(CPU, std::string)        \
  X(GPU, std::string)        \
  X(GPUType, std::string)    \
  X(Memory, std::string)     \
  X(SharedMemory, std::string)
  OXT_RECORD(ResourceConfig, OXT_FIELDS);
#undef OXT_FIELDS
};

struct SpotSpec {
#define OXT_FIELDS(X)            \
  X(SpotStrategy, std::string)   \
  X(SpotDiscountLimit, float)    \
  X(SpotPriceLimit, float)
  OXT_RECORD(SpotSpec, OXT_FIELDS);
#undef OXT_FIELDS
};

struct DravixConfig {
#define OXT_FIELDS(X) X(ExecutionMode, std::string) X(CommandType, std::string)
  OXT_RECORD(DravixConfig, OXT_FIELDS);
#undef OXT_FIELDS
};

}  // namespace oxt::sdk
