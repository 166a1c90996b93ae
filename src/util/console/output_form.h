#pragma once

namespace oxt::util {

// How a list or get command prints its records: its table, or the service's
// records as JSON or YAML (util/console/data_output.h renders those).
enum class OutputForm { kTable, kJson, kYaml };

}  // namespace oxt::util
