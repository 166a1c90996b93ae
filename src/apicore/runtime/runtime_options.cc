#include "apicore/runtime/runtime_options.h"

namespace oxt::apicore {

std::string Prettify(const RuntimeOptions& options) {
  json::Value present = model::ToValue(options);
  json::Object out;
  model::ForEachField<RuntimeOptions>([&](const auto& field) {
    constexpr std::string_view key = std::remove_cvref_t<decltype(field)>::meta.key;
    const json::Value* v = present.Find(key);
    out.Append(std::string(key), v ? *v : json::Value());
    return true;
  });
  return json::Write(json::Value(std::move(out)), {.indent = "   "});
}

OXT_RECORD_TEXT(RuntimeOptions)

}  // namespace oxt::apicore
