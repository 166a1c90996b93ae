/*
 * Checks the three signing schemes against fixed texts: the ROA string to sign and its HMAC-SHA1
 * signature, the RPC doubly escaped string to sign, and the V3 canonical request and authorization
 * header. SignedRequest holds its header and query maps by reference, so each test keeps the maps
 * in locals or a fixture that outlives the call. Table rows pass their name or algorithm to the
 * failure message, so a failing row is identified.
 */
#include "apicore/sign/signer.h"

#include <gtest/gtest.h>

#include "apicore/sign/crypto.h"

namespace oxt::apicore::sign {
namespace {

// Used both as the payload hash and as the x-qrv-content-sha256 header value, so the canonical
// request's last line repeats it.
constexpr std::string_view kEmptyHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Headers of a ROA list call as the OpenAPI client sends them.
StringMap RoaHeaders() {
  // host and user-agent are present but do not appear in the expected string to sign; only accept,
  // date and the x-qrv-* headers do.
  return {
      {"host", "oxt.example.com"},
      {"user-agent", "oxt/1.0"},
      {"x-qrv-version", "2020-12-03"},
      {"x-qrv-action", "ListJobs"},
      {"accept", "application/json"},
      {"date", "Sat, 12 Dec 2026 22:02:05 GMT"},
      {"x-qrv-signature-nonce", "0123456789abcdef0123456789abcdef"},
      {"x-qrv-signature-method", "HMAC-SHA1"},
      {"x-qrv-signature-version", "1.0"},
  };
}

TEST(RoaSignature, WorkedExampleByteForByte) {
  StringMap headers = RoaHeaders();
  StringMap query = {{"PageSize", "10"}, {"PageNumber", "1"}};
  std::string sts = GetStringToSign(
      {.Method = "GET", .Pathname = "/api/v1/jobs", .Headers = headers, .Query = query});
  // content-md5 and content-type are missing, so their lines are empty. The x-qrv-* lines and the
  // query keys come out in name order, with PageNumber before PageSize.
  EXPECT_EQ(sts,
            "GET\n"
            "application/json\n"
            "\n"
            "\n"
            "Sat, 12 Dec 2026 22:02:05 GMT\n"
            "x-qrv-action:ListJobs\n"
            "x-qrv-signature-method:HMAC-SHA1\n"
            "x-qrv-signature-nonce:0123456789abcdef0123456789abcdef\n"
            "x-qrv-signature-version:1.0\n"
            "x-qrv-version:2020-12-03\n"
            "/api/v1/jobs?PageNumber=1&PageSize=10");
  EXPECT_EQ(GetROASignature(sts, "testsecret"), "kUZrjiChDFIIdSLXAroI7oWq8es=");
}

TEST(RoaSignature, CanonicalFormEdgeCases) {
  struct Case {
    const char* name;
    StringMap headers;
    StringMap query;
    std::optional<std::string_view> pathname;
    std::string_view want;
  };
  // The rows show several rules. Query values are never escaped. Empty and absent values both sign
  // as the bare key. A fixed header matches only its lower-case name, so Accept leaves the accept
  // line empty. Other headers are dropped. An absent pathname starts the resource at '?' with the
  // key's leading '&' removed.
  const Case kCases[] = {
      {"empty and absent values sign as the bare key; raw values",
       {},
       {{"b", ""}, {"a", std::nullopt}, {"c", "x y/z"}},
       "/p",
       "POST\n\n\n\n\n/p?a&b&c=x y/z"},
      {"signed headers are lower-cased; the four fixed ones are exact",
       {{"Accept", "text/plain"},
        {"content-type", "application/json"},
        {"content-md5", "md5"},
        {"X-Qrv-B", "2"},
        {"x-qrv-a", std::nullopt},
        {"x-other", "no"}},
       {},
       "/p",
       "POST\n\nmd5\napplication/json\n\nx-qrv-a:\nx-qrv-b:2\n/p"},
      {"names differing only in case each keep a line",
       {{"X-Qrv-A", "1"}, {"x-qrv-a", "2"}},
       {},
       "/p",
       "POST\n\n\n\n\nx-qrv-a:1\nx-qrv-a:2\n/p"},
      {"absent pathname and leading ampersands",
       {},
       {{"&k", "v"}},
       std::nullopt,
       "POST\n\n\n\n\n?k=v"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(GetStringToSign({.Method = "POST",
                               .Pathname = c.pathname,
                               .Headers = c.headers,
                               .Query = c.query}),
              c.want)
        << c.name;
  }
}

// Each key=value pair is escaped, the pairs are joined with '&', and the whole list is escaped
// again. So 'a b' becomes a%20b and then a%2520b, and '*' becomes %2A and then %252A, while '~' is
// kept.
TEST(RpcSignature, DoublyEncodedParameters) {
  StringMap params = {{"AccessKeyId", "id"},
                      {"Action", "ListJobs"},
                      {"Name", "a b"},
                      {"Tag", "x*y~z"},
                      {"Empty", std::nullopt}};
  EXPECT_EQ(GetRPCStringToSign(params, "POST"),
            "POST&%2F&AccessKeyId%3Did%26Action%3DListJobs%26Empty%3D"
            "%26Name%3Da%2520b%26Tag%3Dx%252Ay~z");
  EXPECT_EQ(GetRPCSignature(params, "POST", "sec"),
            "2gIdn6zyjyXVkDnU5lx9yziu6E8=");
}

// A V3 request exercising URI fix-ups, query encoding, header trimming and
// case-merging, and headers that are never signed.
struct V3Fixture {
  // The two Foo headers differ only in case, and their trimmed values merge into the single line
  // x-qrv-foo:a,b. user-agent and accept stay out of SignedHeaders.
  StringMap headers = {
      {"host", "example.com"},
      {"content-type", "application/json"},
      {"x-qrv-content-sha256", std::string(kEmptyHash)},
      {"X-Qrv-Foo", " b "},
      {"x-qrv-foo", "\ta"},
      {"user-agent", "oxt/1.0"},
      {"accept", "application/json"},
  };
  // Keys sort A, B, C. The space is escaped as %20, and the empty C keeps its '=', unlike the bare
  // ROA key.
  StringMap query = {{"B", "x y"}, {"A", "1"}, {"C", ""}};
  SignedRequest Request() const {
    // In the canonical URI '+' becomes %20 and %7E becomes '~'.
    return {.Method = "POST",
            .Pathname = "/api/v1/a+b%7E",
            .Headers = headers,
            .Query = query};
  }
};

TEST(V3Signature, CanonicalRequest) {
  V3Fixture f;
  EXPECT_EQ(GetCanonicalRequest(f.Request(), kEmptyHash),
            "POST\n"
            "/api/v1/a%20b~\n"
            "A=1&B=x%20y&C=\n"
            "content-type:application/json\n"
            "host:example.com\n"
            "x-qrv-content-sha256:" + std::string(kEmptyHash) + "\n"
            "x-qrv-foo:a,b\n"
            "\n"
            "content-type;host;x-qrv-content-sha256;x-qrv-foo\n" +
                std::string(kEmptyHash));
}

// An unknown algorithm, and an RSA algorithm given an HMAC secret, still yield the full header
// with credential and signed headers, but with an empty signature.
TEST(V3Signature, AuthorizationKnownAnswers) {
  V3Fixture f;
  const std::string kSigned =
      ",SignedHeaders=content-type;host;x-qrv-content-sha256;x-qrv-foo";
  struct Case {
    std::string_view algorithm, signature;
  };
  const Case kCases[] = {
      {kHmacSha256,
       "834c2ca5099a0c86e42d5166e730cf7e32f9156571fbead2f81c59197fff7b0b"},
      {kHmacSm3,
       "1da92393c527a5a11de7d4441872714c5bace90fbe2e932ed257dbbf5fd34543"},
      {"QRV3-UNKNOWN", ""},
      // An HMAC secret is not a usable RSA key: empty signature, no failure.
      {kRsaSha256, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(GetAuthorization(f.Request(), c.algorithm, kEmptyHash, "AKID", "sec"),
              std::string(c.algorithm) + " Credential=AKID" + kSigned +
                  ",Signature=" + std::string(c.signature))
        << c.algorithm;
  }
}

// Absent and empty pathnames both canonicalize to '/'. With no headers, no query and an empty
// hash, every other line is empty.
TEST(V3Signature, AbsentPathAndQuery) {
  StringMap none;
  for (std::optional<std::string_view> path :
       {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
    EXPECT_EQ(GetCanonicalRequest(
                  {.Method = "GET", .Pathname = path, .Headers = none, .Query = none},
                  ""),
              "GET\n/\n\n\n\n");
  }
  // Keys are not escaped, but the '+' fix-up reaches them too.
  StringMap query = {{"a+b", "c*d~"}, {"e", std::nullopt}};
  // In the key a+b the '+' becomes %20. In the value '*' becomes %2A while '~' stays, and the
  // absent e gives e=.
  EXPECT_EQ(GetCanonicalRequest(
                {.Method = "GET", .Pathname = "/", .Headers = none, .Query = query},
                "h"),
            "GET\n/\na%20b=c%2Ad~&e=\n\n\nh");
}

}  // namespace
}  // namespace oxt::apicore::sign
