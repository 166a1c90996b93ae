#pragma once

// Field metadata of records: the JSON key and validation constraints of each
// field, and the compile-time field table the generic record operations walk.
// Records are declared with OXT_RECORD (record.h), which builds this table.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "apicore/json/value.h"

namespace oxt::apicore::model {

// Names for field types whose spelling holds a comma, which a field
// declaration macro cannot take. Namespaces that declare records bring them
// into scope with `using namespace oxt::apicore::model::types;`.
inline namespace types {
template <class T>
using List = std::vector<T>;
using StringMap = std::map<std::string, std::string>;
using Dynamic = json::Value;
using DynamicMap = std::map<std::string, json::Value>;
}  // namespace types

// What a field declares besides its type.
struct FieldMeta {
  std::string_view name;  // the member's own name, used in length/size messages
  std::string_view key;   // JSON key; the member name unless Key(...) is given
  bool require = false;
  std::string_view pattern;
  std::optional<std::int64_t> max_length;
  std::optional<std::int64_t> min_length;
  std::optional<double> maximum;
  std::optional<double> minimum;
  std::optional<std::int64_t> max_items;
  std::optional<std::int64_t> min_items;
};

// Annotations accepted after the type in a field declaration.
namespace annotations {

// JSON key; text after a first comma (",omitempty") is ignored.
struct Key {
  std::string_view v;
  constexpr explicit Key(std::string_view key) : v(key.substr(0, key.find(','))) {}
  constexpr void Apply(FieldMeta& m) const { m.key = v; }
};
// The field must be present.
struct Require {
  constexpr void Apply(FieldMeta& m) const { m.require = true; }
};
// A present non-empty text must match the whole expression (RE2 syntax).
struct Pattern {
  std::string_view v;
  constexpr explicit Pattern(std::string_view p) : v(p) {}
  constexpr void Apply(FieldMeta& m) const { m.pattern = v; }
};
// Limits on the number of characters of a text.
struct MaxLength {
  std::int64_t v;
  constexpr explicit MaxLength(std::int64_t n) : v(n) {}
  constexpr void Apply(FieldMeta& m) const { m.max_length = v; }
};
struct MinLength {
  std::int64_t v;
  constexpr explicit MinLength(std::int64_t n) : v(n) {}
  constexpr void Apply(FieldMeta& m) const { m.min_length = v; }
};
// Limits on a number.
struct Maximum {
  double v;
  constexpr explicit Maximum(double n) : v(n) {}
  constexpr void Apply(FieldMeta& m) const { m.maximum = v; }
};
struct Minimum {
  double v;
  constexpr explicit Minimum(double n) : v(n) {}
  constexpr void Apply(FieldMeta& m) const { m.minimum = v; }
};
// Limits on the number of elements of a list.
struct MaxItems {
  std::int64_t v;
  constexpr explicit MaxItems(std::int64_t n) : v(n) {}
  constexpr void Apply(FieldMeta& m) const { m.max_items = v; }
};
struct MinItems {
  std::int64_t v;
  constexpr explicit MinItems(std::int64_t n) : v(n) {}
  constexpr void Apply(FieldMeta& m) const { m.min_items = v; }
};

}  // namespace annotations

// One row of a record's field table: where the value lives and its metadata.
template <class R, class T>
struct Field {
  using Record = R;
  using Type = T;
  std::optional<T> R::*member;
  FieldMeta meta;
};

namespace detail {

template <class R, class T, class... A>
constexpr Field<R, T> MakeField(std::string_view name, std::optional<T> R::*member,
                                A... annotations) {
  Field<R, T> f{member, FieldMeta{}};
  f.meta.name = name;
  f.meta.key = name;
  (annotations.Apply(f.meta), ...);
  return f;
}

}  // namespace detail

// A record: a type declared with OXT_RECORD.
template <class R>
concept Record = requires {
  { R::OxtFields() };
  { R::OxtName() } -> std::convertible_to<std::string_view>;
};

// The field table of record R, built once at compile time. Code reads it
// through FieldAt, so that the table itself need not be kept in the program.
template <Record R>
inline constexpr auto kFieldsOf = R::OxtFields();

template <Record R>
inline constexpr std::size_t kFieldCount =
    std::tuple_size_v<std::remove_const_t<decltype(kFieldsOf<R>)>>;

// Field I of record R as a type: its value type, member pointer and
// metadata are constants of their own. Reading them folds into the code;
// a table of pointers kept in the program would instead be relocated by the
// loader at every start.
template <Record R, std::size_t I>
struct FieldAt {
  using Type =
      typename std::tuple_element_t<I, std::remove_const_t<decltype(kFieldsOf<R>)>>::Type;
  static constexpr auto member = std::get<I>(kFieldsOf<R>).member;
  static constexpr FieldMeta meta = std::get<I>(kFieldsOf<R>).meta;
  // The field has a constraint on its value (besides being required).
  static constexpr bool kLimited = !meta.pattern.empty() || meta.max_length ||
                                   meta.min_length || meta.maximum || meta.minimum ||
                                   meta.max_items || meta.min_items;
};

// Calls f(FieldAt<R, I>{}) for each field of R in declaration order; f
// returns bool, and a false return stops the walk. Returns false when
// stopped.
template <Record R, class F>
constexpr bool ForEachField(F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (f(FieldAt<R, I>{}) && ...);
  }(std::make_index_sequence<kFieldCount<R>>{});
}

// Type classification used by the generic operations.
template <class T>
struct IsListT : std::false_type {};
template <class E>
struct IsListT<std::vector<E>> : std::true_type {};
template <class T>
inline constexpr bool kIsList = IsListT<T>::value;

template <class T>
struct IsStringMapT : std::false_type {};
template <class V>
struct IsStringMapT<std::map<std::string, V>> : std::true_type {};
template <class T>
inline constexpr bool kIsMap = IsStringMapT<T>::value;

template <class T>
inline constexpr bool kIsInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>;
template <class T>
inline constexpr bool kIsNumber = kIsInteger<T> || std::is_floating_point_v<T>;

}  // namespace oxt::apicore::model
