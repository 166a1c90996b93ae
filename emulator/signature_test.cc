/*
 * Tests VerifyRoaSignature and StringToSignOf against one fixed list-jobs request. The string to
 * sign is compared with a hand-written form, signatures from a plain OpenSSL HMAC and from the
 * project signer must both be accepted, and a table of mutations checks the status and code of
 * each rejection. Almost every case builds ListJobsRequest afresh, signs it through Sign, then
 * changes one thing, so the mutation alone decides the outcome. Security-token cases run under
 * settings that also hold a configured token.
 */
#include "signature.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

#include "apicore/sign/signer.h"

namespace oxt::emulator {
namespace {

// HMAC-SHA1 and base64 straight from OpenSSL, apart from the project's
// signer, so that a fault shared by signer and verifier still shows.
std::string IndependentSignature(const std::string& secret, const std::string& text) {
  // EVP_MAX_MD_SIZE fits any digest; for SHA-1 HMAC writes 20 bytes and sets mac_len to 20.
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_len = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &mac_len);
  // Base64 of 20 bytes is 28 characters plus the NUL that EVP_EncodeBlock appends, well within 64;
  // n counts the characters without the NUL.
  unsigned char b64[64];
  const int n = EVP_EncodeBlock(b64, mac, static_cast<int>(mac_len));
  return std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
}

// A list-jobs call as the client sends it, before signing.
IncomingRequest ListJobsRequest() {
  IncomingRequest r;
  r.method = "GET";
  // The query is deliberately unsorted, holds a '+' that decodes to a space and an empty ShowOwn
  // value, so sorting, decoding and the bare-key form are all exercised.
  r.target = "/api/v1/jobs?PageSize=10&PageNumber=1&DisplayName=my+job&ShowOwn=";
  r.headers = {{"Accept", "application/json"},
               {"Date", "Sun, 13 Dec 2026 22:02:05 GMT"},
               {"Host", "127.0.0.1:1"},
               {"User-Agent", "test"},
               {"x-qrv-action", "ListJobs"},
               {"x-qrv-signature-method", "HMAC-SHA1"},
               {"x-qrv-signature-nonce", "0123456789abcdef0123456789abcdef"},
               {"x-qrv-signature-version", "1.0"},
               {"x-qrv-version", "2020-12-03"}};
  return r;
}

// The string to sign of ListJobsRequest, written out by hand: sorted
// x-qrv-* headers, raw path, sorted query with values decoded and not
// re-encoded, an empty value as the bare key.
constexpr char kListJobsStringToSign[] =
    "GET\napplication/json\n\n\nSun, 13 Dec 2026 22:02:05 GMT\n"
    "x-qrv-action:ListJobs\n"
    "x-qrv-signature-method:HMAC-SHA1\n"
    "x-qrv-signature-nonce:0123456789abcdef0123456789abcdef\n"
    "x-qrv-signature-version:1.0\n"
    "x-qrv-version:2020-12-03\n"
    "/api/v1/jobs?DisplayName=my job&PageNumber=1&PageSize=10&ShowOwn";

// Two keys and no security token, so the token check is skipped in every test that uses these
// settings unchanged.
AuthSettings Keys() { return AuthSettings{{{"AK1", "secret-1"}, {"AK2", "secret-2"}}, {}}; }

// Signs the request as it stands, so any later change to a signed part must make verification fail
// with SignatureDoesNotMatch.
void Sign(IncomingRequest& r, const std::string& id, const std::string& secret) {
  r.headers["authorization"] =
      "qrv " + id + ":" + apicore::sign::GetROASignature(StringToSignOf(r), secret);
}

TEST(RoaSignature, StringToSignMatchesTheHandWrittenForm) {
  EXPECT_EQ(StringToSignOf(ListJobsRequest()), kListJobsStringToSign);
}

TEST(RoaSignature, AcceptsRequestsSignedIndependentlyAndByTheProjectSigner) {
  IncomingRequest independent = ListJobsRequest();
  // Signs the hand-written string rather than StringToSignOf's output, so acceptance proves the
  // verifier rebuilds that exact text and that the project's HMAC agrees with OpenSSL's.
  independent.headers["authorization"] =
      "qrv AK2:" + IndependentSignature("secret-2", kListJobsStringToSign);
  auto caller = VerifyRoaSignature(independent, Keys());
  ASSERT_TRUE(caller.has_value()) << caller.error().code;
  EXPECT_EQ(caller->access_key_id, "AK2");

  // The client's own signer over the client's own view of the request.
  IncomingRequest signed_by_client = ListJobsRequest();
  // The client side builds its maps without ParseTarget, with query values already decoded, so the
  // verifier's own decoding of the target must reproduce them.
  apicore::sign::StringMap headers, query;
  for (const auto& [k, v] : signed_by_client.headers) {
    std::string lower = k;
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers[lower] = v;
  }
  query = {{"PageSize", "10"}, {"PageNumber", "1"}, {"DisplayName", "my job"}, {"ShowOwn", ""}};
  const std::string to_sign = apicore::sign::GetStringToSign(
      apicore::sign::SignedRequest{"GET", "/api/v1/jobs", headers, query});
  signed_by_client.headers["authorization"] =
      "qrv AK1:" + apicore::sign::GetROASignature(to_sign, "secret-1");
  EXPECT_TRUE(VerifyRoaSignature(signed_by_client, Keys()).has_value());
}

TEST(RoaSignature, RejectsWithTheServiceErrorCodes) {
  struct Case {
    const char* name;
    void (*mutate)(IncomingRequest&);
    int status;
    const char* code;
  };
  // Each mutation runs after a valid AK1 signature, so for most rows the code checks only that the
  // stated fault is caught at its stage.
  const Case kCases[] = {
      {"missing date", [](IncomingRequest& r) { r.headers.erase("date"); }, 400, "MissingDate"},
      {"empty date", [](IncomingRequest& r) { r.headers["date"] = ""; }, 400, "MissingDate"},
      {"missing authorization", [](IncomingRequest& r) { r.headers.erase("authorization"); },
       400, "MissingAuthorization"},
      {"other scheme",
       [](IncomingRequest& r) { r.headers["authorization"] = "Bearer AK1:abc"; }, 400,
       "InvalidAuthorization"},
      {"no colon", [](IncomingRequest& r) { r.headers["authorization"] = "qrv AK1"; }, 400,
       "InvalidAuthorization"},
      {"empty signature", [](IncomingRequest& r) { r.headers["authorization"] = "qrv AK1:"; },
       400, "InvalidAuthorization"},
      {"unknown key", [](IncomingRequest& r) { Sign(r, "AK9", "secret-1"); }, 403,
       "InvalidAccessKeyId.NotFound"},
      {"wrong secret", [](IncomingRequest& r) { Sign(r, "AK1", "secret-2"); }, 403,
       "SignatureDoesNotMatch"},
      {"query changed after signing",
       [](IncomingRequest& r) { r.target.replace(r.target.find("PageSize=10"), 11, "PageSize=11"); },
       403, "SignatureDoesNotMatch"},
      {"signed header changed",
       [](IncomingRequest& r) { r.headers["x-qrv-action"] = "DeleteJob"; }, 403,
       "SignatureDoesNotMatch"},
      {"method changed", [](IncomingRequest& r) { r.method = "DELETE"; }, 403,
       "SignatureDoesNotMatch"},
      {"content-md5 not of the body",
       [](IncomingRequest& r) {
         // The request is re-signed after the body and header change, so the signature itself
         // would pass and only the Content-MD5 comparison can fail.
         r.body = "{}";
         r.headers["content-md5"] = "AAAAAAAAAAAAAAAAAAAAAA==";
         Sign(r, "AK1", "secret-1");
       },
       400, "InvalidContentMD5"},
  };
  // A fresh request per case keeps one row's changes from leaking into the next.
  for (const Case& c : kCases) {
    IncomingRequest r = ListJobsRequest();
    Sign(r, "AK1", "secret-1");
    c.mutate(r);
    auto result = VerifyRoaSignature(r, Keys());
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().status, c.status) << c.name;
    EXPECT_EQ(result.error().code, c.code) << c.name;
    // Every rejection must carry some human-readable text, not just a code.
    EXPECT_FALSE(result.error().message.empty()) << c.name;
  }
}

TEST(RoaSignature, RequiresTheConfiguredSecurityToken) {
  AuthSettings auth = Keys();
  // With a token configured, the request must carry exactly "token-1".
  auth.security_token = "token-1";
  struct Case {
    const char* token;  // nullptr: header absent
    const char* code;   // nullptr: accepted
  };
  const Case kCases[] = {{nullptr, "InvalidSecurityToken.Missing"},
                         {"token-2", "InvalidSecurityToken.Mismatch"},
                         {"token-1", nullptr}};
  for (const Case& c : kCases) {
    IncomingRequest r = ListJobsRequest();
    if (c.token != nullptr) {
      // Token headers are added before Sign, so they are covered by the signature and the token
      // check alone decides.
      r.headers["x-qrv-accesskey-id"] = "AK1";
      r.headers["x-qrv-security-token"] = c.token;
    }
    Sign(r, "AK1", "secret-1");
    auto result = VerifyRoaSignature(r, auth);
    if (c.code == nullptr) {
      EXPECT_TRUE(result.has_value());
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().code, c.code);
      EXPECT_EQ(result.error().status, 403);
      // The token itself is never echoed back.
      EXPECT_EQ(result.error().message.find(c.token ? c.token : "token-1"), std::string::npos);
    }
  }
}

TEST(RoaSignature, EncodedPathIsSignedAsSent) {
  // A job id holding '/' travels as %2F and is signed in that form.
  IncomingRequest r = ListJobsRequest();
  // The %2F must survive into the string to sign; decoding it would change the path the client
  // signed.
  r.target = "/api/v1/jobs/a%2Fb?NeedDetail=false";
  Sign(r, "AK1", "secret-1");
  // The leading newline anchors the path at the start of its own line in the string to sign.
  EXPECT_NE(StringToSignOf(r).find("\n/api/v1/jobs/a%2Fb?NeedDetail=false"), std::string::npos);
  EXPECT_TRUE(VerifyRoaSignature(r, Keys()).has_value());
}

}  // namespace
}  // namespace oxt::emulator
