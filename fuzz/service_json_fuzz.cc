// Fuzz target: the JSON reader and the decoding of service answers into the
// job, job-list and service-error records, both from the parsed value and
// straight from the reader's events (which must agree, or decline).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "apicore/json/value.h"
#include "apicore/model/codec.h"
#include "apicore/model/event_decode.h"
#include "apicore/runtime/sdk_error_util.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"

namespace json = oxt::apicore::json;

namespace {

// A record read from the events must be the one decoded from the parsed
// text.
template <class R>
void CheckEventDecoding(std::string_view text) {
  auto from_events = std::make_unique<R>();
  if (!oxt::apicore::model::DecodeEvents(text, *from_events)) return;
  auto from_tree = std::make_unique<R>();
  if (!oxt::apicore::model::FromJson(text, *from_tree)) __builtin_trap();
  if (!(*from_events == *from_tree) ||
      oxt::apicore::model::ToText(*from_events) != oxt::apicore::model::ToText(*from_tree)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckEventDecoding<oxt::sdk::GetJobResponseBody>(text);
  CheckEventDecoding<oxt::sdk::ListJobsResponseBody>(text);
  auto parsed = json::Parse(text);
  if (!parsed) return 0;

  // What the writer makes of a parsed value reads back to the same value.
  const std::string written = json::Write(*parsed);
  auto again = json::Parse(written);
  if (!again || !(*again == *parsed)) __builtin_trap();

  (void)oxt::apicore::model::Convert(*parsed, *std::make_unique<oxt::sdk::GetJobResponseBody>());
  (void)oxt::apicore::model::Convert(*parsed, *std::make_unique<oxt::sdk::ListJobsResponseBody>());
  if (const json::Object* fields = parsed->IfObject()) {
    oxt::SDKError error = oxt::apicore::NewSDKError(*fields);
    (void)oxt::apicore::SDKErrorText(error);
    (void)oxt::apicore::ToError(std::move(error));
  }
  return 0;
}
