// The only file of the emulator that sees Boost.Beast and Asio.

#include "terminal_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>

#include "apicore/json/value.h"
#include "echo_shell.h"

namespace oxt::emulator {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = beast::error_code;
namespace json = apicore::json;

// One decoded client message. Fields that are absent or of the wrong type keep their empty or zero
// defaults.
struct Incoming {
  std::string operation;
  std::string data;
  unsigned rows = 0;
  unsigned cols = 0;
};

// Returns nullopt only when the text is not a JSON object. Rows and cols that are not unsigned
// integers become 0, and others are read as 64-bit and narrowed to unsigned.
std::optional<Incoming> ParseMessage(std::string_view text) {
  auto value = json::Parse(text);
  if (!value || !value->IsObject()) return std::nullopt;
  Incoming m;
  if (const auto* v = value->Find("operation"); v && v->IsString()) m.operation = v->AsString();
  if (const auto* v = value->Find("data"); v && v->IsString()) m.data = v->AsString();
  if (const auto* v = value->Find("rows")) m.rows = static_cast<unsigned>(v->AsUint64().value_or(0));
  if (const auto* v = value->Find("cols")) m.cols = static_cast<unsigned>(v->AsUint64().value_or(0));
  return m;
}

// Wraps shell output in the same message shape the client sends, with rows and cols fixed at 0.
std::string StdoutFrame(std::string_view data) {
  json::Object o;
  o.Set("operation", "stdout");
  o.Set("data", data);
  o.Set("rows", 0);
  o.Set("cols", 0);
  return json::Write(json::Value(std::move(o)));
}

// A real shell in a pseudo-terminal.
struct PtyShell {
  pid_t pid = -1;
  int master = -1;

  // Hangs up the shell and waits for it so no zombie stays. A PtyShell whose fork failed keeps pid
  // -1 and skips this.
  ~PtyShell() {
    if (pid > 0) {
      ::kill(pid, SIGHUP);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// forkpty gives the child a new terminal of 24 rows by 80 columns and the parent the master end.
// It returns nullptr when the fork fails. A child whose exec fails exits with 127 instead of
// returning into the emulator's code.
std::unique_ptr<PtyShell> StartShell(const std::string& shell) {
  auto p = std::make_unique<PtyShell>();
  winsize size{24, 80, 0, 0};
  p->pid = ::forkpty(&p->master, nullptr, nullptr, &size);
  if (p->pid < 0) return nullptr;
  if (p->pid == 0) {
    ::closefrom(3);  // the emulator's sockets are not the shell's
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return p;
}

// The shells a real session may run: absolute paths listed in /etc/shells.
bool AllowedShell(const std::string& shell) {
  // Only an exact whole-line match counts. An unreadable /etc/shells reads as empty, so every
  // shell is then refused.
  if (shell.empty() || shell.front() != '/') return false;
  std::ifstream in("/etc/shells");
  for (std::string line; std::getline(in, line);) {
    if (line == shell) return true;
  }
  return false;
}

// Drives one upgraded connection on a single io_context. Client reads, pty reads and writes are
// chained async handlers, and run returns once a handler stops the context. It holds only
// references and raw pointers, so the stream, the shell and the record callback must outlive it.
class Session {
 public:
  Session(net::io_context& ioc, websocket::stream<tcp::socket>& ws,
          const std::function<void(const std::string&)>& record)
      : ioc_(ioc), ws_(ws), record_(record) {}

  void RunEcho(EchoShell& shell) {
    echo_ = &shell;
    // The echo shell's opening actions are queued before the first read, so its greeting goes out
    // first.
    Apply(shell.Start());
    ReadFrame();
    ioc_.run();
  }

  void RunPty(PtyShell& shell) {
    pty_ = &shell;
    // Asio gets a duplicate of the master descriptor. Its stream_descriptor closes that copy,
    // while PtyShell's master stays open for the resize ioctl.
    master_.emplace(ioc_, ::dup(shell.master));
    ReadPty();
    ReadFrame();
    ioc_.run();
  }

 private:
  // Queues the actions in order. A close action ends the loop, so later actions are dropped, while
  // the frames queued before it still go out.
  void Apply(const std::vector<ShellAction>& actions) {
    for (const ShellAction& a : actions) {
      switch (a.kind) {
        case ShellAction::kOutput: Send(StdoutFrame(a.data), true); break;
        case ShellAction::kTextFrame: Send(a.data, true); break;
        case ShellAction::kBinaryFrame: Send(a.data, false); break;
        case ShellAction::kClose: Close(); return;
      }
    }
  }

  // Frames go out one at a time because a Beast stream allows only one outstanding async_write.
  // Once closing has begun, new frames are dropped.
  void Send(std::string frame, bool text) {
    if (closing_) return;
    outbox_.push_back({std::move(frame), text});
    if (!writing_) WriteNext();
  }

  // Each completed write pops its frame and starts the next, and a drained queue carries out a
  // pending close request. Any write error stops the whole session.
  void WriteNext() {
    if (outbox_.empty()) {
      writing_ = false;
      if (close_wanted_) Close();
      return;
    }
    writing_ = true;
    ws_.text(outbox_.front().second);
    ws_.async_write(net::buffer(outbox_.front().first), [this](error_code ec, std::size_t) {
      if (ec) return ioc_.stop();
      outbox_.pop_front();
      WriteNext();
    });
  }

  // Ends the session with a close frame once queued frames are out.
  void Close() {
    // While a write is in flight only the request is recorded, and WriteNext calls Close again
    // once the queue is empty. closing_ makes any later call do nothing.
    close_wanted_ = true;
    if (writing_ || closing_) return;
    closing_ = true;
    ws_.async_close(websocket::close_code::normal, [this](error_code) { ioc_.stop(); });
  }

  void ReadFrame() {
    // Only text frames reach record_ and Handle, so binary frames are read and dropped. Text that
    // is not a JSON object is recorded but otherwise ignored, and the buffer is emptied so each
    // read starts fresh.
    ws_.async_read(frame_, [this](error_code ec, std::size_t) {
      if (ec) return ioc_.stop();  // the client left
      std::string payload = beast::buffers_to_string(frame_.data());
      frame_.consume(frame_.size());
      if (ws_.got_text()) {
        record_(payload);
        if (auto m = ParseMessage(payload)) Handle(*m);
      }
      ReadFrame();
    });
  }

  // A session has either echo_ or pty_ and master_ set, so each operation reaches one shell.
  // Operations other than resize and stdin are ignored.
  void Handle(const Incoming& m) {
    if (m.operation == "resize") {
      if (echo_ != nullptr) echo_->Resize(m.rows, m.cols);
      if (pty_ != nullptr) {
        winsize size{static_cast<unsigned short>(m.rows), static_cast<unsigned short>(m.cols), 0, 0};
        ::ioctl(pty_->master, TIOCSWINSZ, &size);
      }
    } else if (m.operation == "stdin") {
      if (echo_ != nullptr) Apply(echo_->Input(m.data));
      if (master_) {
        error_code ec;
        // Input goes to the pty with a blocking write whose error is not acted on. A shell that
        // has ended is noticed by ReadPty instead.
        net::write(*master_, net::buffer(m.data), ec);
      }
    }
  }

  void ReadPty() {
    // Each read of up to 4096 bytes becomes one stdout frame. End of file or an error, as when the
    // shell exits, closes the session.
    master_->async_read_some(net::buffer(pty_buf_), [this](error_code ec, std::size_t n) {
      if (ec) return Close();  // the shell ended
      Send(StdoutFrame(std::string_view(pty_buf_, n)), true);
      ReadPty();
    });
  }

  net::io_context& ioc_;
  websocket::stream<tcp::socket>& ws_;
  const std::function<void(const std::string&)>& record_;
  EchoShell* echo_ = nullptr;
  PtyShell* pty_ = nullptr;
  std::optional<net::posix::stream_descriptor> master_;
  char pty_buf_[4096];
  beast::flat_buffer frame_;
  // Pending frames with their text flag. The front frame stays queued until its write completes,
  // which keeps the written buffer alive.
  std::deque<std::pair<std::string, bool>> outbox_;
  bool writing_ = false;
  bool close_wanted_ = false;
  bool closing_ = false;
};

// Path segment `index` of the raw path, percent-decoded.
std::string Segment(const std::string& raw_path, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    start = raw_path.find('/', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  return PercentDecode(raw_path.substr(start, raw_path.find('/', start) - start), false);
}

// Sends a plain HTTP/1.1 error with a JSON body before any upgrade, always with code
// InvalidParameter and Connection: close. A failed write is ignored because the caller returns
// right after.
void Refuse(tcp::socket& socket, http::status status, const std::string& message) {
  json::Object body;
  body.Set("Code", "InvalidParameter");
  body.Set("Message", message);
  http::response<http::string_body> res{status, 11};
  res.set(http::field::content_type, "application/json;charset=utf-8");
  res.set(http::field::connection, "close");
  res.body() = json::Write(json::Value(std::move(body)));
  res.prepare_payload();
  error_code ec;
  http::write(socket, res, ec);
}

}  // namespace

void ServeTerminal(const IncomingRequest& request, int fd, const TerminalOptions& options,
                   const std::function<void(const std::string&)>& record) {
  // A peer that leaves while we write must not end the emulator.
  static const bool ignore_sigpipe = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignore_sigpipe;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  // getsockname learns the address family that socket.assign needs. The socket then owns a
  // duplicate, so closing it leaves fd to the caller.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
  const int own = ::dup(fd);
  if (own < 0) return;
  net::io_context ioc(1);
  tcp::socket socket(ioc);
  error_code ec;
  socket.assign(addr.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), own, ec);
  if (ec) {
    ::close(own);
    return;
  }

  // The request was already read elsewhere, so it is rebuilt as a Beast request for the upgrade
  // check and the accept.
  http::request<http::string_body> req;
  req.method_string(request.method);
  req.target(request.target);
  req.version(11);
  for (const auto& [name, value] : request.headers) req.set(name, value);
  if (!websocket::is_upgrade(req)) {
    Refuse(socket, http::status::upgrade_required, "The terminal needs a WebSocket upgrade.");
    return;
  }
  const ParsedTarget target = ParseTarget(request.target);
  // The pod id is path segment 6 of the raw path.
  const std::string pod_id = Segment(target.raw_path, 6);
  const auto shell_it = target.query.find("Shell");
  const std::string shell = shell_it == target.query.end() ? "" : shell_it->second;
  std::unique_ptr<PtyShell> pty;
  // The shell is checked and started before the upgrade, so a refusal can still go out as an HTTP
  // answer.
  if (options.real_shell) {
    if (!AllowedShell(shell)) {
      Refuse(socket, http::status::bad_request,
             "The shell \"" + shell + "\" is not an absolute path listed in /etc/shells.");
      return;
    }
    pty = StartShell(shell);
    if (!pty) {
      Refuse(socket, http::status::internal_server_error, "The shell could not be started.");
      return;
    }
  }

  websocket::stream<tcp::socket> ws(std::move(socket));
  ws.accept(req, ec);
  if (ec) return;
  Session session(ioc, ws, record);
  if (pty) {
    session.RunPty(*pty);
  } else {
    // Without real_shell, the requested Shell, even an empty one, is only passed on to the echo
    // shell.
    EchoShell echo(pod_id, shell);
    session.RunEcho(echo);
  }
}

// Scans descriptors from 3 up to the open-file soft limit, capped at 65536, and returns the first
// whose own and peer ports and peer address match. Descriptors that are not connected sockets fail
// getsockname or getpeername and are skipped. The peer address is compared in inet_ntop's text
// form, so an IPv4 peer on an IPv6 socket must be given in its ::ffff: form.
int FindConnectedSocket(const std::string& remote_addr, int remote_port, int local_port) {
  rlimit limit{};
  const int max_fd = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                         ? static_cast<int>(limit.rlim_cur)
                         : 65536;
  for (int fd = 3; fd < max_fd; ++fd) {
    sockaddr_storage own{}, peer{};
    socklen_t own_len = sizeof own, peer_len = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_len) != 0) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) continue;
    char text[INET6_ADDRSTRLEN] = {};
    int own_port = -1, peer_port = -1;
    if (peer.ss_family == AF_INET) {
      const auto* p = reinterpret_cast<const sockaddr_in*>(&peer);
      ::inet_ntop(AF_INET, &p->sin_addr, text, sizeof text);
      peer_port = ntohs(p->sin_port);
      own_port = ntohs(reinterpret_cast<const sockaddr_in*>(&own)->sin_port);
    } else if (peer.ss_family == AF_INET6) {
      const auto* p = reinterpret_cast<const sockaddr_in6*>(&peer);
      ::inet_ntop(AF_INET6, &p->sin6_addr, text, sizeof text);
      peer_port = ntohs(p->sin6_port);
      own_port = ntohs(reinterpret_cast<const sockaddr_in6*>(&own)->sin6_port);
    } else {
      continue;
    }
    if (peer_port == remote_port && own_port == local_port && remote_addr == text) return fd;
  }
  return -1;
}

}  // namespace oxt::emulator
