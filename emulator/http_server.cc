/*
 * Serves the emulator's HTTP API with the httplib library: every method and path goes to one
 * handler, which turns the library's request into an IncomingRequest, asks the Service for a Reply
 * and writes it back. Fields of the Reply choose the way it is written: a delay first, a reset or
 * dropped connection, a body cut short, a generated padding body, or a plain body. A 101 answer
 * passes the raw socket to the handler set by SetUpgradeHandler. Bind comes before Serve, which
 * blocks; WaitUntilServing lets another thread wait for it, and Stop, also run by the destructor,
 * ends it.
 */
#include "http_server.h"

#include <httplib.h>

#include "terminal_session.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace oxt::emulator {
namespace {

// Largest request body accepted.
constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;

IncomingRequest FromHttplib(const httplib::Request& req) {
  IncomingRequest in;
  in.method = req.method;
  in.target = req.target;
  for (const auto& [name, value] : req.headers) {
    // The server library files the connection's addresses among the headers.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    in.headers.emplace(name, value);
  }
  in.body = req.body;
  in.remote_addr = req.remote_addr;
  return in;
}

}  // namespace

struct HttpServer::Impl {
  Service& service;
  base::Clock* clock;
  httplib::Server server;
  std::function<void(const std::string&, const std::string&, int)> logger;
  std::function<void(const IncomingRequest&, int)> upgrade;

  void Answer(const httplib::Request& req, httplib::Response& res) {
    IncomingRequest in = FromHttplib(req);
    Reply reply = service.Handle(in);
    if (reply.status == 101) {
      // The server library cannot hand a connection over; find its socket.
      const int local_port = std::atoi(req.get_header_value("LOCAL_PORT").c_str());
      // The socket is found from the client's address and port and the local port; if none is
      // found or no handler is set, no upgrade happens.
      const int fd = FindConnectedSocket(req.remote_addr, req.remote_port, local_port);
      if (fd >= 0 && upgrade) {
        upgrade(in, fd);
        ::shutdown(fd, SHUT_RDWR);  // nothing more travels on it
      }
      // The log records 101 whatever happened; the 500 with Connection: close is what the library
      // writes if the socket is still open, for example when it was not found.
      res.status = 500;
      res.set_header("Connection", "close");
      if (logger) logger(in.method, ParseTarget(in.target).raw_path, 101);
      return;
    }
    if (reply.delay.count() > 0) {
      (clock != nullptr ? *clock : base::GetClock()).Sleep(reply.delay);
    }
    if (reply.reset) {
      // Close the connection before anything of the answer is written.
      const int local_port = std::atoi(req.get_header_value("LOCAL_PORT").c_str());
      const int fd = FindConnectedSocket(req.remote_addr, req.remote_port, local_port);
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
      res.status = 500;
      res.set_header("Connection", "close");
      // A reset is logged with status 0, as no answer was sent.
      if (logger) logger(in.method, ParseTarget(in.target).raw_path, 0);
      return;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.body_bytes > 0) {
      // {"Pad":"xxx...x"}, exactly body_bytes long, produced in pieces.
      const auto total = static_cast<size_t>(reply.body_bytes);
      res.set_content_provider(
          total, reply.content_type, [total](size_t offset, size_t length, httplib::DataSink& sink) {
            static constexpr std::string_view kHead = "{\"Pad\":\"";
            static constexpr std::string_view kTail = "\"}";
            std::string piece;
            // Each call produces at most 64 KiB starting at offset; the library calls again for
            // the rest of the announced length.
            const size_t end = offset + std::min<size_t>(length, 64 * 1024);
            for (size_t i = offset; i < end; ++i) {
              if (i < kHead.size()) {
                piece += kHead[i];
              } else if (i >= total - kTail.size()) {
                piece += kTail[i - (total - kTail.size())];
              } else {
                piece += 'x';
              }
            }
            return sink.write(piece.data(), piece.size());
          });
    } else if (reply.truncate_at) {
      // Announce the whole body, send its first bytes, then close.
      const size_t cut = std::min(static_cast<size_t>(*reply.truncate_at), reply.body.size());
      res.set_content_provider(
          reply.body.size(), reply.content_type,
          [body = reply.body, cut](size_t offset, size_t, httplib::DataSink& sink) {
            // The bytes up to cut are written once, and returning false makes the library stop
            // with the announced length unmet.
            if (offset < cut) sink.write(body.data() + offset, cut - offset);
            return false;
          });
    } else if (reply.drop) {
      // Announce a body, then fail to produce it: the server closes the
      // connection after the headers.
      res.set_content_provider(
          1, "application/json",
          [](size_t, size_t, httplib::DataSink&) { return false; });
    } else {
      res.set_content(reply.body, reply.content_type.c_str());
    }
    if (logger) logger(in.method, ParseTarget(in.target).raw_path, reply.status);
  }
};

HttpServer::HttpServer(Service& service, base::Clock* clock)
    : impl_(new Impl{service, clock, {}, {}, {}}) {
  // One handler for every method and any path leaves all routing to the Service.
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->Answer(req, res);
  };
  impl_->server.Get(".*", handler);
  impl_->server.Post(".*", handler);
  impl_->server.Put(".*", handler);
  impl_->server.Delete(".*", handler);
  impl_->server.Patch(".*", handler);
  impl_->server.Options(".*", handler);
  // Bodies above 16 MiB are refused by the library before they reach the Service.
  impl_->server.set_payload_max_length(kMaxBodyBytes);
  // An exception that escapes the handler becomes a generic InternalError JSON answer.
  impl_->server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(
            R"({"Code":"InternalError","Message":"The emulator failed to answer."})",
            "application/json;charset=utf-8");
      });
}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::SetLogger(
    std::function<void(const std::string&, const std::string&, int)> logger) {
  impl_->logger = std::move(logger);
}

void HttpServer::SetUpgradeHandler(
    std::function<void(const IncomingRequest&, int fd)> handler) {
  impl_->upgrade = std::move(handler);
}

Result<int> HttpServer::Bind(const std::string& host, int port) {
  // Port 0 lets the library pick any free port, and the chosen port is returned so the caller can
  // reach it.
  if (port == 0) {
    const int bound = impl_->server.bind_to_any_port(host.c_str());
    if (bound <= 0) return Fail("cannot listen on " + host, ErrorKind::kIo);
    return bound;
  }
  if (!impl_->server.bind_to_port(host.c_str(), port)) {
    return Fail("cannot listen on " + host + ":" + std::to_string(port), ErrorKind::kIo);
  }
  return port;
}

void HttpServer::Serve() { impl_->server.listen_after_bind(); }

// Spins, yielding, until Serve on another thread has started listening.
void HttpServer::WaitUntilServing() {
  while (!impl_->server.is_running()) std::this_thread::yield();
}

void HttpServer::Stop() {
  if (impl_->server.is_running()) impl_->server.stop();
}

}  // namespace oxt::emulator
