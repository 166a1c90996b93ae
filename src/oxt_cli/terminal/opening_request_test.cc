/*
 * Checks how a pod terminal's opening request is built and signed. Pod ids map to job ids, header
 * names are put in canonical form, and endpoints and protocols become a dial address and a
 * WebSocket URL or a rejection. The signing tests rebuild the signed string by hand and compare
 * the resulting headers with those the request carries. Fixed dates and nonces are passed in so
 * each signature can be recomputed.
 */
#include "oxt_cli/terminal/opening_request.h"

#include <gtest/gtest.h>

#include <map>

#include "apicore/sign/signer.h"

namespace oxt::terminal {
namespace {

// The job id ends at the first hyphen: "a-b" gives "a", an id without a hyphen is kept whole, and
// a leading hyphen gives an empty job id.
TEST(OpeningRequestTest, JobIdIsThePodIdUpToItsFirstHyphen) {
  const std::pair<std::string, std::string> cases[] = {
      {"oxj7x2k-worker-0", "oxj7x2k"},
      {"oxj7x2k", "oxj7x2k"},
      {"-worker-0", ""},
      {"a-b", "a"},
  };
  for (const auto& [pod, job] : cases) EXPECT_EQ(JobIdOfPod(pod), job) << pod;
}

// The first letter and each letter after a hyphen are upper case and all others lower case; an
// underscore does not start a new word, so "x_custom-9abc" gives "X_custom-9abc", and a digit
// after a hyphen stays as it is.
TEST(OpeningRequestTest, HeaderNamesInCanonicalForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"x-qrv-version", "X-Qrv-Version"},
      {"X-QRV-SECURITY-TOKEN", "X-Qrv-Security-Token"},
      {"date", "Date"},
      {"a--b", "A--B"},
      {"x_custom-9abc", "X_custom-9abc"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CanonicalHeaderName(in), want) << in;
}

// The default port follows the protocol (80 for http, 443 for https, in any case) and is left out
// of the URL. Brackets are stripped from an IPv6 host but kept in the URL. The host header is the
// endpoint exactly as given, and the shell is query-encoded, so "/bin/bash -l" becomes
// "%2Fbin%2Fbash+-l".
TEST(OpeningRequestTest, AddressOfThePodTerminal) {
  struct Case {
    std::string endpoint, protocol, pod, shell;
    std::string host, port, url;
  };
  const Case cases[] = {
      {"127.0.0.1:8080", "http", "oxj7x2k-worker-0", "/bin/bash", "127.0.0.1", "8080",
       "ws://127.0.0.1:8080/api/v1/jobs/oxj7x2k/pods/oxj7x2k-worker-0/terminal?Shell=%2Fbin%2Fbash"},
      {"oxt.cn-shanghai.ryl.quvane.cloud", "https", "j1-master-0", "sh", "oxt.cn-shanghai.ryl.quvane.cloud",
       "443", "wss://oxt.cn-shanghai.ryl.quvane.cloud/api/v1/jobs/j1/pods/j1-master-0/terminal?Shell=sh"},
      {"localhost", "HTTP", "p", "/bin/bash -l", "localhost", "80",
       "ws://localhost/api/v1/jobs/p/pods/p/terminal?Shell=%2Fbin%2Fbash+-l"},
      {"[::1]:9000", "HTTPS", "p", "", "::1", "9000",
       "wss://[::1]:9000/api/v1/jobs/p/pods/p/terminal?Shell="},
      // IDs are path segments: a slash or a query character cannot leave them.
      {"h", "http", "a/b?c-d e", "sh", "h", "80",
       "ws://h/api/v1/jobs/a%2Fb%3Fc/pods/a%2Fb%3Fc-d%20e/terminal?Shell=sh"},
  };
  for (const Case& c : cases) {
    auto r = BuildOpeningRequest(c.endpoint, c.protocol, c.pod, c.shell);
    // ASSERT stops at the first case that fails, since every later check dereferences the result.
    ASSERT_TRUE(r) << c.endpoint << ": " << r.error().text;
    EXPECT_EQ(r->host, c.host);
    EXPECT_EQ(r->port, c.port);
    EXPECT_EQ(r->host_header, c.endpoint);
    EXPECT_EQ(r->tls, c.url.starts_with("wss:"));
    EXPECT_EQ(r->Url(), c.url);
  }
}

// The endpoint must be a non-empty host with an optional port from 1 to 65535. A path, user info
// or a malformed bracketed address is refused, and the error quotes the endpoint as given.
TEST(OpeningRequestTest, RejectsWhatCannotBeDialled) {
  struct Case {
    std::string endpoint, protocol, pod, error;
  };
  const Case cases[] = {
      {"h", "http", "", "the pod id is empty"},
      {"h", "ftp", "p", "protocol[ftp] is not supported, it should be http or https"},
      {"", "http", "p", "the endpoint is empty"},
      {"h:0", "http", "p", "invalid endpoint \"h:0\""},
      {"h:99999", "http", "p", "invalid endpoint \"h:99999\""},
      {"h:x", "http", "p", "invalid endpoint \"h:x\""},
      {":80", "http", "p", "invalid endpoint \":80\""},
      {"h/path", "http", "p", "invalid endpoint \"h/path\""},
      {"user@h", "http", "p", "invalid endpoint \"user@h\""},
      {"[::1", "http", "p", "invalid endpoint \"[::1\""},
      {"[::1]x", "http", "p", "invalid endpoint \"[::1]x\""},
  };
  for (const Case& c : cases) {
    auto r = BuildOpeningRequest(c.endpoint, c.protocol, c.pod, "sh");
    ASSERT_FALSE(r) << c.endpoint;
    EXPECT_EQ(r.error().text, c.error);
  }
}

std::map<std::string, std::string> HeaderMap(const OpeningRequest& r) {
  std::map<std::string, std::string> m;
  for (const auto& [name, value] : r.headers) m[name] = value;
  return m;
}

// Edition headers join the signed set under lower-case names, and the edition's x-qrv-version
// replaces the default value. Signed headers are sorted by name. The resource ends the string with
// its query unescaped ("/bin/sh", not "%2Fbin%2Fsh"). With an empty token, neither the access key
// id header nor the security token header is sent.
TEST(OpeningRequestTest, SignsLikeAServiceCall) {
  auto r = BuildOpeningRequest("127.0.0.1:1", "http", "j1-worker-0", "/bin/sh");
  ASSERT_TRUE(r);
  const manager::HttpHeaders edition = std::map<std::string, std::optional<std::string>>{
      {"x-qrv-edition", "inner"}, {"X-QRV-VERSION", "edition-wins"}};
  SignOpeningRequest(*r, edition, SigningKeys{"AK1", "SK1", ""},
                     "Tue, 15 Dec 2026 07:00:00 GMT", "0123456789abcdef0123456789abcdef");
  const auto h = HeaderMap(*r);
  // The string the service rebuilds from what arrives, written out.
  const std::string to_sign =
      "GET\n\n\n\nTue, 15 Dec 2026 07:00:00 GMT\n"
      "x-qrv-edition:inner\n"
      "x-qrv-signature-method:HMAC-SHA1\n"
      "x-qrv-signature-nonce:0123456789abcdef0123456789abcdef\n"
      "x-qrv-signature-version:1.0\n"
      "x-qrv-version:edition-wins\n"
      "/api/v1/jobs/j1/pods/j1-worker-0/terminal?Shell=/bin/sh";
  const std::map<std::string, std::string> want{
      {"Authorization", "qrv AK1:" + apicore::sign::GetROASignature(to_sign, "SK1")},
      {"Date", "Tue, 15 Dec 2026 07:00:00 GMT"},
      {"X-Qrv-Edition", "inner"},
      {"X-Qrv-Signature-Method", "HMAC-SHA1"},
      {"X-Qrv-Signature-Nonce", "0123456789abcdef0123456789abcdef"},
      {"X-Qrv-Signature-Version", "1.0"},
      {"X-Qrv-Version", "edition-wins"},
  };
  EXPECT_EQ(h, want);
  EXPECT_EQ(r->headers.size(), want.size()) << "a header is sent twice";
}

// A non-empty token adds the access key id and the token as headers, and both are signed. With no
// edition, x-qrv-version keeps its default value.
TEST(OpeningRequestTest, TemporaryKeysTravelWithTheirToken) {
  auto r = BuildOpeningRequest("h", "https", "p", "sh");
  ASSERT_TRUE(r);
  SignOpeningRequest(*r, std::nullopt, SigningKeys{"STS.id", "sec", "tok"}, "d", "n");
  const auto h = HeaderMap(*r);
  EXPECT_EQ(h.at("X-Qrv-Accesskey-Id"), "STS.id");
  EXPECT_EQ(h.at("X-Qrv-Security-Token"), "tok");
  const std::string to_sign =
      "GET\n\n\n\nd\nx-qrv-accesskey-id:STS.id\nx-qrv-security-token:tok\n"
      "x-qrv-signature-method:HMAC-SHA1\nx-qrv-signature-nonce:n\n"
      "x-qrv-signature-version:1.0\nx-qrv-version:2020-12-03\n"
      "/api/v1/jobs/p/pods/p/terminal?Shell=sh";
  EXPECT_EQ(h.at("Authorization"), "qrv STS.id:" + apicore::sign::GetROASignature(to_sign, "sec"));
}

}  // namespace
}  // namespace oxt::terminal
