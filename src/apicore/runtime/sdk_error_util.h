#pragma once

#include <string>

#include "apicore/json/value.h"
#include "apicore/runtime/sdk_error.h"
#include "base/error.h"

namespace oxt::apicore {

// Builds an SDKError from a map with the optional keys "code" (text or
// integer), "message", "description", "accessDeniedDetail" (a map),
// "data" (any value; its "statusCode", an integer or decimal text, becomes
// StatusCode and the whole value, as JSON, becomes Data) and "statusCode"
// (integer or decimal text; overrides the one from "data").
SDKError NewSDKError(const json::Object& map);

// Replaces the error text.
void SetErrMsg(SDKError& error, std::string text);

// The error text: the text set by SetErrMsg, else
// "SDKError:\n   StatusCode: %d\n   Code: %s\n   Message: %s\n   Data: %s\n".
std::string SDKErrorText(const SDKError& error);

// The SDKError as an error value: kind kService, text SDKErrorText, sdk set.
Error ToError(SDKError error);

}  // namespace oxt::apicore
