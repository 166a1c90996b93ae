/*
 * Dials the terminal over TLS against a local service that answers every request with 403 and a
 * JSON service error. Certificates and authorities are made on the fly. Each case sets
 * SSL_CERT_FILE so that one authority is trusted, then checks whether the dial fails in the
 * handshake or reaches the service and reports its refusal. A further test covers a refused TCP
 * connection.
 */
#include "oxt_cli/terminal/web_socket_terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "apicore/runtime/test_server.h"
#include "apicore/runtime/test_tls.h"

namespace oxt::terminal {
namespace {

namespace t = apicore::testing;

struct KeyPair {
  std::string cert, key;
};

// A TLS service that declines every upgrade with a service error.
class DecliningTlsService {
 public:
  explicit DecliningTlsService(const KeyPair& pair)
      : srv_(std::make_unique<httplib::SSLServer>([&pair](SSL_CTX& ctx) {
          // Length -1 reads the PEM text up to its terminating NUL. The callback releases its own
          // references to the certificate, key and buffers once they are loaded into the context.
          BIO* cb = BIO_new_mem_buf(pair.cert.data(), -1);
          X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
          BIO* kb = BIO_new_mem_buf(pair.key.data(), -1);
          EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
          const bool ok = SSL_CTX_use_certificate(&ctx, cert) == 1 &&
                          SSL_CTX_use_PrivateKey(&ctx, key) == 1;
          X509_free(cert);
          EVP_PKEY_free(key);
          BIO_free(cb);
          BIO_free(kb);
          return ok;
        })) {
    srv_.CloseAfterEachRequest();
    // The Message field of this body is what the dial error quotes after the status line.
    srv_.HandleAll([](const httplib::Request&, httplib::Response& res) {
      res.status = 403;
      res.set_content(R"({"Code":"Forbidden","Message":"no terminal here"})",
                      "application/json");
    });
    srv_.Start();
  }
  t::LoopbackServer& server() { return srv_; }

 private:
  t::LoopbackServer srv_;
};

// A server certificate for `san`, issued by a new authority `ca_name` whose
// certificate is written to `ca_file`.
KeyPair IssueServerCert(const char* san, const std::string& ca_file, const char* ca_name) {
  // A new authority key per call means a certificate issued here chains only to the authority
  // written to `ca_file`.
  EVP_PKEY* ca_key = EVP_EC_gen("P-256");
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* ca = t::detail::Issue(ca_key, ca_name, nullptr, nullptr, 1, true, nullptr);
  X509* cert = t::detail::Issue(key, "terminal", ca, ca_key, 2, false, san);
  std::ofstream(ca_file) << t::detail::CertPem(ca);
  KeyPair pair{t::detail::CertPem(cert), t::detail::KeyPem(key)};
  X509_free(ca);
  X509_free(cert);
  EVP_PKEY_free(ca_key);
  EVP_PKEY_free(key);
  return pair;
}

Result<std::unique_ptr<WebSocketTerminal>> Dial(const std::string& endpoint) {
  auto request = BuildOpeningRequest(endpoint, "https", "j1-worker-0", "sh");
  // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns a
  // value.
  EXPECT_TRUE(request);
  SignOpeningRequest(*request, std::nullopt, SigningKeys{"AK", "SK", ""}, "date", "nonce");
  return NewWebSocketTerminal(*request, "j1-worker-0");
}

// wss checks the service's certificate against the trusted authorities
// (here the file named by SSL_CERT_FILE) and the host name or address.
TEST(WebSocketTerminalTest, HttpsDialsTlsAndVerifiesTheService) {
  const std::string dir = ::testing::TempDir();
  const std::string trusted = dir + "/terminal-trusted-ca.pem";
  const std::string stranger = dir + "/terminal-other-ca.pem";
  // Both names in the subject alternative names let this certificate pass whether the dial names
  // the host or its address.
  const KeyPair good = IssueServerCert("DNS:localhost,IP:127.0.0.1", trusted, "terminal root");
  const KeyPair unknown_ca = IssueServerCert("DNS:localhost,IP:127.0.0.1", stranger, "stranger root");
  // Trusted issuer, but named for another host.
  const std::string trusted2 = dir + "/terminal-trusted-ca-2.pem";
  // This authority is trusted in its cases, so only the name check can fail. A dotted address is
  // checked as an IP ("IP address mismatch") and a name as a host name ("hostname mismatch").
  const KeyPair elsewhere = IssueServerCert("DNS:elsewhere.quvane.test", trusted2, "terminal root 2");

  struct Case {
    const KeyPair* pair;
    std::string ca_file;
    std::string host;
    std::string error;  // expected start of the dial error
  };
  const Case cases[] = {
      {&good, trusted, "127.0.0.1",
       "the service declined the connection: 403 Forbidden: no terminal here"},
      {&good, trusted, "localhost",
       "the service declined the connection: 403 Forbidden: no terminal here"},
      {&unknown_ca, trusted, "127.0.0.1",
       "TLS handshake failed: certificate verify failed: unable to get local issuer "
       "certificate"},
      {&elsewhere, trusted2, "127.0.0.1",
       "TLS handshake failed: certificate verify failed: IP address mismatch"},
      {&elsewhere, trusted2, "localhost",
       "TLS handshake failed: certificate verify failed: hostname mismatch"},
  };
  for (const Case& c : cases) {
    // A new service for each case, so it presents that case's certificate.
    DecliningTlsService service(*c.pair);
    ::setenv("SSL_CERT_FILE", c.ca_file.c_str(), 1);
    auto session = Dial(c.host + ":" + std::to_string(service.server().port()));
    ::unsetenv("SSL_CERT_FILE");
    ASSERT_FALSE(session) << c.host;
    EXPECT_TRUE(session.error().text.starts_with(c.error)) << session.error().text;
    // Only a dial that passed the handshake reaches the service, so only these cases have a
    // request to inspect.
    if (c.error.starts_with("the service declined")) {
      // The upgrade arrived over TLS, signed.
      const auto seen = service.server().Last();
      // The recorded path carries no query string.
      EXPECT_EQ(seen.path, "/api/v1/jobs/j1/pods/j1-worker-0/terminal");
      EXPECT_TRUE(seen.Header("Authorization").starts_with("qrv AK:"));
      EXPECT_EQ(seen.Header("Upgrade"), "websocket");
    }
  }
}

// Nothing is expected to listen on port 1 of the loopback address. The system's message comes back
// with no prefix added.
TEST(WebSocketTerminalTest, RefusedConnectionIsADialError) {
  auto request = BuildOpeningRequest("127.0.0.1:1", "http", "p", "sh");
  ASSERT_TRUE(request);
  auto session = NewWebSocketTerminal(*request, "p");
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().text, "Connection refused");
}

}  // namespace
}  // namespace oxt::terminal
