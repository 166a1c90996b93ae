#pragma once

// The HTTP side of the emulator: listens on a socket and hands every
// request to the Service.

#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/error.h"
#include "service.h"

namespace oxt::emulator {

class HttpServer {
 public:
  // `clock` sleeps the delays of injected faults; nullptr = base::GetClock().
  explicit HttpServer(Service& service, base::Clock* clock = nullptr);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Called after each answered request with method, raw path and status.
  void SetLogger(std::function<void(const std::string&, const std::string&, int)> logger);

  // Called on the request's own thread when the service accepts a request
  // with status 101, with the connected socket (which stays the server's):
  // the handler takes the connection over until it returns; the server then
  // closes it.
  void SetUpgradeHandler(std::function<void(const IncomingRequest&, int fd)> handler);

  // Binds the address; port 0 picks a free one. Returns the port bound.
  Result<int> Bind(const std::string& host, int port);
  // Serves until Stop; call after Bind.
  void Serve();
  // Blocks until Serve accepts connections.
  void WaitUntilServing();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace oxt::emulator
