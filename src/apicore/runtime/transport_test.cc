#include "apicore/runtime/transport.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <unistd.h>

#include <cstdlib>
#include <set>

#include "apicore/runtime/test_server.h"
#include "apicore/runtime/test_tls.h"

namespace oxt::apicore {
namespace {

using testing::LoopbackServer;

std::shared_ptr<HttpTransport> Build(const TransportSettings& s = {}) {
  auto t = NewDefaultTransport(s);
  EXPECT_TRUE(t.has_value()) << (t ? "" : t.error().text);
  return t ? *t : nullptr;
}

std::string FindHeader(const HttpHeaders& headers, const std::string& name) {
  for (const auto& [k, v] : headers) {
    if (k == name) return v;
  }
  return "<absent>";
}

TEST(CurlTransport, SendsExactlyTheGivenRequestAndReturnsTheAnswer) {
  LoopbackServer srv;
  srv.HandleAll([](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_header("X-Reply", "yes");
    res.set_content("{\"ok\":true}", "application/json");
  });
  srv.Start();

  HttpRequest req;
  req.method = "POST";
  req.url = srv.Origin() + "/jobs?a=1&b=x+y";
  req.headers = {{"x-qrv-action", "CreateJob"},
                 {"Host", "127.0.0.1:" + std::to_string(srv.port())},
                 {"content-type", "application/json; charset=utf-8"}};
  req.body = std::string(2000, 'z');  // large enough for curl to want Expect
  auto resp = Build()->Send(req);
  ASSERT_TRUE(resp.has_value()) << resp.error().text;

  EXPECT_EQ(resp->status_code, 201);
  EXPECT_EQ(resp->status_message, "201 Created");
  EXPECT_EQ(FindHeader(resp->headers, "X-Reply"), "yes");
  EXPECT_EQ(resp->body, "{\"ok\":true}");

  auto seen = srv.Last();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/jobs?a=1&b=x+y");
  EXPECT_EQ(seen.body, *req.body);
  EXPECT_EQ(seen.Header("x-qrv-action"), "CreateJob");
  EXPECT_EQ(seen.Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(seen.Header("Content-Length"), "2000");
  // Nothing the caller did not ask for.
  EXPECT_FALSE(seen.Has("Accept"));
  EXPECT_FALSE(seen.Has("Expect"));
  EXPECT_FALSE(seen.Has("User-Agent"));
}

TEST(CurlTransport, BodylessRequestsAddNoContentType) {
  LoopbackServer srv;
  srv.HandleAll([](const httplib::Request&, httplib::Response& res) {
    res.status = 503;
  });
  srv.Start();
  auto t = Build();
  for (std::string method : {"GET", "DELETE", "PUT"}) {
    HttpRequest req;
    req.method = method;
    req.url = srv.Origin() + "/x";
    auto resp = t->Send(req);
    ASSERT_TRUE(resp.has_value()) << method << ": " << resp.error().text;
    EXPECT_EQ(resp->status_code, 503) << method;  // an answer, not an error
    EXPECT_EQ(srv.Last().method, method);
    EXPECT_FALSE(srv.Last().Has("Content-Type")) << method;
  }
}

TEST(CurlTransport, ConnectionFailureIsATransportErrorWithTheUrl) {
  LoopbackServer srv;
  int port = srv.Start();
  srv.Stop();  // nothing listens on the port any more
  HttpRequest req;
  req.url = "http://127.0.0.1:" + std::to_string(port) + "/x?Signature=abc";
  auto resp = Build()->Send(req);
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().kind, ErrorKind::kTransport);
  EXPECT_EQ(resp.error().url,
            "http://127.0.0.1:" + std::to_string(port) + "/x?Signature=***");
  EXPECT_TRUE(resp.error().text.starts_with("Get \"http://127.0.0.1:"))
      << resp.error().text;
  EXPECT_EQ(resp.error().text.find("abc"), std::string::npos);
}

TEST(CurlTransport, ReadTimeoutIsATimeoutError) {
  LoopbackServer srv;
  srv.AnswerLate();
  srv.Start();
  TransportSettings s;
  s.read_timeout_ms = 200;
  HttpRequest req;
  req.url = srv.Origin() + "/slow";
  auto resp = Build(s)->Send(req);
  srv.Release();
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().kind, ErrorKind::kTimeout);
  EXPECT_EQ(resp.error().url, srv.Origin() + "/slow");
}

TEST(CurlTransport, PathGoesOutExactlyAsGiven) {
  LoopbackServer srv;
  srv.HandleAll([](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
  });
  srv.Start();
  HttpRequest req;
  req.url = srv.Origin() + "/a/../b/./c";
  auto resp = Build()->Send(req);
  ASSERT_TRUE(resp.has_value()) << resp.error().text;
  EXPECT_EQ(srv.Last().target, "/a/../b/./c");
}

// Without any configured time limit, a server that stops answering still
// ends the exchange, with a time-out.
TEST(CurlTransport, StalledAnswerTimesOutWithoutAConfiguredLimit) {
  LoopbackServer srv;
  srv.AnswerLate();
  srv.Start();
  TransportSettings s;
  ASSERT_EQ(s.read_timeout_ms, 0);
  ASSERT_GT(s.stall_limit_ms, 0);
  s.stall_limit_ms = 1000;
  HttpRequest req;
  req.url = srv.Origin() + "/silent";
  auto resp = Build(s)->Send(req);
  srv.Release();
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().kind, ErrorKind::kTimeout);
}

TEST(CurlTransport, OversizedAnswerFailsInOneLine) {
  LoopbackServer srv;
  srv.HandleAll([](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(1 << 20, 'x'), "text/plain");
  });
  srv.Start();
  TransportSettings s;
  s.max_body_bytes = 4096;
  HttpRequest req;
  req.url = srv.Origin() + "/big";
  auto resp = Build(s)->Send(req);
  ASSERT_FALSE(resp.has_value());
  EXPECT_NE(resp.error().text.find("larger than 4096 bytes"), std::string::npos)
      << resp.error().text;
  EXPECT_EQ(resp.error().text.find('\n'), std::string::npos);

  s.max_body_bytes = 2 << 20;  // the same answer under the limit
  EXPECT_TRUE(Build(s)->Send(req).has_value());
}

TEST(CurlTransport, OnlyWebSchemesAreFetched) {
  char path[] = "/tmp/oxt-transport-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "TOPSECRET", 9), 9);
  close(fd);
  HttpRequest req;
  req.url = std::string("file://") + path;
  auto resp = Build()->Send(req);
  unlink(path);
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().text.find("TOPSECRET"), std::string::npos) << resp.error().text;
}

// Headers that would end their line early are refused before anything is
// sent, and the refusal never shows the value.
TEST(CurlTransport, HeadersThatBreakTheirLineAreRefused) {
  LoopbackServer srv;
  srv.HandleAll([](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
  });
  srv.Start();
  const std::string nul("a\0b", 3);
  struct Case {
    HttpHeader header;
    std::string expected;
  } cases[] = {
      {{"x-token", "s3cret\r\nx-admin: yes"}, "\"x-token\": its value holds"},
      {{"x-token", "s3cret\nx"}, "\"x-token\": its value holds"},
      {{"x-token", "s3cret" + nul}, "\"x-token\": its value holds"},
      {{"x-a\r\nx-b", "s3cret"}, "the name of header 1"},
  };
  for (const auto& c : cases) {
    HttpRequest req;
    req.url = srv.Origin() + "/h";
    req.headers = {c.header};
    auto resp = Build()->Send(req);
    ASSERT_FALSE(resp.has_value()) << c.header.first;
    EXPECT_NE(resp.error().text.find(c.expected), std::string::npos) << resp.error().text;
    EXPECT_EQ(resp.error().text.find("s3cret"), std::string::npos) << resp.error().text;
    EXPECT_EQ(resp.error().text.find('\n'), std::string::npos) << resp.error().text;
  }
  EXPECT_TRUE(srv.Seen().empty());
}

TEST(CurlTransport, ForwardProxyGetsAbsoluteTargetAndBasicCredentials) {
  struct Case {
    std::string userinfo;
    std::string expected_auth;
  } cases[] = {
      {"", "<absent>"},
      // "p@ss" percent-encoded in the URL, decoded before encoding.
      {"alice:p%40ss@", "Basic YWxpY2U6cEBzcw=="},
  };
  for (const auto& c : cases) {
    LoopbackServer proxy;
    proxy.HandleAll([](const httplib::Request&, httplib::Response& res) {
      res.set_content("via proxy", "text/plain");
    });
    proxy.Start();
    TransportSettings s;
    s.proxy = "http://" + c.userinfo + "127.0.0.1:" + std::to_string(proxy.port());
    HttpRequest req;
    req.url = "http://service.invalid/api?x=1";
    req.headers = {{"host", "service.invalid"}};
    auto resp = Build(s)->Send(req);
    ASSERT_TRUE(resp.has_value()) << resp.error().text;
    EXPECT_EQ(resp->body, "via proxy");
    auto seen = proxy.Last();
    EXPECT_EQ(seen.target, "http://service.invalid/api?x=1");
    EXPECT_EQ(seen.Header("Proxy-Authorization"), c.expected_auth) << c.userinfo;
  }
}

TEST(CurlTransport, NoProxyFromTheEnvironmentWhenNoneIsGiven) {
  // libcurl would honour http_proxy by itself; the runtime chooses instead.
  LoopbackServer srv;
  srv.HandleAll([](const httplib::Request&, httplib::Response& res) {
    res.set_content("direct", "text/plain");
  });
  srv.Start();
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  HttpRequest req;
  req.url = srv.Origin() + "/";
  auto resp = Build()->Send(req);
  unsetenv("http_proxy");
  ASSERT_TRUE(resp.has_value()) << resp.error().text;
  EXPECT_EQ(resp->body, "direct");
}

TEST(CurlTransport, RejectsUnusableSettingsWhenBuilt) {
  auto tls = testing::MakeTlsMaterial();
  auto other = testing::MakeTlsMaterial();
  struct Case {
    const char* name;
    TransportSettings settings;
    std::string expected;
  } cases[] = {
      {"ca without certificate", {.ca_pem = "not a certificate"},
       "Failed to parse root certificate"},
      {"key of another certificate",
       {.key_pem = other.client_key, .cert_pem = tls.client_cert},
       "tls: private key does not match public key"},
      {"garbage key", {.key_pem = "x", .cert_pem = tls.client_cert},
       "tls: failed to find any PEM data in key input"},
      {"proxy without scheme", {.proxy = "127.0.0.1:3128"},
       "parse \"127.0.0.1:3128\": missing protocol scheme"},
      {"proxy password kept out of errors",
       {.proxy = "http://u:secret@host:port"},
       "parse \"http://***@host:port\": invalid port \"port\""},
  };
  for (const auto& c : cases) {
    auto t = NewDefaultTransport(c.settings);
    ASSERT_FALSE(t.has_value()) << c.name;
    EXPECT_EQ(t.error().text, c.expected) << c.name;
  }
  // Verification off: the key material is not looked at.
  EXPECT_TRUE(NewDefaultTransport({.ignore_ssl = true, .ca_pem = "junk"}).has_value());
}

// A TLS server that asks for (but does not require) a client certificate
// and reports the name of the one it got.
class TlsServer {
 public:
  explicit TlsServer(const testing::TlsMaterial& m)
      : srv_(std::make_unique<httplib::SSLServer>([&m](SSL_CTX& ctx) {
          BIO* cb = BIO_new_mem_buf(m.server_cert.data(), -1);
          X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
          BIO* kb = BIO_new_mem_buf(m.server_key.data(), -1);
          EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
          BIO* ab = BIO_new_mem_buf(m.ca_cert.data(), -1);
          X509* ca = PEM_read_bio_X509(ab, nullptr, nullptr, nullptr);
          bool ok = SSL_CTX_use_certificate(&ctx, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(&ctx, key) == 1;
          X509_STORE_add_cert(SSL_CTX_get_cert_store(&ctx), ca);
          SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER, nullptr);
          X509_free(cert);
          X509_free(ca);
          EVP_PKEY_free(key);
          BIO_free(cb);
          BIO_free(kb);
          BIO_free(ab);
          return ok;
        })) {
    srv_.HandleAll([](const httplib::Request& req, httplib::Response& res) {
      std::string who = "anonymous";
      if (X509* peer = req.ssl ? SSL_get1_peer_certificate(req.ssl) : nullptr) {
        char cn[128] = {0};
        X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName,
                                  cn, sizeof cn);
        who = cn;
        X509_free(peer);
      }
      res.set_content(who, "text/plain");
    });
    srv_.Start();
  }
  LoopbackServer& server() { return srv_; }

 private:
  LoopbackServer srv_;
};

TEST(CurlTransport, TlsVerificationClientCertificateAndSkip) {
  auto tls = testing::MakeTlsMaterial();
  TlsServer tls_server(tls);
  const std::string url = tls_server.server().Origin("https") + "/whoami";
  struct Case {
    const char* name;
    TransportSettings settings;
    std::string expected;  // body, or "error"
  } cases[] = {
      {"own root and client certificate",
       {.key_pem = tls.client_key, .cert_pem = tls.client_cert, .ca_pem = tls.ca_cert},
       "test client"},
      {"own root only", {.ca_pem = tls.ca_cert}, "anonymous"},
      {"system roots reject the test root", {}, "error"},
      {"verification skipped on request", {.ignore_ssl = true}, "anonymous"},
  };
  for (const auto& c : cases) {
    HttpRequest req;
    req.url = url;
    auto resp = Build(c.settings)->Send(req);
    if (c.expected == "error") {
      ASSERT_FALSE(resp.has_value()) << c.name;
      EXPECT_EQ(resp.error().kind, ErrorKind::kTransport);
      continue;
    }
    ASSERT_TRUE(resp.has_value()) << c.name << ": " << resp.error().text;
    EXPECT_EQ(resp->body, c.expected) << c.name;
  }
}

TEST(CurlTransport, ConnectionsAreReused) {
  LoopbackServer srv;
  std::mutex mu;
  std::set<std::string> peers;
  srv.HandleAll([&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    peers.insert(req.remote_addr + ":" + std::to_string(req.remote_port));
    res.set_content("ok", "text/plain");
  });
  srv.Start();
  auto t = Build();
  for (int i = 0; i < 3; ++i) {
    HttpRequest req;
    req.url = srv.Origin() + "/" + std::to_string(i);
    ASSERT_TRUE(t->Send(req).has_value());
  }
  EXPECT_EQ(peers.size(), 1u);
}

}  // namespace
}  // namespace oxt::apicore
