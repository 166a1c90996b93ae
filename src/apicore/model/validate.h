#pragma once

// Generic validation of records against their field constraints.

#include <optional>
#include <string>
#include <type_traits>

#include "apicore/json/value.h"
#include "apicore/model/field.h"
#include "apicore/model/scalar.h"
#include "base/error.h"

namespace oxt::apicore::model {

template <Record R>
Result<void> Validate(const R& record);

namespace detail {

// Checks one present value of field F: records recursively, texts and
// numbers against the field's constraints; booleans, maps and dynamic
// values have nothing to check. Fields without constraints are passed over
// at compile time.
template <class F, class T>
Result<void> CheckValue(const T& v) {
  if constexpr (Record<T>) {
    return Validate(v);
  } else if constexpr (!F::kLimited) {
    return {};
  } else if constexpr (std::is_same_v<T, std::string>) {
    return CheckText(v, F::meta);
  } else if constexpr (std::is_same_v<T, float>) {
    // Compare the value the record would send, not its binary widening.
    return CheckNumber(*json::Value(v).AsDouble(), F::meta);
  } else if constexpr (kIsNumber<T>) {
    return CheckNumber(static_cast<double>(v), F::meta);
  } else {
    return {};
  }
}

}  // namespace detail

// Checks the record's fields in declaration order and returns the first
// violated constraint. Per field: require, then for a present list its item
// counts and each element, for a present record its own fields, for a
// present text or number pattern, lengths and limits. Records inside maps
// and dynamic values are not visited.
template <Record R>
Result<void> Validate(const R& record) {
  Result<void> result;
  ForEachField<R>([&](const auto& f) {
    using F = std::remove_cvref_t<decltype(f)>;
    using T = typename F::Type;
    const std::optional<T>& value = record.*(F::member);
    if (!value) {
      if constexpr (F::meta.require) result = detail::RequireFailure(F::meta);
      return result.has_value();
    }
    if constexpr (kIsList<T>) {
      if constexpr (F::kLimited) {
        result = detail::CheckItems(value->size(), F::meta);
        if (!result) return false;
      }
      for (const auto& element : *value) {
        result = detail::CheckValue<F>(element);
        if (!result) return false;
      }
    } else if constexpr (!kIsMap<T>) {
      result = detail::CheckValue<F>(*value);
    }
    return result.has_value();
  });
  return result;
}

// An absent record passes.
template <Record R>
Result<void> Validate(const R* record) {
  return record == nullptr ? Result<void>{} : Validate(*record);
}

template <Record R>
Result<void> Validate(const std::optional<R>& record) {
  return record ? Validate(*record) : Result<void>{};
}

}  // namespace oxt::apicore::model
