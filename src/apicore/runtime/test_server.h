#pragma once
// Test-only helper: an in-process HTTP(S) server on a loopback port that
// records every request it receives.

#include <httplib.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oxt::apicore::testing {

// What the server saw of one request.
struct SeenRequest {
  std::string method;
  std::string target;  // the request target as sent (absolute through a proxy)
  std::string path;
  httplib::Headers headers;
  std::string body;

  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "<absent>" : it->second;
  }
  bool Has(const std::string& name) const { return headers.count(name) > 0; }
};

class LoopbackServer {
 public:
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server =
                              std::make_unique<httplib::Server>())
      : server_(std::move(server)) {}

  ~LoopbackServer() {
    Release();
    Stop();
  }

  httplib::Server& server() { return *server_; }

  // Closes each connection after one answer, so that clients which keep
  // connections open (the runtime's cached ones) do not hold up Stop().
  void CloseAfterEachRequest() { server_->set_keep_alive_max_count(1); }

  // Answers every method and path with `handler` after recording the request.
  void HandleAll(httplib::Server::Handler handler) {
    auto wrapped = [this, handler](const httplib::Request& req,
                                   httplib::Response& res) {
      Record(req);
      handler(req, res);
    };
    server_->Get(".*", wrapped);
    server_->Post(".*", wrapped);
    server_->Put(".*", wrapped);
    server_->Delete(".*", wrapped);
    server_->Patch(".*", wrapped);
  }

  // Answers every request with "late", but only once Release() has been
  // called (or after 10 s): for tests of time limits.
  void AnswerLate() {
    HandleAll([released = released_](const httplib::Request&, httplib::Response& res) {
      released.wait_for(std::chrono::seconds(10));
      res.set_content("late", "text/plain");
    });
  }
  void Release() {
    std::call_once(release_once_, [this] { release_.set_value(); });
  }

  // Binds a free loopback port and starts serving; returns the port.
  int Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the accept loop runs would be lost; wait for it.
    while (!server_->is_running()) std::this_thread::yield();
    return port_;
  }

  void Stop() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string Origin(const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
  }

  std::vector<SeenRequest> Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  SeenRequest Last() {
    std::lock_guard lock(mu_);
    return seen_.empty() ? SeenRequest{} : seen_.back();
  }

 private:
  void Record(const httplib::Request& req) {
    std::lock_guard lock(mu_);
    seen_.push_back({req.method, req.target, req.path, req.headers, req.body});
  }

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::vector<SeenRequest> seen_;
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  std::once_flag release_once_;
};

}  // namespace oxt::apicore::testing
