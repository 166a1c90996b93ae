/*
 * Checks the debug trace of one real client call end to end. A loopback server answers every
 * request with a fixed job body and closes the connection after each one. The trace is captured in
 * a string stream, and the debug switch is turned on through an environment override. After one
 * GetJob call, the test reads the credentials the server actually received and checks that the
 * trace shows the exchange but never those values.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "apicore/runtime/debug.h"
#include "apicore/runtime/test_server.h"
#include "base/env.h"
#include "sdk/ryl-oxt-20201203/client/client.h"
#include "sdk/ryl-oxt-20201203/client/job_models.h"

namespace oxt::sdk {
namespace {

// With DEBUG=mox a service call prints its exchange, and the credentials it
// carries stay hidden: the signature, the security token and the secret.
TEST(DebugTrace, ServiceCallIsTracedWithCredentialsMasked) {
  apicore::testing::LoopbackServer server;
  server.HandleAll([](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Request-Id", "R7");
    res.set_content(R"({"JobId":"j-1","RequestId":"R7"})", "application/json");
  });
  server.CloseAfterEachRequest();
  server.Start();

  std::ostringstream trace;
  apicore::SetDebugStream(&trace);
  base::SetEnvOverride(std::map<std::string, std::string>{{"DEBUG", "mox"}});
  // The switch is read again only on reload, so the override takes effect here; the same steps are
  // undone before the first assertion, so a failing ASSERT leaves tracing off for later tests.
  apicore::ReloadDebugSwitch();

  Client client;
  ASSERT_TRUE(client.Init(apicore::openapi::Config()
                              .SetAccessKeyId("AKID-trace")
                              .SetAccessKeySecret("SECRETVALUE")
                              .SetSecurityToken("TOKENVALUE")
                              .SetProtocol("http")
                              .SetEndpoint("127.0.0.1:" + std::to_string(server.port()))));
  auto job = client.GetJob("j-1", GetJobRequest().SetNeedDetail(true));

  apicore::SetDebugStream(nullptr);
  base::SetEnvOverride(std::nullopt);
  apicore::ReloadDebugSwitch();
  ASSERT_TRUE(job) << job.error().text;
  EXPECT_EQ(job->Body->JobId, "j-1");

  const std::string authorization = server.Last().Header("authorization");
  ASSERT_TRUE(authorization.starts_with("qrv AKID-trace:")) << authorization;
  // The signature is everything after the first colon, e.g. "qrv AKID-trace:abc" gives "abc"; it
  // is taken from the server side so the trace can be searched for the real value.
  const std::string signature = authorization.substr(authorization.find(':') + 1);
  ASSERT_FALSE(signature.empty());
  EXPECT_EQ(server.Last().Header("x-qrv-security-token"), "TOKENVALUE");

  const std::string t = trace.str();
  for (const std::string& line : {
           // The query value is masked as "***", while the path and the access key id stay
           // readable.
           server.Origin() + "/api/v1/jobs/j-1?NeedDetail=***",
           std::string("> authorization: qrv AKID-trace:******\n"),
           std::string("> x-qrv-accesskey-id: AKID-trace\n"),
           std::string("> x-qrv-security-token: ******\n"),
           std::string("< HTTP/1.1 200 OK\n"),
           std::string("< X-Request-Id: R7\n"),
       }) {
    EXPECT_NE(t.find(line), std::string::npos) << line << " missing from:\n" << t;
  }
  // None of the three values may appear anywhere in the trace, not only in the lines listed above.
  for (const std::string& secret : {signature, std::string("TOKENVALUE"),
                                    std::string("SECRETVALUE")}) {
    EXPECT_EQ(t.find(secret), std::string::npos) << secret << " shown in:\n" << t;
  }
}

}  // namespace
}  // namespace oxt::sdk
