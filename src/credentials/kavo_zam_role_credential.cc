/*
 * Fetches the instance role's temporary keys from the metadata service as the refresh step of a
 * RefreshingCredential, handing them over through Store. Fetch first looks up the role name if
 * none was given. In IMDSv2 mode it then makes sure a metadata session token is fresh, and finally
 * reads the role's JSON document. The role name and the session token are kept in the object, so
 * later fetches skip those steps while they are still valid.
 */
#include "credentials/kavo_zam_role_credential.h"

#include <utility>

#include "credentials/http_action.h"
#include "credentials/json_fields.h"

namespace oxt::credentials {
namespace {
// Prefix of the errors from the role lookup, the key fetch and the answer checks; a token failure
// carries its own text instead.
constexpr std::string_view kPrefix = "refresh Kavo sts token err: ";
constexpr std::string_view kCredentialsPath = "/latest/meta-data/zam/security-credentials/";
constexpr std::string_view kTokenPath = "/latest/api/token";
constexpr std::string_view kTokenHeader = "X-quvane-kavo-metadata-token";
constexpr std::string_view kTokenTtlHeader = "X-quvane-kavo-metadata-token-ttl-seconds";
// Token lifetime used when the configured one is zero or negative: six hours, in seconds.
constexpr int kDefaultTokenDuration = 21600;
}  // namespace

KavoZAMRoleCredential::KavoZAMRoleCredential(std::string role_name, bool enable_imds_v2,
                                             int metadata_token_duration,
                                             double in_advance_scale, Runtime runtime)
    : RefreshingCredential(/*serve_cached=*/true, in_advance_scale, std::move(runtime)),
      role_name_(std::move(role_name)),
      enable_imds_v2_(enable_imds_v2),
      metadata_token_duration_(metadata_token_duration) {}

std::string KavoZAMRoleCredential::BaseUrl() const {
  auto ep = detail::SplitEndpoint(
      runtime_.Host.empty() ? kDefaultMetadataHost : std::string_view(runtime_.Host),
      "http");
  return ep.scheme + "://" + ep.host;
}

Result<void> KavoZAMRoleCredential::RefreshMetadataToken() {
  // The replacement is written back into the member, so later token requests ask for the same
  // lifetime.
  if (metadata_token_duration_ <= 0) metadata_token_duration_ = kDefaultTokenDuration;
  // The clock is read before the request, so the token counts as stale no later than its lifetime
  // measured from when it was requested.
  int64_t start = detail::NowUnix();
  detail::ActionRequest request;
  request.method = "PUT";
  request.url = BaseUrl() + std::string(kTokenPath);
  request.headers.emplace_back(kTokenTtlHeader, std::to_string(metadata_token_duration_));
  auto body = detail::DoAction(request, runtime_);
  if (!body) {
    return Fail("Failed to get token from KAVO Metadata Service: " + body.error().text,
                body.error().kind);
  }
  metadata_token_ = std::move(*body);
  // A 300 s token requested at time 0 is stale from 300 on, since Fetch compares with >=.
  metadata_token_stale_time_ = start + metadata_token_duration_;
  return {};
}

Result<void> KavoZAMRoleCredential::Fetch() {
  if (role_name_.empty()) {
    // The role lookup runs on a copy with one-second limits, which leaves runtime_ unchanged for
    // the key fetch. It sends no session token, even in IMDSv2 mode.
    Runtime quick = runtime_;
    quick.ReadTimeout = 1;
    quick.ConnectTimeout = 1;
    detail::ActionRequest request;
    request.url = BaseUrl() + std::string(kCredentialsPath);
    auto body = detail::DoAction(request, quick);
    if (!body) return Fail(std::string(kPrefix) + body.error().text, body.error().kind);
    // The whole body is taken as the role name and kept, so later fetches go straight to the
    // role's path.
    role_name_ = std::move(*body);
  }

  detail::ActionRequest request;
  if (enable_imds_v2_) {
    // The stale time starts at 0, so the first IMDSv2 fetch always requests a token.
    if (detail::NowUnix() >= metadata_token_stale_time_) {
      // A token failure ends the fetch with the token error text and no refresh prefix.
      if (auto r = RefreshMetadataToken(); !r) return r;
    }
    request.headers.emplace_back(kTokenHeader, metadata_token_);
  }
  request.url = BaseUrl() + std::string(kCredentialsPath) + role_name_;
  auto body = detail::DoAction(request, runtime_);
  if (!body) return Fail(std::string(kPrefix) + body.error().text, body.error().kind);

  auto fields = detail::ReadStringFields(
      *body, "", {"Code", "AccessKeyId", "AccessKeySecret", "SecurityToken", "Expiration"});
  if (!fields) {
    return Fail(std::string(kPrefix) + "Json Unmarshal fail: " + fields.error().text,
                ErrorKind::kParse);
  }
  const auto& f = *fields;
  // A Code other than "Success" fails before the key fields are checked, and a missing Code reads
  // as "" and fails here too.
  if (f["Code"] != "Success") return Fail(std::string(kPrefix) + "Code is not Success");
  // The key id, secret, token and expiration must all be non-empty before anything is stored.
  if (f["AccessKeyId"].empty() || f["AccessKeySecret"].empty() ||
      f["SecurityToken"].empty() || f["Expiration"].empty()) {
    return Fail(detail::MissingKeysText(kPrefix, "AccessKeyId", f["AccessKeyId"],
                                        "AccessKeySecret", f["AccessKeySecret"],
                                        &f["SecurityToken"], f["Expiration"]));
  }
  // Store receives the three key values together with the expiration text.
  return Store({f["AccessKeyId"], f["AccessKeySecret"], f["SecurityToken"]},
               f["Expiration"]);
}

}  // namespace oxt::credentials
