/*
 * Runs the tensorboard commands: create, list, show, delete, start and stop. Each command has a
 * root form, which builds a production client factory, and a factory form, which does the work, so
 * tests can pass in their own client. The factory forms check the id where one is needed, make one
 * client, send one request and print through the console helpers. Unless Quiet is set, start and
 * stop then poll the status through WaitFor on the shared clock. The wait ends on the target
 * status, on another end status, on a query error or at the round limit.
 */
#include "openapi_wrapper/tensorboards.h"

#include <optional>

#include "apicore/model/record.h"
#include "base/clock.h"
#include "base/text.h"
#include "sdk/ryl-oxt-20201203/client/source_models.h"
#include "util/console/console.h"
#include "util/console/data_output.h"

namespace oxt::wrapper {
namespace {

// An absent field becomes an empty cell, so each row keeps one cell per header column.
std::string Cell(const std::optional<std::string>& value) { return value.value_or(""); }

// The lambda holds root by reference, so the factory must not outlive that configuration; each
// root form uses it only inside its own call.
ClientFactory FactoryFor(const util::RootConfiguration& root) {
  return [&root] { return NewClient(root); };
}

// The column order must match the cells that ListTensorboards pushes for each tensorboard, and the
// footer width is taken from this header's size.
const util::Row& ListHeader() {
  static const util::Row header = {"JobId",  "TensorboardId",  "SummaryPath",   "Status",
                                   "UserId", "TensorboardUrl", "GmtCreateTime", "GmtModifyTime"};
  return header;
}

const std::vector<std::string_view>& Fields() {
  static const std::vector<std::string_view> fields = {
      "TensorboardId", "DataSourceId",   "DisplayName",   "UserId",
      "Status",        "TensorboardUrl", "GmtCreateTime", "GmtModifyTime"};
  return fields;
}

// Callers run this before the factory, so an empty id fails without building a client or sending
// any request.
Result<void> NeedId(const std::string& id) {
  if (id.empty()) return Fail("tensorboard id can not be empty");
  return {};
}

// What one wait is after: the status that ends it well, and its lines.
struct Wait {
  // It is compared with the reported status ignoring case, so "RUNNING" reaches "Running".
  std::string_view target;
  std::string_view progress;  // each round that has not reached the target
  std::string_view done;      // "... [%v] ..." with the ID
  std::string_view verb;      // "start" / "stop", for the failure lines
};

// It sleeps before each query, so the first status is read one pause after the start or stop
// request. Three answers mean three sleeps of 2 seconds, 6 seconds in all. A failed query returns
// its error at once, without further rounds.
Result<void> WaitFor(sdk::Client& client, const std::string& id, const Wait& wait) {
  for (int round = 0; round < kTensorboardWaitRounds; ++round) {
    base::GetClock().Sleep(kTensorboardPollPause);
    auto resp = client.GetTensorboard(id, sdk::GetTensorboardRequest{});
    if (!resp) return Fail(std::move(resp.error()));
    // A reply without a body counts as a record with no status, and polling goes on.
    const sdk::Tensorboard body = resp->Body.value_or(sdk::Tensorboard{});
    const std::string status = body.Status.value_or("");
    // The has-status check keeps an absent status, read as "", from ever matching the target.
    if (body.Status && base::EqualFold(status, wait.target)) {
      util::Info(std::string(wait.done));
      return {};
    }
    // The target is tested first, so "Running" ends a start well but fails a stop with "its status
    // is [Running]".
    if (IsTensorboardEndStatus(status)) {
      std::string line = "Tensorboard [" + id + "] failed to " + std::string(wait.verb) +
                         ", its status is [" + status + "]";
      // The reason is appended only when it is present and non-empty.
      if (body.ReasonMessage && !body.ReasonMessage->empty()) {
        line += ": " + *body.ReasonMessage;
      }
      return Fail(line);
    }
    util::Info(std::string(wait.progress));
  }
  // The minutes use integer division: 900 rounds × 2 s / 60 = 30.
  return Fail("Tensorboard [" + id + "] did not " + std::string(wait.verb) + " within " +
              std::to_string(kTensorboardWaitRounds * kTensorboardPollPause.count() / 60) +
              " minutes, will exit.");
}

}  // namespace

// Case is ignored, so "failed" and "FAILED" both end a wait.
bool IsTensorboardEndStatus(std::string_view status) {
  for (std::string_view end : {"Running", "Stopped", "Failed", "Deleted"}) {
    if (base::EqualFold(status, end)) return true;
  }
  return false;
}

Result<void> CreateTensorboard(const util::RootConfiguration& root,
                               const CreateTensorboardConfiguration& config) {
  return CreateTensorboard(FactoryFor(root), config);
}

// Every field is sent as given, empty strings included; the test checks an empty JobId.
Result<void> CreateTensorboard(const ClientFactory& factory,
                               const CreateTensorboardConfiguration& config) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  const auto req = sdk::CreateTensorboardRequest()
                       .SetJobId(config.JobId)
                       .SetDataSourceId(config.DataSourceId)
                       .SetDisplayName(config.DisplayName)
                       .SetSummaryPath(config.SummaryPath);
  auto resp = (*client)->CreateTensorboard(req);
  if (!resp) return Fail(std::move(resp.error()));
  // Without a body nothing was created that could be named.
  if (!resp->Body) return Fail("Create tensorboard failed.");
  // Prints a one-row table of the new id and the request id, with empty cells for absent values.
  util::PrintPretty({{Cell(resp->Body->TensorboardId), Cell(resp->Body->RequestId)}},
                    {"TensorboardId", "RequestId"});
  util::Info("Tensorboard is created");
  return {};
}

Result<void> ListTensorboards(const util::RootConfiguration& root,
                              const ListTensorboardsConfiguration& config) {
  return ListTensorboards(FactoryFor(root), config, root.Output);
}

// Outside table form the list, or an empty vector when the body or list is absent, goes to
// PrintData with no "not found" line. Table form prints that line instead of an empty table.
Result<void> ListTensorboards(const ClientFactory& factory,
                              const ListTensorboardsConfiguration& config,
                              util::OutputForm form) {
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  const auto req = sdk::ListTensorboardsRequest()
                       .SetVerbose(config.Verbose)
                       .SetJobId(config.JobId)
                       .SetStatus(config.Status)
                       .SetDisplayName(config.DisplayName)
                       .SetPageNumber(config.PageNumber)
                       .SetPageSize(config.PageSize)
                       .SetSortBy(config.SortBy)
                       .SetOrder(config.Order);
  auto resp = (*client)->ListTensorboards(req);
  if (!resp) return Fail(std::move(resp.error()));
  const auto body = resp->Body.value_or(sdk::ListTensorboardsResponseBody{});
  if (form != util::OutputForm::kTable) {
    util::PrintData(body.Tensorboards.value_or(std::vector<sdk::Tensorboard>{}), form);
    return {};
  }
  if (!body.Tensorboards || body.Tensorboards->empty()) {
    util::Info("No tensorboards found with your requested flags!");
    return {};
  }
  std::vector<util::Row> rows;
  for (const sdk::Tensorboard& tb : *body.Tensorboards) {
    rows.push_back({Cell(tb.JobId), Cell(tb.TensorboardId), Cell(tb.SummaryPath),
                    Cell(tb.Status), Cell(tb.UserId), Cell(tb.TensorboardUrl),
                    Cell(tb.GmtCreateTime), Cell(tb.GmtModifyTime)});
  }
  // The footer shows the server's TotalCount, not the number of rows on this page: the test shows
  // 12 with one row.
  util::PrintPretty(rows, ListHeader(),
                    TotalFooter(ListHeader().size(), body.TotalCount.value_or(0)));
  return {};
}

Result<void> GetTensorboard(const util::RootConfiguration& root, const std::string& id) {
  return GetTensorboard(FactoryFor(root), id, root.Output);
}

Result<void> GetTensorboard(const ClientFactory& factory, const std::string& id,
                           util::OutputForm form) {
  if (auto ok = NeedId(id); !ok) return ok;
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  auto resp = (*client)->GetTensorboard(id, sdk::GetTensorboardRequest{});
  if (!resp) return Fail(std::move(resp.error()));
  const sdk::Tensorboard body = resp->Body.value_or(sdk::Tensorboard{});
  if (form != util::OutputForm::kTable) {
    util::PrintData(body, form);
    return {};
  }
  // The record is turned into a JSON value to pick out the fields. If it is not an object, the
  // record's String() is printed and the call fails.
  const apicore::json::Value value = apicore::model::ToValue(body);
  const apicore::json::Object* map = value.IfObject();
  if (map == nullptr) {
    util::Out() << body.String() << "\n";
    return Fail("the tensorboard record does not convert to a map");
  }
  util::PrintPretty(FieldRows(*map, Fields()), {"FIELD", "VALUE"});
  return {};
}

Result<bool> DeleteTensorboard(const util::RootConfiguration& root,
                               const DeleteTensorboardConfiguration& config) {
  return DeleteTensorboard(FactoryFor(root), config);
}

Result<bool> DeleteTensorboard(const ClientFactory& factory,
                               const DeleteTensorboardConfiguration& config) {
  // The client is made before the prompt, so a client failure is reported without asking the user
  // anything.
  if (auto ok = NeedId(config.TensorboardId); !ok) return Fail(ok.error());
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  if (!config.CmdConfig.Force &&
      !util::AskForConfirmation("Are you sure to delete the tensorboard [" +
                                config.TensorboardId + "] ?")) {
    // Declined: no delete request is sent and the result is a successful false.
    return false;
  }
  auto resp = (*client)->DeleteTensorboard(config.TensorboardId, sdk::DeleteTensorboardRequest{});
  if (!resp) return Fail(std::move(resp.error()));
  return true;
}

Result<void> StartTensorboard(const util::RootConfiguration& root,
                              const StartTensorboardConfiguration& config) {
  return StartTensorboard(FactoryFor(root), config);
}

Result<void> StartTensorboard(const ClientFactory& factory,
                              const StartTensorboardConfiguration& config) {
  const std::string& id = config.TensorboardId;
  if (auto ok = NeedId(id); !ok) return ok;
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  auto resp = (*client)->StartTensorboard(id, sdk::StartTensorboardRequest{});
  if (!resp) return Fail(std::move(resp.error()));
  // Quiet returns once the request is accepted, without polling and without printing anything.
  if (config.CmdConfig.Quiet) return {};
  const std::string done = "Tensorboard [" + id + "] was started successfully";
  // Wait holds string_views, so done must stay alive until WaitFor returns; here it is a local of
  // this call. WaitFor reuses the same client.
  return WaitFor(**client, id, Wait{"Running", "Tensorboard is starting", done, "start"});
}

Result<void> StopTensorboard(const util::RootConfiguration& root,
                             const StopTensorboardConfiguration& config) {
  return StopTensorboard(FactoryFor(root), config);
}

Result<void> StopTensorboard(const ClientFactory& factory,
                             const StopTensorboardConfiguration& config) {
  const std::string& id = config.TensorboardId;
  if (auto ok = NeedId(id); !ok) return ok;
  auto client = factory();
  if (!client) return Fail(std::move(client.error()));
  auto resp = (*client)->StopTensorboard(id, sdk::StopTensorboardRequest{});
  if (!resp) return Fail(std::move(resp.error()));
  if (config.CmdConfig.Quiet) return {};
  // The test matches this text exactly, so any change to it must be made there too.
  const std::string done = "Tensorboard [" + id + "] was Stoped successfully";
  return WaitFor(**client, id, Wait{"Stopped", "Tensorboard is Stopping", done, "stop"});
}

}  // namespace oxt::wrapper
