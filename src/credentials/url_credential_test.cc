/*
 * Tests URLCredential through the public NewCredential factory against a loopback FakeServer
 * inside a Sandbox whose fake clock starts at kStart. They cover the refresh point at 95% of
 * validity and cached keys served after a failed refresh. They also check the error texts for bad
 * answers, expiration parsing, the URL taken from the environment, masking of secrets in traces
 * and failure lines, and refusal of non-web schemes. Each test builds its own Sandbox before its
 * server, so the clock and environment are restored after the server stops.
 */
#include "credentials/url_credential.h"

#include <gtest/gtest.h>

#include "credentials/test_support.h"

namespace oxt::credentials {
namespace {

using testing::At;
using testing::FakeServer;
using testing::KeysJson;
using testing::Reply;
using testing::Sandbox;

constexpr char kSecret[] = "S3cr3tValue";
constexpr char kToken[] = "T0kenValue";

// Builds through Config and NewCredential rather than the constructor, so the type string and URL
// handling of Config are exercised too.
std::unique_ptr<Credential> UrlCredentialFor(const std::string& url) {
  auto cred = NewCredential(Config().SetType("credentials_uri").SetURLCredential(url));
  EXPECT_TRUE(cred.has_value());
  return std::move(*cred);
}

TEST(URLCredentialTest, FetchesKeysAndRefetchesOnlyNearExpiry) {
  Sandbox box;
  int serial = 0;
  // The n-th answer is id n and expires 1000 * n seconds after kStart: the first at 1000 s, the
  // second at 2000 s.
  FakeServer server([&](const testing::Seen&) {
    ++serial;
    return Reply{200, KeysJson("id" + std::to_string(serial), kSecret, kToken,
                               At(1000 + 1000 * (serial - 1)))};
  });
  auto cred = UrlCredentialFor(server.Origin() + "/creds?role=a");

  EXPECT_EQ(cred->GetType(), "credential_uri");
  EXPECT_EQ(cred->GetAccessKeyId().value(), "id1");
  EXPECT_EQ(cred->GetAccessKeySecret().value(), kSecret);
  EXPECT_EQ(cred->GetSecurityToken().value(), kToken);
  EXPECT_EQ(cred->GetBearerToken(), "");
  ASSERT_EQ(server.hits(), 1u);
  auto seen = server.seen()[0];
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.path, "/creds");
  EXPECT_EQ(seen.Param("role"), "a");

  // At 949 s the credential is still below 95% of its 1000 s validity (950 s), so the cached keys
  // are served without a new fetch.
  box.Advance(949);
  EXPECT_EQ(cred->GetAccessKeyId().value(), "id1");
  EXPECT_EQ(server.hits(), 1u);

  box.Advance(1);  // 950 s: 95% of the 1000 s validity
  // GetCredential past the refresh point triggers the second fetch, which returns id2.
  auto model = cred->GetCredential();
  ASSERT_TRUE(model.has_value()) << model.error().text;
  EXPECT_EQ(model->AccessKeyId, "id2");
  EXPECT_EQ(model->SecurityToken, kToken);
  EXPECT_EQ(model->Type, "credential_uri");
  EXPECT_FALSE(model->BearerToken.has_value());
  EXPECT_EQ(server.hits(), 2u);
  // The second answer expires at 2000, fetched at 950: valid for 1050 s.
  EXPECT_EQ(static_cast<URLCredential&>(*cred).updater().credentialExpiration, 1050);
}

TEST(URLCredentialTest, KeyGettersServeCacheWhileValidButGetCredentialFails) {
  Sandbox box;
  bool down = false;
  FakeServer server([&](const testing::Seen&) {
    if (down) return Reply{503, "unavailable"};
    return Reply{200, KeysJson("id", kSecret, kToken, At(1000))};
  });
  auto cred = UrlCredentialFor(server.Origin());
  ASSERT_EQ(cred->GetAccessKeyId().value(), "id");

  down = true;
  // At 960 s the 950 s refresh point has passed but the keys are still valid. The key getters
  // return the cache despite the 503, while GetCredential reports the failure.
  box.Advance(960);
  EXPECT_EQ(cred->GetAccessKeyId().value(), "id");
  EXPECT_EQ(cred->GetAccessKeySecret().value(), kSecret);
  EXPECT_EQ(cred->GetSecurityToken().value(), kToken);
  auto model = cred->GetCredential();
  ASSERT_FALSE(model.has_value());
  EXPECT_EQ(model.error().text,
            "refresh Kavo sts token err: httpStatus: 503, message = unavailable");

  // 960 + 40 = 1000 s, the expiration, so the cache is no longer served and the getter returns the
  // error.
  box.Advance(40);  // full validity has passed
  auto id = cred->GetAccessKeyId();
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error().text,
            "refresh Kavo sts token err: httpStatus: 503, message = unavailable");
}

TEST(URLCredentialTest, BadAnswersGiveTheirErrors) {
  struct Case {
    const char* name;
    Reply reply;
    std::string error;
  };
  const std::string p = "refresh Kavo sts token err: ";
  const std::vector<Case> cases = {
      {"status", {404, "no such role"}, p + "httpStatus: 404, message = no such role"},
      {"not json", {200, "<html>"}, p + "Json Unmarshal fail: invalid JSON at byte 1"},
      {"wrong type",
       {200, R"({"AccessKeyId":1})"},
       p + "Json Unmarshal fail: cannot decode AccessKeyId: not a JSON string"},
      {"missing secret",
       {200, KeysJson("id", "", kToken, At(900))},
       p + "AccessKeyId: id, AccessKeySecret: empty, SecurityToken: not empty, "
           "Expiration: " + At(900)},
      {"missing all", {200, "{}"},
       p + "AccessKeyId: , AccessKeySecret: empty, SecurityToken: empty, Expiration: "},
  };
  // Each case gets a fresh Sandbox and server, so the clock and the hit count start over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    FakeServer server([&](const testing::Seen&) { return c.reply; });
    auto cred = UrlCredentialFor(server.Origin());
    auto id = cred->GetAccessKeyId();
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error().text, c.error);
    EXPECT_FALSE(cred->GetCredential().has_value());
    EXPECT_EQ(server.hits(), 2u);  // nothing cached: every use fetches
  }
}

// 00:16:40 is 1000 s after kStart, so a parsed expiration gives credentialExpiration 1000. Only
// the plain "Z" form, with or without a fraction, and a real calendar date are accepted.
TEST(URLCredentialTest, ExpirationFormat) {
  struct Case {
    std::string expiration;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"2026-01-01T00:16:40Z", true},
      {"2026-01-01T00:16:40.123456Z", true},  // fraction accepted, ignored
      {"2026-01-01T00:16:40+08:00", false},
      {"2026-01-01 00:16:40Z", false},
      {"2026-02-30T00:00:00Z", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expiration);
    Sandbox box;
    FakeServer server(
        [&](const testing::Seen&) { return Reply{200, KeysJson("id", kSecret, kToken, c.expiration)}; });
    auto cred = UrlCredentialFor(server.Origin());
    auto first = cred->GetCredential();
    EXPECT_EQ(first.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(static_cast<URLCredential&>(*cred).updater().credentialExpiration, 1000);
    } else {
      EXPECT_NE(first.error().text.find("cannot parse"), std::string::npos);
    }
    // A good answer is served from the cache on this second call, giving one hit. A rejected
    // expiration caches nothing and fetches again, giving two hits.
    cred->GetCredential();
    EXPECT_EQ(server.hits(), c.ok ? 1u : 2u);
  }
}

TEST(URLCredentialTest, UrlComesFromEnvironmentWhenEmpty) {
  Sandbox box;
  FakeServer server(
      [&](const testing::Seen&) { return Reply{200, KeysJson("env-id", kSecret, kToken, At(900))}; });
  // This replaces the environment the Sandbox installed; the Sandbox destructor still clears the
  // override at the end.
  base::SetEnvOverride(std::map<std::string, std::string>{
      {"KORVESSA_CLOUD_CREDENTIALS_URI", server.Origin() + "/env"}});
  // An empty URL in Config falls back to the credentials URI environment variable.
  EXPECT_EQ(Config().SetURLCredential("").Url, server.Origin() + "/env");
  auto cred = NewCredential(Config().SetType("credentials_uri"));
  ASSERT_TRUE(cred.has_value());
  EXPECT_EQ((*cred)->GetAccessKeyId().value(), "env-id");
  EXPECT_EQ(server.seen()[0].path, "/env");

  // Unset too: the credential is still built, and its first use fails.
  base::SetEnvOverride(std::map<std::string, std::string>{});
  auto empty = NewCredential(Config().SetType("credentials_uri").SetURLCredential(""));
  ASSERT_TRUE(empty.has_value());
  auto id = (*empty)->GetAccessKeyId();
  ASSERT_FALSE(id.has_value());
  EXPECT_TRUE(id.error().text.starts_with("refresh Kavo sts token err: "));
}

TEST(URLCredentialTest, TraceShowsTheExchangeButNoSecret) {
  Sandbox box;
  FakeServer server([&](const testing::Seen&) {
    return Reply{200, KeysJson("id", kSecret, kToken, At(1000))};
  });
  auto cred = UrlCredentialFor(server.Origin() + "/creds");
  ASSERT_TRUE(cred->GetCredential().has_value());
  // From now on the answer has an empty token, so the next fetch fails validation.
  server.SetAnswer(
      [&](const testing::Seen&) { return Reply{200, KeysJson("id", kSecret, "", At(1000))}; });
  // At 2000 s the first keys, which expired at 1000 s, can no longer be served, so GetAccessKeyId
  // must fetch and fail.
  box.Advance(2000);
  auto failed = cred->GetAccessKeyId();
  ASSERT_FALSE(failed.has_value());

  std::string trace = box.trace();
  // The trace shows the request line and Host header, a bare ">" line before the response status,
  // and a bare "<" line after the response headers.
  EXPECT_NE(trace.find("> GET /creds HTTP/1.1\n> Host: " + server.HostPort() + "\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("\n>\n< HTTP/1.1 200"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\n<\n"), std::string::npos) << trace;
  for (const std::string& text : {trace, failed.error().text}) {
    EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
    EXPECT_EQ(text.find(kToken), std::string::npos) << text;
  }
}

// A non-200 answer is shown, but not the secret fields it holds; the
// query of the URI (which may carry a token) is not traced either.
TEST(URLCredentialTest, FailureLineAndTraceMaskSecrets) {
  // The token holds an escaped quote. The "enValue" check below proves the mask covers the whole
  // value and does not stop at that quote, and the spaces around the secret's colon are kept.
  Sandbox box;
  FakeServer server([&](const testing::Seen&) {
    return Reply{500, R"({"AccessKeyId":"id","AccessKeySecret" : "S3cr3tValue",)"
                      R"("SecurityToken":"T0k\"enValue","Code":"Busy"})"};
  });
  auto cred = UrlCredentialFor(server.Origin() + "/creds?token=QueryT0ken&role=a");
  auto failed = cred->GetAccessKeyId();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text,
            R"(refresh Kavo sts token err: httpStatus: 500, message = {"AccessKeyId":"id",)"
            R"("AccessKeySecret" : "******","SecurityToken":"******","Code":"Busy"})");
  // The server still receives the real query value; only the trace masks it.
  EXPECT_EQ(server.seen()[0].Param("token"), "QueryT0ken");
  std::string trace = box.trace();
  // Each query value in the traced request line becomes "***"; the keys stay visible.
  EXPECT_NE(trace.find("> GET /creds?token=***&role=***"), std::string::npos) << trace;
  for (const std::string& text : {trace, failed.error().text}) {
    for (const char* secret : {"S3cr3tValue", "enValue", "QueryT0ken"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
  }
}

TEST(URLCredentialTest, OnlyWebSchemesAreFetched) {
  Sandbox box;
  // The list covers a bare path with no scheme and an upper-case "FILE" that must be refused
  // regardless of case.
  for (const char* uri : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://h/",
                          "/etc/passwd", "FILE:///etc/passwd"}) {
    auto id = UrlCredentialFor(uri)->GetAccessKeyId();
    ASSERT_FALSE(id.has_value()) << uri;
    EXPECT_EQ(id.error().text,
              "refresh Kavo sts token err: the credentials URI must use http or https");
  }
  // An empty trace shows the refusal happens before any HTTP request is made.
  EXPECT_EQ(box.trace(), "");  // refused before any exchange
}

}  // namespace
}  // namespace oxt::credentials
