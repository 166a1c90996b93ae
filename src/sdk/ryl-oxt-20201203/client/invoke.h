/*
 * Turns each named client operation into one generic Client::CallOperation call and decodes what
 * comes back. RequestFields validates a request record, unless the operation's flags include
 * kNoValidate, and flattens it to a field map. Invoke passes that map, with the path arguments, to
 * Call. Call either lets a TypedBody reader parse a successful body straight into the body record
 * or decodes the whole result map. CallEach adds handing list elements to an Elements receiver.
 * The OXT_SDK_DEF_* macros write the Client member definitions for each call shape, and
 * OXT_SDK_DEF_ROW picks the shape from one row of the operation table.
 */
#pragma once

// Internal to the client: the typed layer over Client::CallOperation and
// the macros that define the named operations with it.

#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "apicore/model/event_decode.h"
#include "apicore/model/record.h"
#include "sdk/ryl-oxt-20201203/client/client.h"

namespace oxt::sdk::detail {

// Decodes the result map into the response record (tolerant decoding).
template <class Resp>
Result<Resp> Decode(Result<apicore::json::Object> result) {
  // A failed call passes its error through unchanged, and nothing is decoded.
  if (!result) return Fail(std::move(result.error()));
  Resp out;
  // A conversion failure becomes the call's error even though the call itself succeeded.
  auto st = apicore::model::Convert(apicore::json::Value(std::move(*result)), out);
  if (!st) return Fail(std::move(st.error()));
  return out;
}

// Reads a successful answer's body straight into the response's body record
// (see event_decode.h), handing the elements of its lists of E to a
// receiver when one is given (Each is then Elements<E>); a body it declines
// is decoded from the result map.
template <class Body, class... Each>
class TypedBody final : public apicore::openapi::BodyReader {
 public:
  // The receivers are held by reference, so they must outlive the reader; for a plain typed read
  // the pack is empty.
  explicit TypedBody(Each&... each) : each_(each...) {}

  bool Read(std::string_view text) override {
    // Reset first, so a second Read never mixes with the fields of an earlier one.
    body = Body();
    // std::apply unpacks the tuple of references into DecodeEvents' trailing arguments; with no
    // receivers the call is just (text, body).
    read = std::apply(
        [&](auto&... each) { return apicore::model::DecodeEvents(text, body, each...); },
        each_);
    // A false result means the body was declined, and the caller falls back to the body decoded
    // from the result map.
    return read;
  }

  Body body;
  bool read = false;

 private:
  std::tuple<Each&...> each_;
};

// Calls the operation with `reader` and decodes its result into the
// response record, taking the body from the reader when it read it.
template <class Resp, class Reader>
Result<Resp> CallReading(Client& client, OperationId id,
                         std::initializer_list<std::string_view> path,
                         const apicore::json::Object& fields, const HeaderMap& headers,
                         const RuntimeOptions& runtime, Reader& reader) {
  // The reader is offered to CallOperation; FakeClient ignores it, so under the fake, read stays
  // false and the body always comes from the result map.
  auto out = Decode<Resp>(client.CallOperation(id, path, fields, headers, runtime, &reader));
  // The streamed body replaces the map-decoded one only when the call and the decode both
  // succeeded and the reader accepted the text.
  if (out && reader.read) out->Body = std::move(reader.body);
  return out;
}

// Calls the operation and decodes its result into the response record.
template <class Resp>
Result<Resp> Call(Client& client, OperationId id,
                  std::initializer_list<std::string_view> path,
                  const apicore::json::Object& fields, const HeaderMap& headers,
                  const RuntimeOptions& runtime) {
  // Typed reading is chosen only when Resp names an OxtBody that is itself a record; any other
  // response passes nullptr and is decoded from the map alone.
  if constexpr (requires { typename Resp::OxtBody; } &&
                apicore::model::Record<typename Resp::OxtBody>) {
    TypedBody<typename Resp::OxtBody> reader;
    return CallReading<Resp>(client, id, path, fields, headers, runtime, reader);
  } else {
    return Decode<Resp>(client.CallOperation(id, path, fields, headers, runtime, nullptr));
  }
}

// Calls the operation like Call, with the elements of the body's own lists
// of E handed to `each` in order instead of kept (the lists are left
// present and empty).
template <class Resp, class E>
Result<Resp> CallEach(Client& client, OperationId id,
                      std::initializer_list<std::string_view> path,
                      const apicore::json::Object& fields, const HeaderMap& headers,
                      const RuntimeOptions& runtime, apicore::model::Elements<E>& each) {
  using Body = typename Resp::OxtBody;
  // Unlike Call, this path requires Resp::OxtBody to exist and has no untyped fallback.
  TypedBody<Body, apicore::model::Elements<E>> reader(each);
  auto out = CallReading<Resp>(client, id, path, fields, headers, runtime, reader);
  // On failure, or when the reader already handed the elements over while reading, the result is
  // final.
  if (!out || reader.read) return out;
  // Decoded from the result map: the lists hand their elements over.
  each.Clear();
  // An absent body has no lists, so nothing is handed over.
  if (out->Body) {
    // The visitor returns true so every field of Body is visited.
    apicore::model::ForEachField<Body>([&](const auto& f) {
      using F = std::remove_cvref_t<decltype(f)>;
      // Only fields whose type is exactly std::vector<E> qualify, e.g. a list of 3 elements gives
      // 3 Add calls in order and is then emptied but left present, matching the streamed case.
      if constexpr (std::is_same_v<typename F::Type, std::vector<E>>) {
        if (auto& list = (*out->Body).*(F::member)) {
          for (E& element : *list) each.Add(std::move(element));
          list->clear();
        }
      }
      return true;
    });
  }
  return out;
}

// The request's field map, after validation unless the operation skips it.
template <class Req>
Result<apicore::json::Object> RequestFields(OperationId id, const Req& request) {
  // A bit test on the operation's flags; validation runs unless kNoValidate is set.
  if ((GetOperation(id).flags & kNoValidate) == 0) {
    if (auto valid = apicore::model::Validate(request); !valid) {
      return Fail(std::move(valid.error()));
    }
  }
  // If ToMap fails, the call goes ahead with an empty field map rather than failing.
  return apicore::model::ToMap(request).value_or(apicore::json::Object{});
}

// The overload for operations with a request record: the fields are built and validated before
// anything is sent.
template <class Resp, class Req>
Result<Resp> Invoke(Client& client, OperationId id,
                    std::initializer_list<std::string_view> path, const Req& request,
                    const HeaderMap& headers, const RuntimeOptions& runtime) {
  auto fields = RequestFields(id, request);
  if (!fields) return Fail(std::move(fields.error()));
  return Call<Resp>(client, id, path, *fields, headers, runtime);
}

// The overload for operations without a request record: it sends an empty field map and skips
// validation.
template <class Resp>
Result<Resp> Invoke(Client& client, OperationId id,
                    std::initializer_list<std::string_view> path,
                    const HeaderMap& headers, const RuntimeOptions& runtime) {
  return Call<Resp>(client, id, path, apicore::json::Object{}, headers, runtime);
}

}  // namespace oxt::sdk::detail

// Request-only shape; the short overload sends no extra headers and default RuntimeOptions.
#define OXT_SDK_DEF_R(Name, Req, Resp)                                                 \
  Result<Resp> Client::Name##WithOptions(const Req& request, const HeaderMap& headers, \
                                         const RuntimeOptions& runtime) {              \
    return detail::Invoke<Resp>(*this, OperationId::Name, {}, request, headers,        \
                                runtime);                                              \
  }                                                                                    \
  Result<Resp> Client::Name(const Req& request) {                                      \
    return Name##WithOptions(request, {}, RuntimeOptions());                           \
  }
// One path argument and no request record; the path value fills the first slot of the operation's
// path template.
#define OXT_SDK_DEF_P(Name, Resp)                                                     \
  Result<Resp> Client::Name##WithOptions(const std::string& path1,                    \
                                         const HeaderMap& headers,                    \
                                         const RuntimeOptions& runtime) {             \
    return detail::Invoke<Resp>(*this, OperationId::Name, {path1}, headers, runtime); \
  }                                                                                   \
  Result<Resp> Client::Name(const std::string& path1) {                               \
    return Name##WithOptions(path1, {}, RuntimeOptions());                            \
  }
// One path argument followed by a request record.
#define OXT_SDK_DEF_PR(Name, Req, Resp)                                                \
  Result<Resp> Client::Name##WithOptions(const std::string& path1, const Req& request, \
                                         const HeaderMap& headers,                     \
                                         const RuntimeOptions& runtime) {              \
    return detail::Invoke<Resp>(*this, OperationId::Name, {path1}, request, headers,   \
                                runtime);                                              \
  }                                                                                    \
  Result<Resp> Client::Name(const std::string& path1, const Req& request) {            \
    return Name##WithOptions(path1, request, {}, RuntimeOptions());                    \
  }
// Two path arguments, given in template order, followed by a request record.
#define OXT_SDK_DEF_PPR(Name, Req, Resp)                                           \
  Result<Resp> Client::Name##WithOptions(                                          \
      const std::string& path1, const std::string& path2, const Req& request,      \
      const HeaderMap& headers, const RuntimeOptions& runtime) {                   \
    return detail::Invoke<Resp>(*this, OperationId::Name, {path1, path2}, request, \
                                headers, runtime);                                 \
  }                                                                                \
  Result<Resp> Client::Name(const std::string& path1, const std::string& path2,    \
                            const Req& request) {                                  \
    return Name##WithOptions(path1, path2, request, {}, RuntimeOptions());         \
  }
// The H shapes define only the WithOptions member; no short overload is generated.
#define OXT_SDK_DEF_HR(Name, Req, Resp)                                                \
  Result<Resp> Client::Name##WithOptions(const Req& request, const HeaderMap& headers, \
                                         const RuntimeOptions& runtime) {              \
    return detail::Invoke<Resp>(*this, OperationId::Name, {}, request, headers,        \
                                runtime);                                              \
  }
#define OXT_SDK_DEF_HP(Name, Resp)                                                    \
  Result<Resp> Client::Name##WithOptions(const std::string& path1,                    \
                                         const HeaderMap& headers,                    \
                                         const RuntimeOptions& runtime) {             \
    return detail::Invoke<Resp>(*this, OperationId::Name, {path1}, headers, runtime); \
  }
#define OXT_SDK_DEF_H0(Name, Resp)                                               \
  Result<Resp> Client::Name##WithOptions(const HeaderMap& headers,               \
                                         const RuntimeOptions& runtime) {        \
    return detail::Invoke<Resp>(*this, OperationId::Name, {}, headers, runtime); \
  }
// The Shape column is pasted onto OXT_SDK_DEF_ to pick a macro above, e.g. Shape PR expands
// OXT_SDK_DEF_PR(Name, Req, Resp). Action, Method, Path, Query, Body and Flags are ignored here,
// and __VA_ARGS__ supplies the request and response types.
#define OXT_SDK_DEF_ROW(Name, Action, Method, Path, Query, Body, Flags, Shape, ...) \
  OXT_SDK_DEF_##Shape(Name, __VA_ARGS__)
