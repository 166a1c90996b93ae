#pragma once

// Shared shape of the service's response records.

#include <cstdint>

#include "apicore/model/record.h"

namespace oxt::sdk {

using namespace oxt::apicore::model::types;

// Field lists of the response records: "headers", "statusCode" and "body"
// for generated operations; the body alone (or headers and body) for the
// operations that carry less.
#define OXT_SDK_FULL_RESPONSE_FIELDS(X)        \
  X(Headers, StringMap, Key("headers"))        \
  X(StatusCode, std::int32_t, Key("statusCode")) \
  X(Body, OxtBody, Key("body"))
#define OXT_SDK_BODY_RESPONSE_FIELDS(X) X(Body, OxtBody, Key("body"))
#define OXT_SDK_HEADERS_BODY_RESPONSE_FIELDS(X) \
  X(Headers, StringMap, Key("headers"))         \
  X(Body, OxtBody, Key("body"))

// Declares the response record `Name` whose body is the record `BodyType`.
#define OXT_SDK_RESPONSE(Name, BodyType)              \
  struct Name {                                       \
    using OxtBody = BodyType;                         \
    OXT_RECORD(Name, OXT_SDK_FULL_RESPONSE_FIELDS);   \
  }
#define OXT_SDK_BODY_RESPONSE(Name, BodyType)         \
  struct Name {                                       \
    using OxtBody = BodyType;                         \
    OXT_RECORD(Name, OXT_SDK_BODY_RESPONSE_FIELDS);   \
  }
#define OXT_SDK_HEADERS_BODY_RESPONSE(Name, BodyType)        \
  struct Name {                                              \
    using OxtBody = BodyType;                                \
    OXT_RECORD(Name, OXT_SDK_HEADERS_BODY_RESPONSE_FIELDS);  \
  }

}  // namespace oxt::sdk
