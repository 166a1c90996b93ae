// The only file of the client that sees Boost.Beast and Asio.

#include "oxt_cli/terminal/web_socket_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cerrno>
#include <concepts>
#include <cstring>
#include <deque>
#include <optional>

#include "apicore/json/value.h"
#include "apicore/runtime/transport.h"
#include "base/openssl/openssl_library.h"
#include "oxt_cli/terminal/input_chunker.h"
#include "oxt_cli/terminal/message.h"
#include "oxt_cli/terminal/terminal_mode.h"
#include "util/console/console.h"

namespace oxt::terminal {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using error_code = beast::error_code;

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Window-size changes: the handler leaves at most one notice in the pipe.
int g_winch_pipe[2] = {-1, -1};
std::atomic<bool> g_winch_pending{false};

void OnWindowChange(int) {
  if (!g_winch_pending.exchange(true)) {
    const int saved_errno = errno;
    const char byte = 'w';
    [[maybe_unused]] const ssize_t n = ::write(g_winch_pipe[1], &byte, 1);
    errno = saved_errno;
  }
}

// Subscription to window-size changes for the length of a session.
class WindowChanges {
 public:
  static Result<std::unique_ptr<WindowChanges>> Subscribe() {
    if (g_winch_pipe[0] < 0 && ::pipe2(g_winch_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      return Fail(std::string("cannot watch the window size: ") + std::strerror(errno),
                  ErrorKind::kIo);
    }
    auto w = std::unique_ptr<WindowChanges>(new WindowChanges());
    struct sigaction action {};
    action.sa_handler = OnWindowChange;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGWINCH, &action, &w->old_);
    return w;
  }
  ~WindowChanges() { ::sigaction(SIGWINCH, &old_, nullptr); }
  int fd() const { return g_winch_pipe[0]; }

 private:
  WindowChanges() = default;
  struct sigaction old_ {};
};

// Writes all bytes, waiting while a non-blocking descriptor is full.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// Why the service declined the upgrade: its status and, when the body is a
// service error, its message.
std::string DeclinedText(const websocket::response_type& res) {
  std::string text = "the service declined the connection: " +
                     std::to_string(res.result_int()) + " " +
                     std::string(res.reason());
  auto body = apicore::json::Parse(res.body());
  if (body) {
    if (const auto* m = body->Find("Message"); m && m->IsString()) {
      text += ": " + m->AsString();
    }
  }
  return text;
}

template <class Stream>
class Session final : public WebSocketTerminal {
 public:
  explicit Session(std::unique_ptr<net::io_context> ioc)
    requires std::same_as<Stream, PlainStream>
      : ioc_(std::move(ioc)), ws_(*ioc_) {}
  Session(std::unique_ptr<net::io_context> ioc, std::unique_ptr<ssl::context> tls)
    requires std::same_as<Stream, TlsStream>
      : ioc_(std::move(ioc)), tls_(std::move(tls)), ws_(*ioc_, *tls_) {}

  Stream& ws() { return ws_; }

  Result<void> Run(const LocalTerminal& terminal) override {
    auto raw = RawMode::Enter(terminal.in);
    if (!raw) return Fail(std::move(raw.error()));
    auto changes = WindowChanges::Subscribe();
    if (!changes) return Fail(std::move(changes.error()));
    const int input_fd = ::dup(terminal.in);
    const int winch_fd = ::dup((*changes)->fd());
    if (input_fd < 0 || winch_fd < 0) {
      if (input_fd >= 0) ::close(input_fd);
      if (winch_fd >= 0) ::close(winch_fd);
      return Fail(std::string("cannot watch standard input: ") + std::strerror(errno),
                  ErrorKind::kIo);
    }
    terminal_ = terminal;
    input_.emplace(*ioc_, input_fd);
    winch_.emplace(*ioc_, winch_fd);
    ioc_->restart();

    g_winch_pending.store(true);  // the initial size, sent at once
    SendWindowSize();
    WaitWindowChange();
    Write();
    Read();
    ioc_->run();

    input_.reset();
    winch_.reset();
    changes->reset();
    raw->reset();  // the terminal is back in its previous mode
    if (failure_) return Fail(std::move(*failure_));
    return {};
  }

  void Stop() override {
    error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

 private:
  // Ends the session; the first failure is the one reported.
  void Finish(std::optional<Error> failure = std::nullopt) {
    if (done_) return;
    done_ = true;
    failure_ = std::move(failure);
    ioc_->stop();
  }
  void FailWith(std::string text) { Finish(Error(std::move(text), ErrorKind::kTransport)); }

  void Send(const Message& message) {
    outbox_.push_back(EncodeMessage(message));
    if (!writing_) WriteNext();
  }

  void WriteNext() {
    if (done_ || outbox_.empty()) {
      writing_ = false;
      return;
    }
    writing_ = true;
    ws_.text(true);
    ws_.async_write(net::buffer(outbox_.front()), [this](error_code ec, std::size_t) {
      if (ec) return FailWith("failed to send message: " + ec.message());
      outbox_.pop_front();
      WriteNext();
    });
  }

  void SendWindowSize() {
    g_winch_pending.store(false);  // a change from now on leaves a new notice
    auto size = GetWindowSize(terminal_.in);
    if (!size) return FailWith("failed to get the terminal size: " + size.error().text);
    Send(ResizeMessage(size->rows, size->cols));
  }

  void WaitWindowChange() {
    winch_->async_read_some(net::buffer(winch_buf_), [this](error_code ec, std::size_t) {
      if (done_) return;
      if (ec) return FailWith("failed to watch the terminal size: " + ec.message());
      SendWindowSize();
      WaitWindowChange();
    });
  }

  // The send loop: keystrokes read from the terminal go out as "stdin"
  // messages, at most 128 bytes each.
  void Write() {
    input_->async_read_some(
        net::buffer(input_buf_, chunker_.NextReadSize()), [this](error_code ec, std::size_t n) {
          if (done_) return;
          if (ec == net::error::eof) return FailWith("failed to read from standard input: EOF");
          if (ec) return FailWith("failed to read from standard input: " + ec.message());
          std::string chunk = chunker_.Take(std::string_view(input_buf_, n));
          if (!chunk.empty()) Send(StdinMessage(std::move(chunk)));
          Write();
        });
  }

  // The receive loop: "stdout" data is written to the terminal at once.
  void Read() {
    ws_.async_read(frame_, [this](error_code ec, std::size_t) {
      if (done_) return;
      if (ec == websocket::error::closed || ec == net::error::eof ||
          ec == beast::http::error::end_of_stream || ec == net::ssl::error::stream_truncated) {
        return Finish();  // the service ended the session
      }
      if (ec) return FailWith("the terminal connection broke: " + ec.message());
      std::string payload = beast::buffers_to_string(frame_.data());
      frame_.consume(frame_.size());
      if (!payload.empty() && !HandleFrame(payload, ws_.got_text())) return;
      Read();
    });
  }

  // False when the session ended on this frame.
  bool HandleFrame(const std::string& payload, bool text) {
    if (!text) {
      util::Info("ignore binary message: " + QuoteBytes(payload) + "\n");
      util::Out().flush();
      return true;
    }
    auto message = DecodeMessage(payload);
    if (!message) {
      FailWith("failed to decode message: " + message.error().text);
      return false;
    }
    if (!IsStdout(*message)) return true;  // other operations are not for us
    if (!WriteAll(terminal_.out, message->Data)) {
      Finish();  // nowhere to show the output: the session is over
      return false;
    }
    return true;
  }

  std::unique_ptr<net::io_context> ioc_;
  std::unique_ptr<ssl::context> tls_;
  Stream ws_;
  LocalTerminal terminal_;
  std::optional<net::posix::stream_descriptor> input_;
  std::optional<net::posix::stream_descriptor> winch_;
  char input_buf_[kMaxChunkBytes];
  char winch_buf_[16];
  InputChunker chunker_;
  beast::flat_buffer frame_;
  std::deque<std::string> outbox_;
  bool writing_ = false;
  bool done_ = false;
  std::optional<Error> failure_;
};

// Sets the request's headers on the upgrade request.
template <class Stream>
void AddHeaders(Stream& ws, const OpeningRequest& request) {
  ws.set_option(websocket::stream_base::decorator([&request](websocket::request_type& req) {
    req.set(beast::http::field::user_agent, "oxt");
    for (const auto& [name, value] : request.headers) req.set(name, value);
  }));
}

// The dial's limits are those of every service call: opening the
// connection may take the connect limit, the TLS handshake and the upgrade
// each the limit on a stalled answer. The open session has none.
constexpr std::chrono::milliseconds kConnectLimit{apicore::kDefaultConnectTimeoutMs};
constexpr std::chrono::milliseconds kAnswerLimit{apicore::kDefaultStallLimitMs};

// Runs one step of the dial on the loop until it completes or its time
// (`limit`) is up; the step's timer is stopped with it, so the loop does not
// wait for it.
template <class Stream, class Start>
error_code RunStep(net::io_context& ioc, Stream& ws, std::chrono::milliseconds limit,
                   Start&& start) {
  auto& tcp_stream = beast::get_lowest_layer(ws);
  tcp_stream.expires_after(limit);
  error_code ec;
  start([&ec, &tcp_stream](error_code result, auto&&...) {
    ec = result;
    tcp_stream.expires_never();
  });
  ioc.run();
  ioc.restart();
  return ec;
}

// The upgrade runs on the session's loop: unlike the blocking form, the
// asynchronous one keeps the answer of a declined upgrade.
template <class Stream>
Result<void> Upgrade(net::io_context& ioc, Stream& ws, const OpeningRequest& request) {
  AddHeaders(ws, request);
  websocket::response_type res;
  const error_code ec = RunStep(ioc, ws, kAnswerLimit, [&](auto handler) {
    ws.async_handshake(res, request.host_header, request.Target(), handler);
  });
  if (ec == websocket::error::upgrade_declined) {
    return Fail(DeclinedText(res), ErrorKind::kTransport);
  }
  if (ec) return Fail(ec.message(), ErrorKind::kTransport);
  // Keystrokes are small; never wait to fill a frame.
  error_code ignored;
  beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ignored);
  return {};
}

template <class Stream>
Result<void> Connect(net::io_context& ioc, Stream& ws,
                     const tcp::resolver::results_type& endpoints) {
  auto& tcp_stream = beast::get_lowest_layer(ws);
  const error_code ec =
      RunStep(ioc, ws, kConnectLimit,
              [&](auto handler) { tcp_stream.async_connect(endpoints, handler); });
  if (ec) return Fail(ec.message(), ErrorKind::kTransport);
  return {};
}

Result<tcp::resolver::results_type> Resolve(net::io_context& ioc,
                                            const OpeningRequest& request) {
  tcp::resolver resolver(ioc);
  error_code ec;
  auto results = resolver.resolve(request.host, request.port, ec);
  if (ec) return Fail(ec.message(), ErrorKind::kTransport);
  return results;
}

// Why the TLS handshake failed; for a certificate that did not pass, the
// reason of the check rather than the library's generic text.
std::string TlsErrorText(SSL* handle, const error_code& ec) {
  const long verify = SSL_get_verify_result(handle);
  if (verify != X509_V_OK) {
    return std::string("TLS handshake failed: certificate verify failed: ") +
           X509_verify_cert_error_string(verify);
  }
  return "TLS handshake failed: " + ec.message();
}

}  // namespace

Result<std::unique_ptr<WebSocketTerminal>> NewWebSocketTerminal(
    const OpeningRequest& request, const std::string& pod_id) {
  auto ioc = std::make_unique<net::io_context>(1);
  net::io_context& loop = *ioc;
  auto endpoints = Resolve(*ioc, request);
  if (!endpoints) return Fail(std::move(endpoints.error()));
  error_code ec;
  std::unique_ptr<WebSocketTerminal> result;
  if (!request.tls) {
    auto s = std::make_unique<Session<PlainStream>>(std::move(ioc));
    if (auto c = Connect(loop, s->ws(), *endpoints); !c) return Fail(std::move(c.error()));
    if (auto up = Upgrade(loop, s->ws(), request); !up) return Fail(std::move(up.error()));
    result = std::move(s);
  } else {
    if (auto loaded = base::LoadLibSsl(); !loaded) return Fail(std::move(loaded.error()));
    auto tls = std::make_unique<ssl::context>(ssl::context::tls_client);
    tls->set_default_verify_paths(ec);
    tls->set_verify_mode(ssl::verify_peer);
    auto s = std::make_unique<Session<TlsStream>>(std::move(ioc), std::move(tls));
    auto& tls_stream = s->ws().next_layer();
    SSL* handle = tls_stream.native_handle();
    error_code addr_ec;
    net::ip::make_address(request.host, addr_ec);
    if (addr_ec) {
      // A host name: sent for virtual hosting and checked against the
      // certificate's names.
      SSL_set_tlsext_host_name(handle, request.host.c_str());
      SSL_set1_host(handle, request.host.c_str());
    } else {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), request.host.c_str());
    }
    if (auto c = Connect(loop, s->ws(), *endpoints); !c) return Fail(std::move(c.error()));
    // Errors left in this thread's queue by earlier crypto calls would be
    // taken for the handshake's own.
    ERR_clear_error();
    ec = RunStep(loop, s->ws(), kAnswerLimit, [&](auto handler) {
      tls_stream.async_handshake(ssl::stream_base::client, handler);
    });
    if (ec) return Fail(TlsErrorText(handle, ec), ErrorKind::kTransport);
    if (auto up = Upgrade(loop, s->ws(), request); !up) return Fail(std::move(up.error()));
    result = std::move(s);
  }
  result->PodId = pod_id;
  result->ShellType = request.shell;
  return result;
}

}  // namespace oxt::terminal
