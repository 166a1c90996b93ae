#pragma once

// Records: plain structs of optional fields, declared once as a field list
// from which everything else is derived (members, chaining setters, JSON
// encoding, tolerant decoding, validation, map conversion and text form).
//
// Declaring a record
// ------------------
// Inside the struct, define a field-list macro taking X and expand it with
// OXT_RECORD. Each entry is X(Name, Type, annotations...):
/*
     using namespace oxt::apicore::model::types;  // List, StringMap, ...

     struct PodItem {
     #define OXT_FIELDS(X)                                \
       X(PodId, std::string)                              \
       X(Status, std::string, Pattern("[A-Z][a-z]+"))     \
       X(Restarts, std::int32_t, Minimum(0))              \
       X(HistoryPods, List<PodItem>)                      \
       X(Labels, StringMap, Key("labels"))                \
       X(Extra, Dynamic)
       OXT_RECORD(PodItem, OXT_FIELDS);
     #undef OXT_FIELDS
     };
*/
// This gives, for every entry, the member `std::optional<Type> Name` (absent
// until set) and the setter `PodItem& SetName(Type)`, which chain:
//
//   PodItem pod = PodItem().SetPodId("p-1").SetStatus("Running");
//
// Field types: std::string, bool, the integer types, float, double, another
// record, List<T> of any of these, StringMap (string to string), DynamicMap
// (string to any JSON value) and Dynamic (any JSON value). Type names must
// not contain commas; use these aliases. A field named like its record type
// needs the type qualified: X(ResourceConfig, sdk::ResourceConfig).
//
// Annotations (all optional, any order):
//   Key("jobId")    JSON key; by default the member name
//   Require()       the field must be present ("<key> should be setted")
//   Pattern(re)     a non-empty text must match re as a whole (RE2 syntax)
//   MaxLength(n), MinLength(n)   characters of a text
//   Maximum(x), Minimum(x)       a number's limits
//   MaxItems(n), MinItems(n)     elements of a list; text and number
//                                elements are checked against the other
//                                annotations one by one
//
// Operations (codec.h, validate.h), all generic over any record R:
//   Validate(r)            first violated constraint, or success
//   ToValue(r), ToJson(r)  JSON form: fields in declaration order, absent
//                          fields and empty lists/maps left out
//   ToText(r), r.String()  JSON indented by three spaces, only absent fields
//                          left out; String() needs OXT_RECORD_TEXT(R) in
//                          the family's .cc
//   ToTextOmittingEmpty(r) indented, empty lists/maps left out as well
//   Convert(value, r)      tolerant decoding of a json::Value/Object
//   FromJson(text, r)      parse and decode
//   ToMap(args...)         merge records, maps and JSON texts into an object

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "apicore/model/codec.h"
#include "apicore/model/field.h"
#include "apicore/model/validate.h"

#define OXT_DETAIL_RECORD_MEMBER(Name, Type, ...) std::optional<Type> Name;

#define OXT_DETAIL_RECORD_SETTER(Name, Type, ...) \
  OxtSelf& Set##Name(Type value) {                \
    Name = std::move(value);                      \
    return *this;                                 \
  }

#define OXT_DETAIL_RECORD_FIELD(Name, Type, ...)                             \
  ::oxt::apicore::model::detail::MakeField<OxtSelf, Type>(#Name, &OxtSelf::Name \
                                                          __VA_OPT__(, ) __VA_ARGS__),

// Expands a record's field list into its members, setters and field table.
// Use inside the struct body; see the top of this file.
#define OXT_RECORD(Self, FIELDS)                                               \
 public:                                                                       \
  using OxtSelf = Self;                                                        \
  FIELDS(OXT_DETAIL_RECORD_MEMBER)                                             \
  FIELDS(OXT_DETAIL_RECORD_SETTER)                                             \
  static constexpr std::string_view OxtName() { return #Self; }                \
  static constexpr auto OxtFields() {                                          \
    using namespace ::oxt::apicore::model::annotations;                        \
    using namespace ::oxt::apicore::model::types;                              \
    return std::tuple{FIELDS(OXT_DETAIL_RECORD_FIELD)};                        \
  }                                                                            \
  /* The record's text form: its JSON indented by three spaces; defined */   \
  /* once per record family by OXT_RECORD_TEXT (below). */                     \
  std::string String() const;                                                  \
  bool operator==(const Self&) const = default

// Defines Self::String(). Each record family lists its records this way in
// one .cc file of its own, so the JSON encoding behind the text form is
// compiled there once instead of in every file that includes the family.
// A record left out links only as long as nothing calls its String().
#define OXT_RECORD_TEXT(Self) \
  std::string Self::String() const { return ::oxt::apicore::model::ToText(*this); }
