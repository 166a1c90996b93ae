/*
 * Drives oxt's `config` login end to end against an emulator that knows one account, whose login
 * issues a fixed key pair. The fixture writes a users file into one temporary directory and starts
 * the emulator with it and the proxy key. Each test gets its own temporary HOME, where oxt writes
 * .oxt/config. Tests run oxt, then check its exit status and output, the requests the emulator
 * recorded (via LastRequest), and the written file. The constructor needs the members declared in
 * the order files_, users_, emulator_, because emulator_'s initializer reads users_.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emulator_fixture.h"
#include "run_oxt.h"

namespace oxt::e2e {
namespace {

// The account the emulator knows, and the pair a login issues for it.
constexpr const char* kUser = "alice";
// The password has a space and an ampersand. Tests later look for its pieces "s3cret" and "pa55"
// in requests and traces to prove it never appears in clear.
constexpr const char* kPassword = "s3cret pa55&word";
constexpr const char* kIssuedId = "AK-ALICE-LOGIN";
constexpr const char* kIssuedSecret = "SK-ALICE-ISSUED-SECRET";

// An emulator that knows one account and holds the login proxy's
// development key, the private half of the key oxt has built in.
class LoginTest : public ::testing::Test {
 protected:
  // The users JSON is built by plain concatenation, for example {"alice": {"Password": "s3cret
  // pa55&word", ...}}. None of the k-constants may therefore contain a double quote or backslash.
  LoginTest()
      : users_(files_.Write("users.json", std::string(R"({")") + kUser +
                                              R"(": {"Password": ")" + kPassword +
                                              R"(", "AccessKeyId": ")" + kIssuedId +
                                              R"(", "AccessKeySecret": ")" + kIssuedSecret +
                                              R"("}})")),
        emulator_("", {"--users-file", users_, "--login-key",
                       PathFromEnv("OXT_SOURCE_DIR") + "/emulator/login-proxy-dev-key.pem"}) {}

  // Fails each test at once with the emulator's startup output when it did not start, instead of
  // letting later calls fail on a dead port.
  void SetUp() override { ASSERT_TRUE(emulator_.ok()) << emulator_.startup_output(); }

  std::string Address() const { return "127.0.0.1:" + std::to_string(emulator_.port()); }
  // The login proxy's name for the same emulator: any name under
  // "localhost" reaches the loopback address.
  std::string ProxyAddress() const {
    // Same port as Address, other host name. Test 93 reaches the "LoginProxy" handler this way,
    // while Address reaches "Login".
    return "ryl-proxy.localhost:" + std::to_string(emulator_.port());
  }
  // Lies under the per-test HOME passed to RunOxt, so every test starts without a config file
  // unless it writes one.
  std::string ConfigPath() const { return home_.path() + "/.oxt/config"; }

  // oxt config with the account, against `endpoint` over plain HTTP; no key
  // pair in the environment.
  Outcome Config(const std::string& endpoint, const std::string& password = kPassword,
                 const std::map<std::string, std::string>& env = {}) {
    // The password parameter lets the refusal tests send a wrong password for the same user.
    return RunOxt({"config", "--username", kUser, "--password", password, "-e", endpoint,
                   "--protocol", "http"},
                  home_.path(), env);
  }

  void ExpectIssuedPairStoredPrivately() {
    struct stat st{};
    ASSERT_EQ(::stat(ConfigPath().c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, so only exactly owner read/write (0600) passes;
    // a group- or world-readable file fails.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = ReadFile(ConfigPath());
    EXPECT_NE(text.find(std::string("access_id = '") + kIssuedId + "'"), std::string::npos)
        << text;
    EXPECT_NE(text.find(std::string("access_key = '") + kIssuedSecret + "'"),
              std::string::npos)
        << text;
  }

  // A call that reads everything (endpoint, protocol, keys) from the file.
  Outcome GetJobsFromTheFile() { return RunOxt({"get", "job"}, home_.path()); }

  TempDir files_;
  TempDir home_;
  std::string users_;
  Emulator emulator_;
};

TEST_F(LoginTest, ServiceLoginStoresTheIssuedPairWhichThenSigns) {
  // Unknown to the emulator until a login issues it.
  const Outcome before = RunOxt({"get", "job", "-e", Address(), "--protocol", "http", "-a",
                                 kIssuedId, "-k", kIssuedSecret},
                                home_.path());
  // 255 shows the emulator refuses the issued pair before any login. The success at the end
  // therefore proves that the login registered it.
  EXPECT_EQ(before.status, 255) << before.out;

  const Outcome o = Config(Address());
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "[OK] Configuration saved to: " + ConfigPath() + "\n");
  ExpectIssuedPairStoredPrivately();
  const std::string login = emulator_.LastRequest("Login");
  // The recorded request holds the body as an escaped JSON string, hence the backslashed quotes in
  // the pattern.
  EXPECT_NE(login.find(R"(\"username\":\"alice\")"), std::string::npos) << login;

  // No endpoint, protocol or keys on the command line: success means the file written by the login
  // is enough on its own.
  const Outcome after = GetJobsFromTheFile();
  EXPECT_EQ(after.status, 0) << after.out;
}

TEST_F(LoginTest, ProxyLoginSendsTheEncryptedPasswordAndStoresTheIssuedPair) {
  const Outcome o = Config(ProxyAddress());
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "[OK] Configuration saved to: " + ConfigPath() + "\n");
  ExpectIssuedPairStoredPrivately();

  // The form carries the user name in clear and the password encrypted.
  const std::string sent = emulator_.LastRequest("LoginProxy");
  EXPECT_NE(sent.find("userName=alice"), std::string::npos) << sent;
  // No "s3cret" in the form shows the password left only in encrypted form.
  EXPECT_EQ(sent.find("s3cret"), std::string::npos) << sent;
  // "RequestNotFound" for Login shows the proxy path never called the service's own login.
  EXPECT_NE(emulator_.LastRequest("Login").find("RequestNotFound"), std::string::npos);

  const Outcome after = GetJobsFromTheFile();
  EXPECT_EQ(after.status, 0) << after.out;
}

TEST_F(LoginTest, RefusedLoginsLeaveTheFileAsItWas) {
  const std::string original =
      "# my settings\n[user]\naccess_id = \"WORKING-AK\"\naccess_key = \"WORKING-SK\"\n";
  // Written with double quotes and a comment, unlike what oxt writes. The byte-for-byte check at
  // the end proves that none of the four refused logins rewrote it.
  home_.Write(".oxt/config", original);

  const Outcome proxy = Config(ProxyAddress(), "wrong password");
  EXPECT_EQ(proxy.status, 255);
  EXPECT_EQ(proxy.out, "[FAILED] sso login failed: user name or password is wrong\n");

  const Outcome service = Config(Address(), "wrong password");
  EXPECT_EQ(service.status, 255);
  EXPECT_EQ(service.out, "[FAILED] login with user/account failed\n");

  // A proxy key the emulator does not hold: it cannot read the password.
  const Outcome other_key =
      Config(ProxyAddress(), kPassword,
             {{"RYL_OXT_LOGIN_PROXY_PUBLIC_KEY",
               "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQC9ZCfihgavMHD8ikBuevr1z5M+HJt8pjKV6yroVH0u"
               "skeNxK2vakhC1j6IwWnGR2f780XTFEsIKJBnCcmpw8W9Z4pTOblC/a2LurMgJe2bAaFMpxCRNMvrFAV7"
               "4Nf/Ua6ykRfBi0+AeLB9nfkXLSlKrLkAEmH2Jc8Gp/l3IGHN4QIDAQAB"}});
  // The variable replaces the built-in proxy key, so the emulator's development key cannot decrypt
  // what is sent.
  EXPECT_EQ(other_key.status, 255);
  EXPECT_EQ(other_key.out, "[FAILED] sso login failed: the password could not be decrypted\n");

  // Nothing answers: a transport failure, and again nothing written.
  const Outcome down = Config("127.0.0.1:1");
  EXPECT_EQ(down.status, 255);
  // Only the prefix is checked, since the transport error text depends on the system.
  EXPECT_TRUE(down.out.starts_with("[FAILED] ")) << down.out;

  EXPECT_EQ(ReadFile(ConfigPath()), original);
}

TEST_F(LoginTest, AUserNameAloneDoesNotLogIn) {
  const Outcome o =
      RunOxt({"config", "--username", kUser, "-e", Address(), "--protocol", "http"},
             home_.path());
  // Without a password, config still succeeds and writes the file, but no login is sent and
  // access_id is stored empty.
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(emulator_.LastRequest("Login").find("RequestNotFound"), std::string::npos);
  EXPECT_NE(ReadFile(ConfigPath()).find("access_id = ''"), std::string::npos);
}

TEST_F(LoginTest, PasswordFromStandardInput) {
  const std::vector<std::string> args{"config", "--username", kUser, "--password_stdin",
                                      "-e", Address(), "--protocol", "http"};
  // The trailing CR LF must be stripped before sending. The login succeeds only with the exact
  // password, so a stored pair proves the stripping.
  const Outcome o = RunOxtWithInput(args, home_.path(), {}, std::string(kPassword) + "\r\n");
  ASSERT_EQ(o.status, 0) << o.out;
  ExpectIssuedPairStoredPrivately();

  // Removed so the failure cases below can be checked to create no file.
  std::filesystem::remove(ConfigPath());
  const Outcome empty = RunOxtWithInput(args, home_.path(), {}, "");
  EXPECT_EQ(empty.status, 255);
  EXPECT_EQ(empty.out, "[FAILED] no password on standard input\n");

  std::vector<std::string> both = args;
  both.insert(both.end(), {"--password", kPassword});
  // The conflict is reported even with empty input, so it is checked before standard input is
  // read.
  const Outcome conflict = RunOxtWithInput(both, home_.path(), {}, "");
  EXPECT_EQ(conflict.status, 255);
  EXPECT_EQ(conflict.out, "[FAILED] --password and --password_stdin cannot be used together\n");
  EXPECT_FALSE(std::filesystem::exists(ConfigPath()));
}

TEST_F(LoginTest, DebugTracesShowNeitherPasswordNorSecret) {
  for (const std::string& endpoint : {Address(), ProxyAddress()}) {
    const Outcome o = Config(endpoint, kPassword, {{"DEBUG", "mox,credential"}});
    ASSERT_EQ(o.status, 0) << o.out;
    if (endpoint == Address()) {
      // Only the service path is required to trace the login URL. This keeps the absence checks
      // below from passing merely because nothing was traced.
      EXPECT_NE(o.out.find("/api/v1/user/login"), std::string::npos) << "no trace: " << o.out;
    }
    // Both streams are searched, since traces may go to either.
    for (const std::string& text : {o.out, o.err}) {
      EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
      EXPECT_EQ(text.find("pa55"), std::string::npos) << text;
      EXPECT_EQ(text.find(kIssuedSecret), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace oxt::e2e
