// Fuzz target: the data-source items of the command line (id and URI forms)
// and their options text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "apicore/json/value.h"
#include "openapi_wrapper/data_source_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)oxt::wrapper::parseDataSource(text);
  (void)oxt::wrapper::parseDataSourceUri(text);
  // The options text always becomes a JSON object.
  const std::string options = oxt::wrapper::convertToJSON(text);
  auto parsed = oxt::apicore::json::Parse(options);
  if (!parsed || !parsed->IsObject()) __builtin_trap();
  return 0;
}
