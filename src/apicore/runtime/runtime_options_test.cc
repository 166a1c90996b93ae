#include "apicore/runtime/runtime_options.h"

#include <gtest/gtest.h>

namespace oxt::apicore {
namespace {

TEST(RuntimeOptions, SettersChainAndTextShowsEveryKey) {
  RuntimeOptions o = RuntimeOptions().SetAutoretry(true).SetMaxAttempts(5).SetSocks5NetWork("tcp");
  EXPECT_EQ(o.Autoretry, true);
  EXPECT_EQ(o.MaxAttempts, 5);
  EXPECT_FALSE(o.ReadTimeout.has_value());
  EXPECT_EQ(Prettify(o),
            "{\n   \"autoretry\": true,\n   \"ignoreSSL\": null,\n   \"maxAttempts\": 5,\n"
            "   \"backoffPolicy\": null,\n   \"backoffPeriod\": null,\n"
            "   \"readTimeout\": null,\n   \"connectTimeout\": null,\n"
            "   \"localAddr\": null,\n   \"httpProxy\": null,\n   \"httpsProxy\": null,\n"
            "   \"noProxy\": null,\n   \"maxIdleConns\": null,\n   \"socks5Proxy\": null,\n"
            "   \"socks5NetWork\": \"tcp\",\n   \"keepAlive\": null\n}");
}

}  // namespace
}  // namespace oxt::apicore
