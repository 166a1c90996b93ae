/*
 * Builds and sends signed calls to the security token service. GetUUID and CommonParams supply the
 * per-call parameters, BuildStringToSign produces the text a caller signs, and CallSTS sends the
 * request through DoAction to a URL made by BuildURL. SessionDuration checks the configured
 * session length before a call. The functions share no state; each call to CommonParams draws a
 * new timestamp and nonce.
 */
#include "credentials/sts_request.h"

#include <array>

#include "apicore/runtime/url.h"
#include "apicore/sign/crypto.h"
#include "apicore/sign/time_text.h"
#include "base/text.h"

namespace oxt::credentials::detail {
namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not matched
// again; for example "+" becomes "%20" once rather than looping.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t pos = s.find(from); pos != std::string::npos;
       pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

}  // namespace

std::string GetUUID() {
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The first 16 random bytes go into the MD5 input as they are, and the last 16 pick letters, one
  // each.
  std::array<unsigned char, 32> random{};
  apicore::sign::SecureRandom(random.data(), random.size());
  std::string input(reinterpret_cast<const char*>(random.data()), 16);
  for (size_t i = 16; i < 32; ++i) input.push_back(kLetters[random[i] % kLetters.size()]);
  std::string digest = apicore::sign::Md5(input);
  // The mask keeps the low nibble of byte 6 and forces its high nibble to 2. For byte 8 it keeps
  // the low six bits and sets the top two bits to 10.
  digest[6] = static_cast<char>((digest[6] & 0x0f) | 0x20);
  digest[8] = static_cast<char>((digest[8] & 0x3f) | 0x80);
  return apicore::sign::HexEncode(digest);
}

std::string BuildStringToSign(std::string_view method,
                              const std::map<std::string, std::string>& query,
                              const std::map<std::string, std::string>& body) {
  std::map<std::string, std::string> merged = query;
  // Body values overwrite query values with the same key, so a key sent in both places is signed
  // once, with its body value.
  for (const auto& [k, v] : body) merged[k] = v;
  std::string formed = GetURLFormedMap(merged);
  // The rewrites run on the joined text before the outer escape; for example a value "a b" that
  // form-encodes as "a+b" enters the signed text as "a%20b".
  ReplaceAll(formed, "+", "%20");
  ReplaceAll(formed, "*", "%2A");
  ReplaceAll(formed, "%7E", "~");
  return std::string(method) + "&%2F&" + apicore::FormEscape(formed);
}

std::string BuildURL(std::string_view scheme, std::string_view host,
                     const std::map<std::string, std::string>& query) {
  // Only the scheme is lower-cased; the host is kept exactly as given.
  return base::ToLower(scheme) + "://" + std::string(host) + "/?" + GetURLFormedMap(query);
}

std::map<std::string, std::string> CommonParams(std::string_view action) {
  return {{"Action", std::string(action)},
          {"Format", "JSON"},
          {"Version", "2015-04-01"},
          {"Timestamp", apicore::sign::GetTimestamp()},
          {"SignatureNonce", GetUUID()}};
}

Result<std::string> CallSTS(std::string_view method, std::string_view endpoint,
                            const std::map<std::string, std::string>& query,
                            const std::map<std::string, std::string>& body,
                            const std::vector<std::pair<std::string, std::string>>& headers,
                            const Runtime& runtime) {
  // An endpoint without a scheme gets https.
  Endpoint ep = SplitEndpoint(endpoint, "https");
  ActionRequest request;
  request.method = std::string(method);
  request.url = BuildURL(ep.scheme, ep.host, query);
  request.host = ep.host;
  // Accept-Encoding is added first, so the caller's headers follow it in the list.
  request.headers.emplace_back("Accept-Encoding", "identity");
  for (const auto& h : headers) request.headers.push_back(h);
  request.body = body;
  return DoAction(request, runtime);
}

std::optional<int> SessionDuration(int configured) {
  // Zero and negative settings both give 3600, so -5 also yields 3600. 899 and 3601 give nullopt,
  // and 900 is kept.
  if (configured <= 0) return 3600;
  if (configured < 900 || configured > 3600) return std::nullopt;
  return configured;
}

}  // namespace oxt::credentials::detail
