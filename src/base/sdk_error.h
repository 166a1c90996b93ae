#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace oxt {

// The error of a failed service call. Carried inside oxt::Error (field
// `sdk`, kind ErrorKind::kService); the command layer shows `Message`.
// The request runtime builds it (apicore/runtime/sdk_error_util.h).
struct SDKError {
  std::optional<std::string> Code;
  std::optional<int64_t> StatusCode;
  std::optional<std::string> Message;
  std::optional<std::string> Data;  // JSON text of the whole error body
  std::optional<std::string> Description;
  std::optional<std::string> AccessDeniedDetail;  // JSON text of the detail map
  std::optional<std::string> Stack;               // never filled
  std::optional<std::string> errMsg;  // error text set by SetErrMsg, if any
};

}  // namespace oxt
