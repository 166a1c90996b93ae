#include "apicore/runtime/sdk_error_util.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

#include "apicore/runtime/utility.h"
#include "base/text.h"

namespace oxt::apicore {
namespace {

// An integer from a JSON integer or from text holding only a decimal integer.
std::optional<int64_t> IntegerOf(const json::Value& v) {
  if (v.IsNumber()) return v.AsInt64();
  if (const std::string* s = v.IfString()) {
    int64_t n = 0;
    auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), n);
    if (ec == std::errc() && end == s->data() + s->size() && !s->empty()) return n;
  }
  return std::nullopt;
}

std::optional<std::string> TextOrAbsent(const json::Value* v) {
  if (v == nullptr || v->IsNull()) return std::nullopt;
  return TextOf(*v);
}

}  // namespace

SDKError NewSDKError(const json::Object& map) {
  SDKError e;
  if (const json::Value* code = map.Find("code")) {
    if (const std::string* s = code->IfString()) {
      e.Code = *s;
    } else if (auto n = code->IsNumber() ? code->AsInt64() : std::nullopt) {
      e.Code = std::to_string(*n);
    }
  }
  e.Message = TextOrAbsent(map.Find("message"));
  e.Description = TextOrAbsent(map.Find("description"));
  if (const json::Value* detail = map.Find("accessDeniedDetail");
      detail && detail->IsObject()) {
    e.AccessDeniedDetail =
        json::Write(*detail, {.sort_keys = true, .escape_html = false});
  }
  if (const json::Value* data = map.Find("data"); data && !data->IsNull()) {
    if (const json::Object* o = data->IfObject()) {
      if (const json::Value* sc = o->Find("statusCode")) {
        if (auto n = IntegerOf(*sc)) e.StatusCode = *n;
      }
    }
    e.Data = std::string(base::TrimAsciiSpace(
        json::Write(*data, {.sort_keys = true, .escape_html = false})));
  }
  if (const json::Value* sc = map.Find("statusCode")) {
    if (auto n = IntegerOf(*sc)) e.StatusCode = *n;
  }
  return e;
}

void SetErrMsg(SDKError& error, std::string text) { error.errMsg = std::move(text); }

std::string SDKErrorText(const SDKError& e) {
  if (e.errMsg) return *e.errMsg;
  return "SDKError:\n   StatusCode: " + std::to_string(e.StatusCode.value_or(0)) +
         "\n   Code: " + e.Code.value_or("") +
         "\n   Message: " + e.Message.value_or("") +
         "\n   Data: " + e.Data.value_or("") + "\n";
}

Error ToError(SDKError error) {
  Error e(SDKErrorText(error), ErrorKind::kService);
  e.sdk = std::make_shared<const SDKError>(std::move(error));
  return e;
}

}  // namespace oxt::apicore
