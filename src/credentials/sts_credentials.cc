/*
 * Implements the three kinds whose keys come from the security token service. Each Fetch first
 * checks its settings, then builds query parameters on top of the common set and signs them when
 * the call needs it. It sends the request through CallSTS, checks the JSON answer, and ends in
 * Store, which makes the keys available to the getters of RefreshingCredential. The two role calls
 * share DecodeRoleAnswer and its error prefix, while the key-pair call decodes its own answer
 * shape. Secrets appear in error texts only as empty or not empty.
 */
#include "credentials/sts_credentials.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "apicore/sign/base64.h"
#include "apicore/sign/crypto.h"
#include "base/env.h"
#include "credentials/json_fields.h"
#include "credentials/sts_request.h"

namespace oxt::credentials {
namespace {

// The OIDC call also decodes through DecodeRoleAnswer, so its errors start with this prefix too.
constexpr std::string_view kRolePrefix = "refresh RoleArn sts token err: ";
constexpr std::string_view kKeyPairPrefix = "refresh KeyPair err: ";

// An empty STSEndpoint falls back to the library default host.
std::string StsEndpoint(const Runtime& runtime) {
  return runtime.STSEndpoint.empty() ? std::string(detail::kDefaultSTSHost)
                                     : runtime.STSEndpoint;
}

struct Answer {
  SessionCredential keys;
  std::string expiration;
};

// Decodes the "Credentials" answer of the role calls.
Result<Answer> DecodeRoleAnswer(const Result<std::string>& body) {
  // The checks run in order: a failed call, JSON that does not parse, no Credentials object, then
  // any of the four fields empty. Each returns before the next, and a failed call keeps its own
  // kind and text behind the prefix.
  if (!body) return Fail(std::string(kRolePrefix) + body.error().text, body.error().kind);
  auto fields = detail::ReadStringFields(
      *body, "Credentials", {"AccessKeyId", "AccessKeySecret", "SecurityToken", "Expiration"});
  if (!fields) {
    return Fail(std::string(kRolePrefix) + "Json.Unmarshal fail: " + fields.error().text,
                ErrorKind::kParse);
  }
  const auto& f = *fields;
  if (!f.present) return Fail(std::string(kRolePrefix) + "Credentials is empty");
  // All four fields must be non-empty, the token and expiration included, and a field missing from
  // the answer reads as empty.
  if (f["AccessKeyId"].empty() || f["AccessKeySecret"].empty() ||
      f["SecurityToken"].empty() || f["Expiration"].empty()) {
    return Fail(detail::MissingKeysText(kRolePrefix, "AccessKeyId", f["AccessKeyId"],
                                        "AccessKeySecret", f["AccessKeySecret"],
                                        &f["SecurityToken"], f["Expiration"]));
  }
  return Answer{{f["AccessKeyId"], f["AccessKeySecret"], f["SecurityToken"]},
                f["Expiration"]};
}

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path) {
  // An empty path, a file that cannot be opened or a read error gives nullopt, while an empty file
  // gives an empty string.
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

// With serve_cached false, a failed fetch is an error even while old keys are still valid. The 0
// selects the 0.95 refresh share.
ZAMRoleArnCredential::ZAMRoleArnCredential(Settings settings, Runtime runtime)
    : RefreshingCredential(/*serve_cached=*/false, 0, std::move(runtime)),
      s_(std::move(settings)) {}

Result<void> ZAMRoleArnCredential::Fetch() {
  // The duration is checked before anything is built or sent, so an out-of-range setting fails
  // with no request.
  auto duration = detail::SessionDuration(s_.RoleSessionExpiration);
  if (!duration) {
    return Fail("[InvalidParam]:Assume Role session duration should be in the range of "
                "15min - 1Hr",
                ErrorKind::kValidation);
  }
  auto query = detail::CommonParams("AssumeRole");
  query["AccessKeyId"] = s_.AccessKeyId;
  query["DurationSeconds"] = std::to_string(*duration);
  query["RoleArn"] = s_.RoleArn;
  // Optional parameters go in only when set, so they are signed only when present.
  if (!s_.Policy.empty()) query["Policy"] = s_.Policy;
  if (!s_.ExternalId.empty()) query["ExternalId"] = s_.ExternalId;
  query["RoleSessionName"] = s_.RoleSessionName;
  query["SignatureMethod"] = "HMAC-SHA1";
  query["SignatureVersion"] = "1.0";
  // Signature is added only after the string to sign is built, so it is not part of the signed
  // text. The HMAC key is the long-term secret followed by &.
  std::string to_sign = detail::BuildStringToSign("GET", query, {});
  query["Signature"] = apicore::sign::Base64Encode(
      apicore::sign::HmacSha1(s_.AccessKeySecret + "&", to_sign));
  // Role calls use STSEndpoint and ignore Host.
  auto body = detail::CallSTS("GET", StsEndpoint(runtime_), query, {}, {}, runtime_);
  auto answer = DecodeRoleAnswer(body);
  if (!answer) return std::unexpected(answer.error());
  return Store(std::move(answer->keys), answer->expiration);
}

RsaKeyPairCredential::RsaKeyPairCredential(std::string private_key,
                                           std::string public_key_id,
                                           int session_expiration, Runtime runtime)
    : RefreshingCredential(/*serve_cached=*/false, 0, std::move(runtime)),
      private_key_(std::move(private_key)),
      public_key_id_(std::move(public_key_id)),
      session_expiration_(session_expiration) {}

Result<void> RsaKeyPairCredential::Fetch() {
  auto duration = detail::SessionDuration(session_expiration_);
  if (!duration) {
    return Fail("[InvalidParam]:Key Pair session duration should be in the range of "
                "15min - 1Hr",
                ErrorKind::kValidation);
  }
  auto query = detail::CommonParams("GenerateSessionAccessKey");
  query["AccessKeyId"] = public_key_id_;
  query["DurationSeconds"] = std::to_string(*duration);
  query["SignatureMethod"] = "SHA256withRSA";
  query["SignatureType"] = "PRIVATEKEY";
  query["SignatureVersion"] = "1.0";
  std::string to_sign = detail::BuildStringToSign("GET", query, {});
  auto signature = apicore::sign::RsaSha256Sign(private_key_, to_sign);
  // A key that cannot sign fails with a validation error before any request is sent.
  if (!signature) {
    return Fail(std::string(kKeyPairPrefix) + signature.error().text,
                ErrorKind::kValidation);
  }
  query["Signature"] = apicore::sign::Base64Encode(*signature);
  // Host, when set, wins over STSEndpoint for this call only.
  std::string host = !runtime_.Host.empty() ? runtime_.Host : StsEndpoint(runtime_);
  auto body = detail::CallSTS("GET", host, query, {}, {}, runtime_);
  if (!body) {
    return Fail(std::string(kKeyPairPrefix) + body.error().text, body.error().kind);
  }
  auto fields = detail::ReadStringFields(
      *body, "SessionAccessKey",
      {"SessionAccessKeyId", "SessionAccessKeySecret", "Expiration"});
  if (!fields) {
    return Fail(std::string(kKeyPairPrefix) + "Json Unmarshal fail: " + fields.error().text,
                ErrorKind::kParse);
  }
  const auto& f = *fields;
  // The checks run in the same order as DecodeRoleAnswer: failed call, unparsable JSON, absent
  // object, then empty fields.
  if (!f.present) return Fail(std::string(kKeyPairPrefix) + "SessionAccessKey is empty");
  if (f["SessionAccessKeyId"].empty() || f["SessionAccessKeySecret"].empty() ||
      f["Expiration"].empty()) {
    return Fail(detail::MissingKeysText(kKeyPairPrefix, "SessionAccessKeyId",
                                        f["SessionAccessKeyId"], "SessionAccessKeySecret",
                                        f["SessionAccessKeySecret"], nullptr,
                                        f["Expiration"]));
  }
  // These sessions carry no security token, so an empty one is stored.
  return Store({f["SessionAccessKeyId"], f["SessionAccessKeySecret"], ""}, f["Expiration"]);
}

OIDCCredential::OIDCCredential(Settings settings, Runtime runtime)
    : RefreshingCredential(/*serve_cached=*/false, 0, std::move(runtime)),
      s_(std::move(settings)) {}

Result<void> OIDCCredential::Fetch() {
  // The token file is read at every fetch, so a rotated token is picked up.
  std::optional<std::string> token;
  std::error_code ec;
  // The configured file is used only when it exists. The error-code form of exists reports false
  // instead of throwing, and every other case falls back to the path in
  // KORVESSA_CLOUD_OIDC_TOKEN_FILE.
  if (!s_.OIDCTokenFilePath.empty() &&
      std::filesystem::exists(s_.OIDCTokenFilePath, ec)) {
    token = ReadFile(s_.OIDCTokenFilePath);
  } else {
    token = ReadFile(base::GetEnvOr("KORVESSA_CLOUD_OIDC_TOKEN_FILE"));
  }

  auto query = detail::CommonParams("AssumeRoleWithOIDC");
  if (!s_.Policy.empty()) query["Policy"] = s_.Policy;
  // No range check is made here: any positive value is passed on, and 0 or below leaves the
  // parameter out.
  if (s_.RoleSessionExpiration > 0) {
    query["DurationSeconds"] = std::to_string(s_.RoleSessionExpiration);
  }
  query["RoleSessionName"] = s_.RoleSessionName;
  // The ARNs and the token go in the form body, not the query. A token that could not be read is
  // sent as an empty string.
  std::map<std::string, std::string> body = {{"RoleArn", s_.RoleArn},
                                             {"OIDCProviderArn", s_.OIDCProviderArn},
                                             {"OIDCToken", token.value_or("")}};
  // This request carries no signature parameters.
  auto sent = detail::CallSTS(
      "POST", StsEndpoint(runtime_), query, body,
      {{"content-type", "application/x-www-form-urlencoded"}}, runtime_);
  auto answer = DecodeRoleAnswer(sent);
  if (!answer) return std::unexpected(answer.error());
  return Store(std::move(answer->keys), answer->expiration);
}

}  // namespace oxt::credentials
