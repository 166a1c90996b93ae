/*
 * Gets temporary keys by a plain GET of a configured URI. Fetch refuses any scheme except http or
 * https, sends the request with a default Runtime and reads four string fields from the JSON
 * answer. Every field must be non-empty before Store takes the keys and the expiration text. Each
 * failure goes through Fail with the shared prefix and an error kind.
 */
#include "credentials/url_credential.h"

#include <utility>

#include "base/text.h"
#include "credentials/http_action.h"
#include "credentials/json_fields.h"

namespace oxt::credentials {
namespace {
constexpr std::string_view kPrefix = "refresh Kavo sts token err: ";
}  // namespace

// With serve_cached set, the tests show the key getters still return the old keys after a failed
// refresh, until the full validity has passed.
URLCredential::URLCredential(std::string url)
    : RefreshingCredential(/*serve_cached=*/true, 0, Runtime{}), url_(std::move(url)) {}

Result<void> URLCredential::Fetch() {
  // Only web schemes: any other would read something local and could show
  // it in the failure line.
  const std::string scheme = url_.substr(0, url_.find("://"));
  if (url_.find("://") == std::string::npos ||
      !(base::EqualFold(scheme, "http") || base::EqualFold(scheme, "https"))) {
    return Fail(std::string(kPrefix) + "the credentials URI must use http or https",
                ErrorKind::kValidation);
  }
  detail::ActionRequest request;
  request.method = "GET";
  request.url = url_;
  // No time limits and no proxy for this kind.
  auto body = detail::DoAction(request, Runtime{});
  // Transport and status failures keep their own kind and text; only the prefix is added.
  if (!body) return Fail(std::string(kPrefix) + body.error().text, body.error().kind);
  auto fields = detail::ReadStringFields(
      *body, "", {"AccessKeyId", "AccessKeySecret", "SecurityToken", "Expiration"});
  if (!fields) {
    return Fail(std::string(kPrefix) + "Json Unmarshal fail: " + fields.error().text,
                ErrorKind::kParse);
  }
  const auto& f = *fields;
  // All four fields are required. An answer with an empty secret fails here, and MissingKeysText
  // shows which fields are empty.
  if (f["AccessKeyId"].empty() || f["AccessKeySecret"].empty() ||
      f["SecurityToken"].empty() || f["Expiration"].empty()) {
    return Fail(detail::MissingKeysText(kPrefix, "AccessKeyId", f["AccessKeyId"],
                                        "AccessKeySecret", f["AccessKeySecret"],
                                        &f["SecurityToken"], f["Expiration"]));
  }
  return Store({f["AccessKeyId"], f["AccessKeySecret"], f["SecurityToken"]},
               f["Expiration"]);
}

}  // namespace oxt::credentials
