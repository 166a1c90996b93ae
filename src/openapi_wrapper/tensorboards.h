#pragma once

// Tensorboards: create, list one page, show one, delete after a
// confirmation, start and stop with a wait for the status they lead to.
// Every call uses the client's plain form: no per-call headers from the
// edition, default runtime options.

#include <chrono>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "openapi_wrapper/client_wrapper.h"
#include "openapi_wrapper/sources.h"
#include "util/config/root_configuration.h"
#include "util/console/data_output.h"

namespace oxt::wrapper {

struct CreateTensorboardConfiguration {
  std::string JobId;
  std::string DataSourceId;
  std::string DisplayName;
  std::string SummaryPath;
};

struct ListTensorboardsConfiguration {
  bool Verbose = false;
  std::string JobId;
  std::string DisplayName;
  std::string Status;
  int32_t PageNumber = 1;
  int32_t PageSize = 10;
  std::string SortBy;
  std::string Order;
};

struct DeleteTensorboardConfiguration {
  std::string TensorboardId;
  CmdConfiguration CmdConfig;
};

struct StartTensorboardConfiguration {
  std::string TensorboardId;
  CmdConfiguration CmdConfig;
};

struct StopTensorboardConfiguration {
  std::string TensorboardId;
  CmdConfiguration CmdConfig;
};

// The start and stop waits: one status query after each pause (through
// base::GetClock()), at most kTensorboardWaitRounds queries (30 minutes).
inline constexpr std::chrono::seconds kTensorboardPollPause{2};
inline constexpr int kTensorboardWaitRounds = 900;

// Statuses at which a tensorboard no longer moves by itself; any other
// status (Creating, Pending, Starting, Stopping, ...) is transitional.
bool IsTensorboardEndStatus(std::string_view status);

// A create answered without a body fails with "Create tensorboard failed.".
Result<void> CreateTensorboard(const util::RootConfiguration& root,
                               const CreateTensorboardConfiguration& config);
Result<void> CreateTensorboard(const ClientFactory& factory,
                               const CreateTensorboardConfiguration& config);
Result<void> ListTensorboards(const util::RootConfiguration& root,
                              const ListTensorboardsConfiguration& config);
Result<void> ListTensorboards(const ClientFactory& factory,
                              const ListTensorboardsConfiguration& config,
                              util::OutputForm form = util::OutputForm::kTable);
// The FIELD/VALUE table; a record that does not convert is printed as JSON
// and the conversion error returned.
Result<void> GetTensorboard(const util::RootConfiguration& root, const std::string& id);
Result<void> GetTensorboard(const ClientFactory& factory, const std::string& id,
                           util::OutputForm form = util::OutputForm::kTable);
// Returns false when the user declined (nothing deleted, nothing printed).
Result<bool> DeleteTensorboard(const util::RootConfiguration& root,
                               const DeleteTensorboardConfiguration& config);
Result<bool> DeleteTensorboard(const ClientFactory& factory,
                               const DeleteTensorboardConfiguration& config);
// Start (stop) and, unless Quiet, wait until the tensorboard is Running
// (Stopped). Another end status, or no end within the rounds, fails.
Result<void> StartTensorboard(const util::RootConfiguration& root,
                              const StartTensorboardConfiguration& config);
Result<void> StartTensorboard(const ClientFactory& factory,
                              const StartTensorboardConfiguration& config);
Result<void> StopTensorboard(const util::RootConfiguration& root,
                             const StopTensorboardConfiguration& config);
Result<void> StopTensorboard(const ClientFactory& factory,
                             const StopTensorboardConfiguration& config);

}  // namespace oxt::wrapper
