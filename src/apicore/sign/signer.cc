#include "apicore/sign/signer.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "apicore/sign/base64.h"
#include "apicore/sign/crypto.h"
#include "base/text.h"

namespace oxt::apicore::sign {
namespace {

std::string_view Lookup(const StringMap& headers, const std::string& name) {
  auto it = headers.find(name);
  if (it == headers.end() || !it->second) return {};
  return *it->second;
}

void StripLeadingAmpersands(std::string& s, size_t from) {
  size_t n = 0;
  while (from + n < s.size() && s[from + n] == '&') ++n;
  s.erase(from, n);
}

// Appends the V3 canonical headers block to `out` and returns the signed
// header names joined with ';'.
std::string AppendV3Headers(std::string& out, const StringMap& headers) {
  // Lower-cased name -> trimmed values, several when names differ in case.
  std::map<std::string, std::vector<std::string_view>> groups;
  for (const auto& [name, value] : headers) {
    std::string lower = base::ToLower(name);
    if (!lower.starts_with("x-qrv-") && lower != "host" &&
        lower != "content-type") {
      continue;
    }
    groups[std::move(lower)].push_back(
        value ? base::TrimAsciiSpace(*value) : std::string_view());
  }
  std::string signed_headers;
  for (auto& [name, values] : groups) {
    std::sort(values.begin(), values.end());
    out.append(name).push_back(':');
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out.push_back(',');
      out.append(values[i]);
    }
    out.push_back('\n');
    if (!signed_headers.empty()) signed_headers.push_back(';');
    signed_headers.append(name);
  }
  return signed_headers;
}

// Builds the canonical request; `signed_headers` receives the signed names.
std::string CanonicalRequest(const SignedRequest& r,
                             std::string_view payload_hash,
                             std::string& signed_headers) {
  std::string out;
  out.reserve(512);
  out.append(r.Method).push_back('\n');

  size_t mark = out.size();
  if (r.Pathname && !r.Pathname->empty()) {
    out.append(*r.Pathname);
  } else {
    out.push_back('/');
  }
  FixPercentEncoding(out, mark);
  out.push_back('\n');

  mark = out.size();
  for (const auto& [key, value] : r.Query) {
    out.push_back('&');
    size_t key_at = out.size();
    out.append(key);
    FixPercentEncoding(out, key_at);
    out.push_back('=');
    // Form escaping followed by the %20/%2A/~ fix-up is percent encoding.
    if (value) AppendPercentEncoded(out, *value);
  }
  StripLeadingAmpersands(out, mark);
  out.push_back('\n');

  signed_headers = AppendV3Headers(out, r.Headers);
  out.push_back('\n');
  out.append(signed_headers).push_back('\n');
  out.append(payload_hash);
  return out;
}

}  // namespace

std::string GetStringToSign(const SignedRequest& r) {
  static const std::array<std::string, 4> kSigned = {
      "accept", "content-md5", "content-type", "date"};
  std::string out;
  out.reserve(512);
  out.append(r.Method).push_back('\n');
  for (const std::string& name : kSigned) {
    out.append(Lookup(r.Headers, name)).push_back('\n');
  }

  // Lower-cased x-qrv-* names with their values; names that differ only in
  // case each keep their own line, in map order.
  std::vector<std::pair<std::string, std::string_view>> signed_headers;
  for (const auto& [name, value] : r.Headers) {
    if (name.size() < 6) continue;
    std::string lower = base::ToLower(name);
    if (lower.starts_with("x-qrv-")) {
      signed_headers.emplace_back(std::move(lower),
                                  value ? std::string_view(*value) : "");
    }
  }
  std::stable_sort(signed_headers.begin(), signed_headers.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [name, value] : signed_headers) {
    out.append(name).push_back(':');
    out.append(value).push_back('\n');
  }

  if (r.Pathname) out.append(*r.Pathname);
  if (!r.Query.empty()) {
    out.push_back('?');
    size_t mark = out.size();
    for (const auto& [key, value] : r.Query) {
      out.push_back('&');
      out.append(key);
      if (value && !value->empty()) {
        out.push_back('=');
        out.append(*value);
      }
    }
    StripLeadingAmpersands(out, mark);
  }
  return out;
}

std::string GetROASignature(std::string_view string_to_sign,
                            std::string_view secret) {
  return Base64Encode(HmacSha1(secret, string_to_sign));
}

std::string GetRPCStringToSign(const StringMap& params,
                               std::string_view method) {
  std::string out;
  out.reserve(method.size() + 5 + params.size() * 48);
  out.append(method).append("&%2F&");
  std::string encoded;
  bool first = true;
  for (const auto& [key, value] : params) {
    if (!first) out.append("%26");
    first = false;
    // Percent-encode each part, then escape that once more: the second
    // pass only turns each '%' into "%25".
    encoded.clear();
    AppendPercentEncoded(encoded, key);
    AppendFormEscaped(out, encoded);
    out.append("%3D");
    if (value) {
      encoded.clear();
      AppendPercentEncoded(encoded, *value);
      AppendFormEscaped(out, encoded);
    }
  }
  return out;
}

std::string GetRPCSignature(const StringMap& params, std::string_view method,
                            std::string_view secret) {
  std::string key;
  key.reserve(secret.size() + 1);
  key.append(secret).push_back('&');
  return Base64Encode(HmacSha1(key, GetRPCStringToSign(params, method)));
}

std::string GetCanonicalRequest(const SignedRequest& request,
                                std::string_view payload_hash) {
  std::string signed_headers;
  return CanonicalRequest(request, payload_hash, signed_headers);
}

std::string GetAuthorization(const SignedRequest& request,
                             std::string_view algorithm,
                             std::string_view payload_hash,
                             std::string_view access_key_id,
                             std::string_view secret) {
  std::string signed_headers;
  std::string canonical =
      CanonicalRequest(request, payload_hash, signed_headers);
  std::string string_to_sign;
  string_to_sign.reserve(algorithm.size() + 1 + 64);
  string_to_sign.append(algorithm).push_back('\n');
  AppendHex(string_to_sign, Hash(canonical, algorithm));

  std::string out;
  out.reserve(algorithm.size() + access_key_id.size() +
              signed_headers.size() + 128);
  out.append(algorithm).append(" Credential=").append(access_key_id);
  out.append(",SignedHeaders=").append(signed_headers);
  out.append(",Signature=");
  AppendHex(out, SignatureMethod(secret, string_to_sign, algorithm));
  return out;
}

}  // namespace oxt::apicore::sign
