#pragma once

#include <map>
#include <string>
#include <string_view>

#include "credentials/http_action.h"
#include "credentials/session_credential.h"

namespace oxt::credentials::detail {

// Host of the security token service unless STSEndpoint names another.
inline constexpr std::string_view kDefaultSTSHost = "sts.korvessacloud.com";

// A fresh signature nonce: 32 lower-case hex digits of an MD5 over random
// bytes and a random letter name, with the version and variant bits set.
std::string GetUUID();

// Text signed by the security token service calls: the merged query and body
// parameters form-encoded with sorted keys, "+" "*" "%7E" rewritten to
// "%20" "%2A" "~", escaped once more and prefixed with method and "&%2F&".
std::string BuildStringToSign(std::string_view method,
                              const std::map<std::string, std::string>& query,
                              const std::map<std::string, std::string>& body);

// scheme "://" host "/?" form-encoded query.
std::string BuildURL(std::string_view scheme, std::string_view host,
                     const std::map<std::string, std::string>& query);

// Action, Format, Version, Timestamp and SignatureNonce.
std::map<std::string, std::string> CommonParams(std::string_view action);

// Sends one call to the security token service at `endpoint` (a host with an
// optional scheme; https by default), with the Host and Accept-Encoding
// headers the service expects.
Result<std::string> CallSTS(std::string_view method, std::string_view endpoint,
                            const std::map<std::string, std::string>& query,
                            const std::map<std::string, std::string>& body,
                            const std::vector<std::pair<std::string, std::string>>& headers,
                            const Runtime& runtime);

// DurationSeconds of the signed calls: 3600 for a non-positive setting,
// else the setting when it lies in 900..3600; nullopt otherwise.
std::optional<int> SessionDuration(int configured);

}  // namespace oxt::credentials::detail
