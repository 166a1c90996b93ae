#pragma once

// Generic JSON encoding, tolerant decoding and map conversion of records,
// derived from each record's field table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "apicore/json/value.h"
#include "apicore/model/field.h"
#include "apicore/model/scalar.h"
#include "base/error.h"

namespace oxt::apicore::model {

namespace detail {

struct EncodeOptions {
  // Leave out empty lists and maps as well as absent fields.
  bool omit_empty = true;
  // Sort the members of objects held in dynamic values.
  bool sort_dynamic = true;
};

template <class T>
json::Value EncodeAny(const T& v, const EncodeOptions& o);

template <Record R>
json::Value EncodeRecord(const R& r, const EncodeOptions& o) {
  json::Object obj;
  obj.Reserve(kFieldCount<R>);
  ForEachField<R>([&](const auto& f) {
    using F = std::remove_cvref_t<decltype(f)>;
    using T = typename F::Type;
    const std::optional<T>& value = r.*(F::member);
    if (!value) return true;
    if constexpr (kIsList<T> || kIsMap<T>) {
      if (o.omit_empty && value->empty()) return true;
    }
    constexpr std::string_view key = F::meta.key;
    obj.Append(std::string(key), EncodeAny(*value, o));
    return true;
  });
  return json::Value(std::move(obj));
}

template <class T>
json::Value EncodeAny(const T& v, const EncodeOptions& o) {
  if constexpr (Record<T>) {
    return EncodeRecord(v, o);
  } else if constexpr (std::is_same_v<T, json::Value>) {
    return o.sort_dynamic ? SortedCopy(v) : v;
  } else if constexpr (kIsList<T>) {
    json::Array out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(EncodeAny(e, o));
    return json::Value(std::move(out));
  } else if constexpr (kIsMap<T>) {
    json::Object out;
    out.Reserve(v.size());
    for (const auto& [key, value] : v) out.Append(key, EncodeAny(value, o));
    return json::Value(std::move(out));
  } else {
    static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                      kIsNumber<T>,
                  "unsupported record field type");
    return json::Value(v);
  }
}

// Decodes `v` into a plain (non-optional) target: JSON null gives the zero
// value. Strings are moved out of `v`.
template <class T>
DecodeStatus DecodeAny(json::Value& v, T& out);

// Decodes into an optional field: JSON null makes it absent.
template <class T>
DecodeStatus DecodeField(json::Value& v, std::optional<T>& out) {
  if (v.IsNull()) {
    out.reset();
    return {};
  }
  if (!out) out.emplace();
  return DecodeAny(v, *out);
}

// Per record, a table from JSON key to the decoder of that field, so that
// members are decoded in the order the JSON holds them.
template <Record R>
struct DecodeEntry {
  std::string_view key;
  DecodeStatus (*decode)(json::Value&, R&);
};

template <Record R, std::size_t I>
DecodeStatus DecodeFieldAt(json::Value& v, R& out) {
  return DecodeField(v, out.*(FieldAt<R, I>::member));
}

template <Record R, std::size_t... I>
constexpr auto MakeDecodeTable(std::index_sequence<I...>) {
  return std::array<DecodeEntry<R>, sizeof...(I)>{
      DecodeEntry<R>{FieldAt<R, I>::meta.key, &DecodeFieldAt<R, I>}...};
}

template <Record R>
inline constexpr auto kDecodeTable = MakeDecodeTable<R>(std::make_index_sequence<kFieldCount<R>>{});

constexpr std::size_t KeyHash(std::string_view key) {
  std::size_t h = 14695981039346656037u;  // FNV-1a
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211u;
  }
  return h;
}

// Slots of a record's key table: a power of two above twice the field
// count, so that the table is at most half full.
constexpr std::size_t KeySlotCount(std::size_t fields) {
  std::size_t size = 1;
  while (size < 2 * fields + 1) size *= 2;
  return size;
}

// Per record, an open-addressed hash table from JSON key to field: each slot
// holds a field's index + 1, or 0 when empty. Built at compile time.
template <Record R>
struct KeySlots {
  static constexpr std::size_t kSize = KeySlotCount(kDecodeTable<R>.size());
  std::array<std::uint16_t, kSize> slot{};
};

template <Record R>
constexpr KeySlots<R> BuildKeySlots() {
  KeySlots<R> slots;
  const auto& table = kDecodeTable<R>;
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::size_t s = KeyHash(table[i].key) & (KeySlots<R>::kSize - 1);
    while (slots.slot[s] != 0) {
      // Two fields under one key cannot both be decoded: refused at compile
      // time (a throw is not a constant expression).
      if (table[slots.slot[s] - 1].key == table[i].key) throw "duplicate JSON key";
      s = (s + 1) & (KeySlots<R>::kSize - 1);
    }
    slots.slot[s] = static_cast<std::uint16_t>(i + 1);
  }
  return slots;
}

template <Record R>
inline constexpr KeySlots<R> kKeySlots = BuildKeySlots<R>();

// The index in kDecodeTable<R> of the field stored under `key`, or n.
template <Record R>
std::size_t FieldIndex(std::string_view key) {
  const auto& table = kDecodeTable<R>;
  const auto& slots = kKeySlots<R>;
  std::size_t s = KeyHash(key) & (KeySlots<R>::kSize - 1);
  while (const std::uint16_t f = slots.slot[s]) {
    if (table[f - 1].key == key) return f - 1;
    s = (s + 1) & (KeySlots<R>::kSize - 1);
  }
  return table.size();
}

template <Record R>
DecodeStatus DecodeRecord(json::Value& v, R& out) {
  if (v.IsNull()) {
    out = R{};
    return {};
  }
  json::Object* obj = v.IfObject();
  if (obj == nullptr) return DecodeFail(R::OxtName(), "expect object or null");
  const auto& table = kDecodeTable<R>;
  const std::size_t n = table.size();
  // Keys often arrive in declaration order: the field after the previous
  // hit is tried first, the hash table otherwise.
  std::size_t next = 0;
  for (json::Member& m : *obj) {
    std::size_t i = next < n && table[next].key == m.key ? next : FieldIndex<R>(m.key);
    if (i == n) continue;  // not a field of this record
    auto st = table[i].decode(m.value, out);
    if (!st) return std::unexpected(AtKey(std::move(st.error()), m.key));
    next = i + 1;
  }
  return {};
}

template <class T>
DecodeStatus DecodeAny(json::Value& v, T& out) {
  if constexpr (Record<T>) {
    return DecodeRecord(v, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return DecodeText(v, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    return DecodeBool(v, out);
  } else if constexpr (std::is_same_v<T, double>) {
    return DecodeFloat64(v, out);
  } else if constexpr (std::is_same_v<T, float>) {
    return DecodeFloat32(v, out);
  } else if constexpr (kIsInteger<T>) {
    return DecodeInteger(v, out);
  } else if constexpr (std::is_same_v<T, json::Value>) {
    out = std::move(v);
    return {};
  } else if constexpr (kIsList<T>) {
    out.clear();
    if (v.IsNull()) return {};
    json::Array* a = v.IfArray();
    if (a == nullptr) return DecodeFail("listDecoder", "expect array or null");
    out.reserve(a->size());
    for (std::size_t i = 0; i < a->size(); ++i) {
      // Decoded in place: a record can be large, and moving it in costs.
      auto st = DecodeAny((*a)[i], out.emplace_back());
      if (!st) {
        out.pop_back();
        return std::unexpected(AtIndex(std::move(st.error()), i));
      }
      // The element's JSON is spent: freeing it now lets the next records
      // reuse its memory instead of growing the heap (large pages).
      (*a)[i] = json::Value();
    }
    return {};
  } else if constexpr (kIsMap<T>) {
    out.clear();
    if (v.IsNull()) return {};
    json::Object* o = v.IfObject();
    if (o == nullptr) return DecodeFail("mapDecoder", "expect object or null");
    for (json::Member& m : *o) {
      typename T::mapped_type value{};
      auto st = DecodeAny(m.value, value);
      if (!st) return std::unexpected(AtKey(std::move(st.error()), m.key));
      out.insert_or_assign(std::move(m.key), std::move(value));
    }
    return {};
  } else {
    static_assert(sizeof(T) == 0, "unsupported record field type");
  }
}

template <class A>
bool MergeArg(json::Object& out, const A& a) {
  if constexpr (std::is_same_v<A, std::nullptr_t>) {
    return false;
  } else if constexpr (std::is_pointer_v<A>) {
    if (a == nullptr) return false;
    if constexpr (std::is_convertible_v<A, std::string_view>) {
      MergeJsonText(std::string_view(a), out);
      return true;
    } else {
      return MergeArg(out, *a);
    }
  } else if constexpr (std::is_convertible_v<const A&, std::string_view>) {
    MergeJsonText(std::string_view(a), out);
    return true;
  } else if constexpr (requires { a.has_value(); *a; }) {
    return a.has_value() && MergeArg(out, *a);
  } else if constexpr (Record<A>) {
    json::Value v = EncodeRecord(a, EncodeOptions{.omit_empty = false,
                                                  .sort_dynamic = false});
    for (json::Member& m : v.AsObject()) out.Set(std::move(m.key), std::move(m.value));
    return true;
  } else if constexpr (std::is_same_v<A, json::Object>) {
    MergeObject(a, out);
    return true;
  } else if constexpr (std::is_same_v<A, json::Value>) {
    if (const json::Object* o = a.IfObject()) MergeObject(*o, out);
    return true;
  } else if constexpr (std::is_same_v<A, std::vector<std::uint8_t>> ||
                       std::is_same_v<A, std::vector<std::byte>>) {
    MergeJsonText(std::string_view(reinterpret_cast<const char*>(a.data()), a.size()),
                  out);
    return true;
  } else if constexpr (kIsMap<A>) {
    using V = typename A::mapped_type;
    for (const auto& [key, value] : a) {
      if constexpr (std::is_same_v<V, std::optional<std::string>>) {
        if (value) out.Set(key, json::Value(*value));
      } else if constexpr (std::is_same_v<V, json::Value>) {
        if (!value.IsNull()) out.Set(key, value);
      } else {
        out.Set(key, EncodeAny(value, EncodeOptions{.omit_empty = false,
                                                    .sort_dynamic = false}));
      }
    }
    return true;
  } else {
    static_assert(sizeof(A) == 0, "ToMap cannot take this argument type");
  }
}

}  // namespace detail

// The record as a JSON value: fields in declaration order under their JSON
// keys; absent fields and empty lists and maps left out; maps and objects in
// dynamic values with keys in ascending order.
template <Record R>
json::Value ToValue(const R& record) {
  return detail::EncodeRecord(record, detail::EncodeOptions{});
}

// Compact JSON text of the record (<, > and & escaped).
template <Record R>
std::string ToJson(const R& record) {
  return json::Write(ToValue(record));
}

// The record's text form as commands print it: its JSON indented by three
// spaces, with only absent fields left out; a list or map that is set but
// empty is shown, since that is what the service said.
template <Record R>
std::string ToText(const R& record) {
  return json::Write(detail::EncodeRecord(record, detail::EncodeOptions{.omit_empty = false}),
                     json::WriteOptions{.indent = "   "});
}

// The indented JSON of ToValue: empty lists and maps left out as well
// (the printout of a request before it is sent).
template <Record R>
std::string ToTextOmittingEmpty(const R& record) {
  return json::Write(ToValue(record), json::WriteOptions{.indent = "   "});
}

// Fills `to` from a JSON value with the tolerant rules: numbers written as
// strings and strings written as numbers are accepted, unknown keys are
// dropped, null makes a field absent. Keys match case-sensitively. Decoding
// stops at the first error; fields decoded before it keep their values.
template <Record R>
Result<void> Convert(json::Value&& from, R& to) {
  if (from.IsNull()) return {};  // nothing to decode; `to` is left as it is
  auto st = detail::DecodeRecord(from, to);
  if (!st) return Fail(detail::ToError(st.error()));
  return {};
}

template <Record R>
Result<void> Convert(const json::Value& from, R& to) {
  json::Value copy = from;
  return Convert(std::move(copy), to);
}

template <Record R>
Result<void> Convert(const json::Object& from, R& to) {
  return Convert(json::Value(from), to);
}

// Converts between records through their map form (present fields only).
template <Record From, Record R>
Result<void> Convert(const From& from, R& to) {
  return Convert(detail::EncodeRecord(from, detail::EncodeOptions{.omit_empty = false,
                                                                  .sort_dynamic = false}),
                 to);
}

// Parses JSON text and decodes it into `to` as Convert does.
template <Record R>
Result<void> FromJson(std::string_view text, R& to) {
  auto parsed = json::Parse(text);
  if (!parsed) return Fail(std::move(parsed.error()));
  return Convert(std::move(*parsed), to);
}

template <Record R>
Result<R> FromJson(std::string_view text) {
  R out;
  auto st = FromJson(text, out);
  if (!st) return Fail(std::move(st.error()));
  return out;
}

// Merges its arguments, in order, into one JSON object; absent arguments
// (nullptr, empty optionals) are skipped and nullopt is returned when every
// argument was absent. Accepted arguments:
//   - records: each present field under its JSON key, nested records as
//     objects, lists of records as arrays of objects;
//   - maps from string to string, to optional string (present values only)
//     or to json::Value (non-null values only), and json::Object;
//   - JSON text (strings, string views) and bytes: the non-null members of
//     the object it holds; text that is not a JSON object adds nothing;
//   - json::Value: the non-null members if it is an object.
// A request body is then json::Write(json::Value(*map), {.sort_keys = true}).
template <class... A>
std::optional<json::Object> ToMap(const A&... args) {
  json::Object out;
  bool any = false;
  ((any = detail::MergeArg(out, args) || any), ...);
  if (!any) return std::nullopt;
  return out;
}

}  // namespace oxt::apicore::model
