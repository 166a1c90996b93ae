/*
 * Runs `oxt open-terminal` on a pseudo-terminal against an emulator seeded with one running job.
 * It checks what reaches the screen, which frames the emulator received and whether the terminal
 * mode is put back. PtyOxt owns the child process and the master side: tests type into it, resize
 * it and read its output, while the fixture's frame helpers poll the emulator's control endpoint
 * for what it recorded. Failures before a session are run without a terminal and compared on exit
 * status and output. TlsFront puts a TLS listener in front of the emulator's plain port, so the
 * same session can run over wss.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "apicore/runtime/test_tls.h"
#include "emulator_fixture.h"
#include "run_oxt.h"

namespace oxt::e2e {
namespace {

using namespace std::chrono_literals;

// One job, oxjterm1, with a single running worker pod, the pod every session here opens; the
// fixture writes this into the seed file the emulator starts from.
constexpr const char* kSeed = R"({"Jobs": [
  {"JobId": "oxjterm1", "DisplayName": "shell-demo", "JobType": "PyTorchJob",
   "Status": "Running", "UserId": "u-1", "GmtCreateTime": "2024-06-05T10:00:00Z",
   "Pods": [{"PodId": "oxjterm1-worker-0", "Type": "worker", "Status": "Running"}]}
]})";
// The id of the seeded job's only pod.
constexpr const char* kPod = "oxjterm1-worker-0";

// Longest wait for something the session is expected to do.
constexpr auto kPatience = 20s;

// oxt open-terminal running on the slave side of a pseudo-terminal pair
// whose master the test holds, with a window of 33 rows and 101 columns.
class PtyOxt {
 public:
  // If openpty fails the constructor returns early with pid_ still -1, so started() reports false.
  // The slave's mode is saved in before_ before oxt starts, as the reference for Restored(). The
  // child's environment is only HOME, a fixed PATH, TERM=dumb, the emulator's key variables and
  // extra_env.
  PtyOxt(const std::vector<std::string>& args, const std::string& home,
         const std::map<std::string, std::string>& extra_env = {}) {
    // Rows 33 and columns 101, the size the first resize frame must report.
    winsize size{33, 101, 0, 0};
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    ::tcgetattr(slave_, &before_);
    std::vector<std::string> argv{PathFromEnv("OXT_BIN")};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"HOME=" + home, "PATH=/usr/bin:/bin", "TERM=dumb"};
    for (const auto& [k, v] : Emulator::KeyEnv()) env.push_back(k + "=" + v);
    for (const auto& [k, v] : extra_env) env.push_back(k + "=" + v);
    // The hook makes the slave oxt's standard input, output and error; closing master_ and slave_
    // afterwards leaves only those three copies, so oxt holds no handle on the master side.
    pid_ = ForkExec(argv, env, [this] {
      // A session of its own with the slave as controlling terminal, so that
      // a window change signals it.
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      ::close(master_);
      ::close(slave_);
    });
  }

  // Only a child still running is killed, and waitpid reaps it before the descriptors close.
  ~PtyOxt() {
    if (pid_ > 0 && status_ == kRunning) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  // Reads the terminal until its output holds `text`.
  bool ReadUntil(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The search covers all output so far, not only new bytes, so text seen earlier satisfies it
    // at once; each round waits at most 100 ms for more.
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ReadSome(100);
    }
    return true;
  }

  // Writes to the master, which oxt reads as keyboard input. A short write fails the test, but an
  // ASSERT inside a helper only returns from Type, so the caller carries on.
  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  // Setting the size on the master makes the kernel send SIGWINCH to the terminal's foreground
  // process group, which reaches oxt because it made this terminal its controlling one.
  void Resize(unsigned short rows, unsigned short cols) {
    winsize size{rows, cols, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
  }

  // The exit status (-signal for a signal), reading the output meanwhile;
  // kRunning when the process did not end in time.
  int Wait() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Polls without blocking and drains output for up to 50 ms between polls, so a child blocked
    // on a full terminal buffer can still finish.
    while (status_ == kRunning && std::chrono::steady_clock::now() < deadline) {
      int wstatus = 0;
      if (::waitpid(pid_, &wstatus, WNOHANG) == pid_) {
        // An exit by signal is stored negated, so SIGTERM gives -15. kRunning is 1000, outside
        // both 0 to 255 and the negative range, so it cannot be mistaken for a result.
        status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
      } else {
        ReadSome(50);
      }
    }
    // Once the child is reaped or time has run out, reads every remaining byte without waiting, so
    // output() is complete for the checks that follow.
    while (ReadSome(0)) {
    }
    return status_;
  }

  // True when the terminal is back in the mode it had before oxt started
  // and its descriptor blocks again.
  bool Restored() const {
    // Compares the four flag words of the saved and current mode; control characters and speeds
    // are not compared.
    termios now{};
    ::tcgetattr(slave_, &now);
    // After fork, the parent's slave_ and oxt's standard streams share one open file description,
    // so an O_NONBLOCK set by oxt shows up here.
    const bool blocking = (::fcntl(slave_, F_GETFL) & O_NONBLOCK) == 0;
    return blocking && now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
           now.c_lflag == before_.c_lflag && now.c_cflag == before_.c_cflag;
  }

  static constexpr int kRunning = 1000;

 private:
  // False when nothing arrived within `timeout_ms`.
  bool ReadSome(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    // No data within the timeout, an error, or an event other than POLLIN, such as a hangup after
    // the child closed the slave, all count as nothing read.
    if (::poll(&p, 1, timeout_ms) <= 0 || (p.revents & POLLIN) == 0) return false;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int status_ = kRunning;
  termios before_{};
  std::string output_;
};

// A fresh emulator per test, seeded from kSeed; the helpers read back the frames it received over
// the terminal connection.
class TerminalE2E : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu_.ok()) << emu_.startup_output();
  }

  // The pod id plus the flags the emulator supplies for reaching it.
  std::vector<std::string> Args(const std::string& pod = kPod) const {
    std::vector<std::string> args{"open-terminal", "--pod_id", pod};
    for (const auto& f : emu_.Flags()) args.push_back(f);
    return args;
  }

  // The text frames the emulator received, in order.
  std::vector<std::string> Frames() const {
    // A non-200 answer records a non-fatal failure and yields no frames, which keeps the waiting
    // helpers polling until their deadline.
    const auto answer = emu_.Control("GET", "terminal/frames");
    std::vector<std::string> frames;
    if (answer.status != 200) {
      ADD_FAILURE() << "frames: " << answer.status << " " << answer.body;
      return frames;
    }
    // The body must hold a Frames array of strings; parse or at() throws on anything else.
    const auto body = nlohmann::json::parse(answer.body);
    for (const auto& f : body.at("Frames")) {
      frames.push_back(f.get<std::string>());
    }
    return frames;
  }

  // Waits until the emulator has received at least `n` frames.
  bool AwaitFrames(size_t n) const {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Re-fetches all frames every 20 ms until there are n, giving up after kPatience.
    while (Frames().size() < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // Waits until the emulator has received `frame`.
  bool AwaitFrame(const std::string& frame) const {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      // Exact string comparison, so a frame matches only with the same member order and no added
      // spaces.
      for (const auto& f : Frames()) {
        if (f == frame) return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // The bytes of every "stdin" frame, one entry per frame.
  std::vector<std::string> StdinChunks() const {
    std::vector<std::string> chunks;
    for (const auto& f : Frames()) {
      // Every frame, resize ones included, must be JSON with an operation member, since at()
      // throws otherwise.
      auto m = nlohmann::json::parse(f);
      if (m.at("operation") == "stdin") chunks.push_back(m.at("data").get<std::string>());
    }
    return chunks;
  }

  TempDir seed_dir_;
  TempDir home_;
  // Declared after seed_dir_, so the seed file is written before the emulator is constructed from
  // it.
  Emulator emu_{seed_dir_.Write("seed.json", kSeed)};
};

TEST_F(TerminalE2E, RelaysTypingAndWindowSizeUntilTheServiceCloses) {
  PtyOxt oxt(Args(), home_.path());
  ASSERT_TRUE(oxt.started());
  // The banner and first prompt show that the session is open before the window frame is checked.
  ASSERT_TRUE(oxt.ReadUntil("type exit to leave\r\n$ ")) << oxt.output();
  // The first frame announces the window, as compact JSON in member order.
  ASSERT_TRUE(AwaitFrames(1));
  const auto first = Frames();
  ASSERT_FALSE(first.empty());
  // 33 and 101 are the size PtyOxt opened the terminal with.
  EXPECT_EQ(first.front(), R"({"operation":"resize","data":"","rows":33,"cols":101})");

  oxt.Type("hello\r");
  EXPECT_TRUE(oxt.ReadUntil("hello\r\nhello\r\n$ ")) << oxt.output();

  // The test waits for the emulator to record the new size before asking the shell for it.
  oxt.Resize(40, 120);
  ASSERT_TRUE(AwaitFrame(R"({"operation":"resize","data":"","rows":40,"cols":120})"));
  oxt.Type("size\r");
  EXPECT_TRUE(oxt.ReadUntil("rows 40 cols 120\r\n")) << oxt.output();

  // Escape sequences reach the terminal unchanged; an operation the client
  // does not know is ignored; a binary frame is reported, not written.
  oxt.Type("color\r");
  EXPECT_TRUE(oxt.ReadUntil("\x1b[31mred\x1b[0m\r\n$ ")) << oxt.output();
  oxt.Type("heartbeat\r");
  EXPECT_TRUE(oxt.ReadUntil("heartbeat\r\n$ ")) << oxt.output();
  oxt.Type("binary\r");
  EXPECT_TRUE(oxt.ReadUntil("[OK] ignore binary message: \"\\x00\\x01oxt\\xff\"\n\n"))
      << oxt.output();

  oxt.Type("exit\r");
  EXPECT_EQ(oxt.Wait(), 0) << oxt.output();
  EXPECT_TRUE(oxt.Restored());
  EXPECT_EQ(oxt.output().find("FAILED"), std::string::npos) << oxt.output();

  std::string typed;
  // Typed bytes are compared as one string, because how they were split into stdin frames depends
  // on read timing.
  for (const auto& c : StdinChunks()) typed += c;
  EXPECT_EQ(typed, "hello\rsize\rcolor\rheartbeat\rbinary\rexit\r");

  // The opening request was signed (the emulator checked it) and says which
  // shell to start.
  const auto seen = nlohmann::json::parse(emu_.LastRequest("OpenTerminal"));
  EXPECT_EQ(seen.at("Path"), "/api/v1/jobs/oxjterm1/pods/oxjterm1-worker-0/terminal") << seen;
  EXPECT_EQ(seen.at("Query").at("Shell"), "/bin/bash") << seen;
  EXPECT_EQ(seen.at("Headers").at("x-qrv-signature-method"), "HMAC-SHA1") << seen;
}

TEST_F(TerminalE2E, FastTypingGoesOutInChunksOfAtMost128BytesWithWholeCharacters) {
  PtyOxt oxt(Args(), home_.path());
  ASSERT_TRUE(oxt.started());
  ASSERT_TRUE(oxt.ReadUntil("$ ")) << oxt.output();
  // 150 two-byte characters make 300 bytes, the a brings it to 301, and 100 three-byte ones to
  // 601; with the carriage return 602 bytes go out, so at least five stdin frames are needed.
  std::string text;
  for (int i = 0; i < 150; ++i) text += "\xc3\xa9";  // 300 bytes of two-byte characters
  text += "a";
  for (int i = 0; i < 100; ++i) text += "\xe6\x97\xa5";  // and three-byte ones
  oxt.Type(text + "\r");
  // On failure only the output length is shown, since the output itself is over 600 bytes.
  ASSERT_TRUE(oxt.ReadUntil(text + "\r\n$ ")) << oxt.output().size();
  oxt.Type("exit\r");
  EXPECT_EQ(oxt.Wait(), 0);

  std::string typed;
  for (const auto& c : StdinChunks()) {
    // Were the text cut at fixed 128-byte offsets, the cut at 384 would fall 83 bytes into the
    // three-byte run that starts at 301, and 83 is not a multiple of 3, so a character would be
    // split.
    EXPECT_LE(c.size(), 128u);
    // No character was cut into two replacement characters.
    EXPECT_EQ(c.find("\xef\xbf\xbd"), std::string::npos);
    typed += c;
  }
  EXPECT_EQ(typed, text + "\rexit\r");
}

TEST_F(TerminalE2E, AFrameThatIsNotAMessageFailsAndRestoresTheTerminal) {
  PtyOxt oxt(Args(), home_.path());
  ASSERT_TRUE(oxt.started());
  ASSERT_TRUE(oxt.ReadUntil("$ ")) << oxt.output();
  // badframe is answered with a frame oxt cannot decode as a message, so oxt must end with 255 and
  // the decode error instead of waiting.
  oxt.Type("badframe\r");
  EXPECT_EQ(oxt.Wait(), 255) << oxt.output();
  EXPECT_NE(oxt.output().find("[FAILED] failed to decode message: "), std::string::npos)
      << oxt.output();
  EXPECT_TRUE(oxt.Restored());
}

TEST_F(TerminalE2E, ATerminationSignalRestoresTheTerminal) {
  PtyOxt oxt(Args(), home_.path());
  ASSERT_TRUE(oxt.started());
  ASSERT_TRUE(oxt.ReadUntil("$ ")) << oxt.output();
  ::kill(oxt.pid(), SIGTERM);
  // oxt was sent SIGTERM above; Wait gives -SIGTERM only if oxt ends by that signal rather than
  // exiting with a code.
  EXPECT_EQ(oxt.Wait(), -SIGTERM);
  EXPECT_TRUE(oxt.Restored());
}

TEST_F(TerminalE2E, StandardInputThatIsNotATerminalFails) {
  // Runs without a pseudo-terminal, so standard input is not a terminal; setting raw mode fails
  // with ENOTTY, whose standard text ends the message.
  const Outcome o = emu_.Oxt({"open-terminal", "--pod_id", kPod}, home_.path());
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.out,
            "[FAILED] cannot put the terminal into raw mode: Inappropriate ioctl for device\n");
}

// A loopback port that nothing listens on.
int ClosedPort() {
  // Binding port 0 lets the kernel choose a free loopback port; closing the socket without
  // listening leaves that port unused, so a connect to it is refused.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  return ntohs(addr.sin_port);
}

TEST_F(TerminalE2E, FailuresBeforeTheSessionEndWith255) {
  const std::string port = std::to_string(emu_.port());
  const std::string closed = std::to_string(ClosedPort());
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string out;
  };
  // The expected outputs include the dial URL: the default shell is sent percent-encoded as
  // %2Fbin%2Fbash, while --shell sh goes as Shell=sh. A wrong key secret gets 403 from the
  // signature check and an unknown pod gets 404.
  const Case cases[] = {
      {{"open-terminal", "--pod_id", kPod, "-e", "127.0.0.1:" + closed, "--protocol", "http"},
       {},
       "[FAILED] Failed to dial websocket [ws://127.0.0.1:" + closed +
           "/api/v1/jobs/oxjterm1/pods/oxjterm1-worker-0/terminal?Shell=%2Fbin%2Fbash]: "
           "Connection refused\n"},
      {{"open-terminal", "--pod_id", "oxjterm1-worker-9", "-e", "127.0.0.1:" + port,
        "--protocol", "http"},
       {},
       "[FAILED] Failed to dial websocket [ws://127.0.0.1:" + port +
           "/api/v1/jobs/oxjterm1/pods/oxjterm1-worker-9/terminal?Shell=%2Fbin%2Fbash]: "
           "the service declined the connection: 404 Not Found: pod oxjterm1-worker-9 not "
           "found\n"},
      {{"open-terminal", "--pod_id", kPod, "--shell", "sh", "-e", "127.0.0.1:" + port,
        "--protocol", "http"},
       {{"RYL_ACCESS_KEY_SECRET", "wrong"}},
       "[FAILED] Failed to dial websocket [ws://127.0.0.1:" + port +
           "/api/v1/jobs/oxjterm1/pods/oxjterm1-worker-0/terminal?Shell=sh]: the service "
           "declined the connection: 403 Forbidden: The request signature does not match "
           "the emulator's calculation.\n"},
      {{"open-terminal", "-e", "127.0.0.1:" + port, "--protocol", "http"},
       {},
       "[FAILED] the pod id is empty\n"},
      {{"open-terminal", "--pod_id", kPod, "-e", "127.0.0.1:" + port, "--protocol", "ftp"},
       {},
       "[FAILED] protocol[ftp] is not supported, it should be http or https\n"},
  };
  for (const Case& c : cases) {
    // Starts from the emulator's key variables and lets a case override one, as the 403 case does
    // with the secret.
    auto env = Emulator::KeyEnv();
    for (const auto& [k, v] : c.env) env[k] = v;
    const Outcome o = RunOxt(c.args, home_.path(), env);
    EXPECT_EQ(o.status, 255) << c.out;
    EXPECT_EQ(o.out, c.out);
  }
}

// A TLS front for the emulator: serves one connection at a time on a
// loopback port, with a certificate for 127.0.0.1 from a throw-away
// authority, and relays the decrypted bytes to the emulator's plain port.
class TlsFront {
 public:
  // Loads the generated server certificate and key from memory. The context keeps its own
  // references to both, so the local copies and the BIOs are freed right away.
  explicit TlsFront(int backend_port) : backend_port_(backend_port) {
    material_ = apicore::testing::MakeTlsMaterial();
    ctx_ = SSL_CTX_new(TLS_server_method());
    BIO* cert = BIO_new_mem_buf(material_.server_cert.data(),
                                static_cast<int>(material_.server_cert.size()));
    BIO* key = BIO_new_mem_buf(material_.server_key.data(),
                               static_cast<int>(material_.server_key.size()));
    X509* x509 = PEM_read_bio_X509(cert, nullptr, nullptr, nullptr);
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
    SSL_CTX_use_certificate(ctx_, x509);
    SSL_CTX_use_PrivateKey(ctx_, pkey);
    X509_free(x509);
    EVP_PKEY_free(pkey);
    BIO_free(cert);
    BIO_free(key);
    // Port 0 on loopback lets the kernel pick the port, which getsockname reads back; the serving
    // thread starts only after every member it uses is set.
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 4);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  // Serve and Relay check stop_ at least every 50 ms, so join returns soon; the listener and
  // context are freed only after the thread has ended.
  ~TlsFront() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(ctx_);
  }

  int port() const { return port_; }
  const std::string& ca_pem() const { return material_.ca_cert; }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
  }

  void Serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The 50 ms poll keeps stop_ checked while no client connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, client);
      // Connections are handled one after another, because Relay returns before the next accept. A
      // failed handshake, as when the client rejects the certificate, just drops that connection.
      if (SSL_accept(ssl) == 1) Relay(ssl, client);
      SSL_free(ssl);
      ::close(client);
    }
  }

  // Pumps bytes both ways until either side closes.
  void Relay(SSL* ssl, int client) {
    const int backend = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(backend_port_);
    // If the emulator's port cannot be reached, the client connection is closed without relaying.
    if (::connect(backend, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(backend);
      return;
    }
    char buf[16384];
    while (!stop_) {
      pollfd p[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
      // Bytes OpenSSL has already decrypted sit in its buffer, not on the socket, so poll would
      // not report them; poll is skipped while SSL_pending is non-zero.
      if (SSL_pending(ssl) == 0 && ::poll(p, 2, 50) <= 0) continue;
      // POLLHUP is included so that a closed side leads to a read of 0 or less, which ends the
      // relay.
      if (SSL_pending(ssl) > 0 || (p[0].revents & (POLLIN | POLLHUP)) != 0) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        // A failed or partial write to the emulator also ends the relay.
        if (n <= 0 || ::write(backend, buf, static_cast<size_t>(n)) != n) break;
      }
      if ((p[1].revents & (POLLIN | POLLHUP)) != 0) {
        const ssize_t n = ::read(backend, buf, sizeof buf);
        if (n <= 0 || SSL_write(ssl, buf, static_cast<int>(n)) != n) break;
      }
    }
    // Sends the TLS close notification before the emulator connection closes; Serve then closes
    // the client socket.
    SSL_shutdown(ssl);
    ::close(backend);
  }

  apicore::testing::TlsMaterial material_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  int backend_port_;
  // Written by the destructor and read by the serving thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A session over TLS, trusting the front's authority through the standard
// SSL_CERT_FILE variable; without it the certificate is refused.
TEST_F(TerminalE2E, OpensASessionOverTlsAndRefusesAnUntrustedCertificate) {
  // The front relays to the emulator's plain port; ca.pem holds the throw-away authority's
  // certificate.
  TlsFront front(emu_.port());
  const std::string ca = seed_dir_.Write("ca.pem", front.ca_pem());
  const std::string endpoint = "127.0.0.1:" + std::to_string(front.port());
  const std::vector<std::string> args{"open-terminal", "--pod_id", kPod, "-e", endpoint,
                                      "--protocol", "https"};
  {
    // The session runs in its own scope, so PtyOxt is destroyed, killing oxt if it is still
    // running, before the second run.
    PtyOxt oxt(args, home_.path(), {{"SSL_CERT_FILE", ca}});
    ASSERT_TRUE(oxt.started());
    ASSERT_TRUE(oxt.ReadUntil("type exit to leave\r\n$ ")) << oxt.output();
    oxt.Type("hello\r");
    EXPECT_TRUE(oxt.ReadUntil("hello\r\nhello\r\n$ ")) << oxt.output();
    oxt.Type("exit\r");
    EXPECT_EQ(oxt.Wait(), 0) << oxt.output();
    EXPECT_TRUE(oxt.Restored());
  }
  // Same arguments without SSL_CERT_FILE: the handshake fails verification, and oxt exits 255 with
  // the TLS error.
  const Outcome o = RunOxt(args, home_.path(), Emulator::KeyEnv());
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.out, "[FAILED] Failed to dial websocket [wss://" + endpoint +
                       "/api/v1/jobs/oxjterm1/pods/oxjterm1-worker-0/terminal"
                       "?Shell=%2Fbin%2Fbash]: TLS handshake failed: certificate verify "
                       "failed: unable to get local issuer certificate\n");
}

}  // namespace
}  // namespace oxt::e2e
