#pragma once

// Service records printed as data for scripts: the forms a list or get
// command offers with --output besides its table.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apicore/json/value.h"
#include "apicore/model/codec.h"
#include "base/error.h"
#include "util/console/output_form.h"

namespace oxt::util {

// The accepted --output values: "table", "json", "yaml". Anything else fails
// with one line naming them.
Result<OutputForm> ParseOutputForm(std::string_view text);

// What stands in for a secret in data output, as in the tables.
inline constexpr std::string_view kSecretMask = "******";

// `value` as JSON (two-space indent, keys as they are) or YAML (a document
// starting with "---", block style, strings quoted wherever a plain scalar
// would read back as something else), ending in a line end. A non-empty text under a secret
// key (access tokens, passwords, registry credentials, security tokens), at
// any depth, is replaced by kSecretMask. kTable renders as JSON.
std::string RenderData(const apicore::json::Value& value, OutputForm form);

// Prints RenderData(value, form) to Out().
void PrintData(const apicore::json::Value& value, OutputForm form);

// A record, or a list of records, as data: the service's field names, in
// the record's field order, absent fields left out (a list or map that is
// set but empty is kept, as the printed records keep it).
template <apicore::model::Record R>
apicore::json::Value DataValue(const R& record) {
  return apicore::model::detail::EncodeRecord(
      record, apicore::model::detail::EncodeOptions{.omit_empty = false});
}
template <apicore::model::Record R>
apicore::json::Value DataValue(const std::vector<R>& records) {
  apicore::json::Array items;
  items.reserve(records.size());
  for (const R& r : records) items.push_back(DataValue(r));
  return apicore::json::Value(std::move(items));
}
// An absent record is an empty object, an absent list an empty list.
template <class T>
apicore::json::Value DataValue(const std::optional<T>& data) {
  return data ? DataValue(*data) : DataValue(T{});
}

// Prints a record or a list of records in `form`.
template <class T>
  requires(!std::same_as<T, apicore::json::Value>)
void PrintData(const T& data, OutputForm form) {
  PrintData(DataValue(data), form);
}

// The rendered text of a record or a list without its final line end, for
// callers that print it with a line end of their own.
template <class T>
std::string DataText(const T& data, OutputForm form) {
  std::string text = RenderData(DataValue(data), form);
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

}  // namespace oxt::util
