#pragma once

#include <map>
#include <optional>
#include <string>
#include <type_traits>

#include "apicore/json/value.h"
#include "apicore/model/record.h"
#include "apicore/runtime/runtime.h"

namespace oxt::apicore {

namespace detail {

// Adds the string members of `o`; false (stop merging) when a member holds
// something that is not a text or null.
inline bool MergeTextMembers(StringPtrMap& out, const json::Object& o) {
  for (const json::Member& m : o) {
    if (m.value.IsNull()) continue;
    const std::string* s = m.value.IfString();
    if (s == nullptr) return false;
    if (!s->empty()) out[m.key] = *s;
  }
  return true;
}

template <class A>
bool MergeOne(StringPtrMap& out, const A& a) {
  if constexpr (std::is_same_v<A, StringPtrMap>) {
    for (const auto& [k, v] : a) {
      if (v) out[k] = *v;
    }
    return true;
  } else if constexpr (std::is_pointer_v<A>) {
    return a == nullptr || MergeOne(out, *a);
  } else if constexpr (std::is_same_v<A, std::optional<StringPtrMap>>) {
    return !a || MergeOne(out, *a);
  } else if constexpr (std::is_same_v<A, std::map<std::string, std::string>>) {
    for (const auto& [k, v] : a) {
      if (!v.empty()) out[k] = v;
    }
    return true;
  } else if constexpr (std::is_same_v<A, json::Object>) {
    return MergeTextMembers(out, a);
  } else if constexpr (std::is_same_v<A, json::Value>) {
    if (a.IsNull()) return true;
    const json::Object* o = a.IfObject();
    return o != nullptr && MergeTextMembers(out, *o);
  } else if constexpr (model::Record<A>) {
    return MergeOne(out, model::ToValue(a));
  } else {
    static_assert(sizeof(A) == 0, "Merge cannot take this argument type");
  }
}

}  // namespace detail

// Merges header or query maps, later arguments winning. A StringPtrMap
// contributes every present value (an empty text counts); any other argument
// (json::Object, json::Value, record, string map) contributes its non-empty
// text values, and one holding a value that is not a text ends the merge
// with what was gathered so far. Null pointers are skipped.
template <class... A>
StringPtrMap Merge(const A&... args) {
  StringPtrMap out;
  (void)(detail::MergeOne(out, args) && ...);
  return out;
}

}  // namespace oxt::apicore
