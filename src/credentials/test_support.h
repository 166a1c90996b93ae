#pragma once
// Test-only helpers: a loopback HTTP server with scripted answers, a fake
// clock installed for the test's lifetime, and trace capture.

#include <httplib.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apicore/runtime/debug.h"
#include "base/clock.h"
#include "base/env.h"
#include "credentials/http_action.h"

namespace oxt::credentials::testing {

// 2026-01-01T00:00:00Z
inline constexpr int64_t kStart = 1767225600;

struct Seen {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> params;  // query and form, decoded
  httplib::Headers headers;
  std::string body;

  std::string Param(const std::string& k) const {
    auto it = params.find(k);
    return it == params.end() ? "<absent>" : it->second;
  }
  std::string Header(const std::string& k) const {
    auto it = headers.find(k);
    return it == headers.end() ? "<absent>" : it->second;
  }
};

struct Reply {
  int status = 200;
  std::string body;
};

// Serves every path; answers come from `answer` (called under a lock).
class FakeServer {
 public:
  using Answer = std::function<Reply(const Seen&)>;

  explicit FakeServer(Answer answer) : answer_(std::move(answer)) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      Seen seen{req.method, req.path, {}, req.headers, req.body};
      for (const auto& [k, v] : req.params) seen.params.emplace(k, v);
      std::lock_guard lock(mu_);
      seen_.push_back(seen);
      Reply r = answer_(seen);
      res.status = r.status;
      res.set_content(r.body, "application/json");
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Put(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is a no-op until the loop runs, so wait for it to start.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~FakeServer() {
    server_.stop();
    thread_.join();
  }

  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  size_t hits() {
    std::lock_guard lock(mu_);
    return seen_.size();
  }
  void SetAnswer(Answer answer) {
    std::lock_guard lock(mu_);
    answer_ = std::move(answer);
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  Answer answer_;
  std::vector<Seen> seen_;
};

// Installs a fake clock at kStart, an environment holding only `env` with
// the debug channels on, and a trace capture; restores all on destruction.
class Sandbox {
 public:
  explicit Sandbox(std::map<std::string, std::string> env = {})
      : clock_(std::chrono::system_clock::time_point(std::chrono::seconds(kStart))) {
    base::SetClock(&clock_);
    env["DEBUG"] = std::string(detail::kTraceChannel);
    base::SetEnvOverride(std::move(env));
    apicore::ReloadDebugSwitch();
    apicore::SetDebugStream(&trace_);
  }
  ~Sandbox() {
    apicore::SetDebugStream(nullptr);
    base::SetEnvOverride(std::nullopt);
    apicore::ReloadDebugSwitch();
    base::SetClock(nullptr);
  }
  void Advance(int64_t seconds) { clock_.Advance(std::chrono::seconds(seconds)); }
  std::string trace() const { return trace_.str(); }

 private:
  base::FakeClock clock_;
  std::ostringstream trace_;
};

// UTC text of kStart + offset seconds (offset below one day).
inline std::string At(int64_t offset) {
  int64_t s = offset % 60, m = offset / 60 % 60, h = offset / 3600;
  char buf[64];
  std::snprintf(buf, sizeof buf, "2026-01-01T%02d:%02d:%02dZ", static_cast<int>(h),
                static_cast<int>(m), static_cast<int>(s));
  return buf;
}

inline std::string KeysJson(const std::string& id, const std::string& secret,
                            const std::string& token, const std::string& expiration) {
  return R"({"AccessKeyId":")" + id + R"(","AccessKeySecret":")" + secret +
         R"(","SecurityToken":")" + token + R"(","Expiration":")" + expiration + R"("})";
}

}  // namespace oxt::credentials::testing
