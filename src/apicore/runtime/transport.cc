#include "apicore/runtime/transport.h"

#include <atomic>
#include <charconv>
#include <mutex>
#include <string>

#include "base/env.h"

namespace oxt::apicore {
namespace {
std::mutex& FactoryMutex() {
  static std::mutex mu;
  return mu;
}
TransportFactory& Factory() {
  static TransportFactory factory;
  return factory;
}
std::atomic<uint64_t> generation{0};

// A positive whole number in the environment variable `name`, if any.
std::optional<int64_t> PositiveFromEnv(const char* name) {
  const std::string text = base::GetEnvOr(name);
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n <= 0) {
    return std::nullopt;
  }
  return n;
}

// Tests lower the stall limit and the body cap through the environment so
// that a silent or endless answer costs them a second, not minutes. The
// variables can only make the limits stricter.
TransportSettings WithLimitOverrides(TransportSettings s) {
  if (auto ms = PositiveFromEnv(kStallLimitEnv); ms && *ms < s.stall_limit_ms) {
    s.stall_limit_ms = *ms;
  }
  if (auto bytes = PositiveFromEnv(kMaxBodyEnv); bytes && *bytes < s.max_body_bytes) {
    s.max_body_bytes = *bytes;
  }
  return s;
}
}  // namespace

void SetTransportFactory(TransportFactory factory) {
  std::lock_guard lock(FactoryMutex());
  Factory() = std::move(factory);
  ++generation;
}

namespace detail {
uint64_t TransportFactoryGeneration() { return generation.load(); }
}  // namespace detail

Result<std::shared_ptr<HttpTransport>> MakeTransport(
    const TransportSettings& requested) {
  const TransportSettings settings = WithLimitOverrides(requested);
  TransportFactory factory;
  {
    std::lock_guard lock(FactoryMutex());
    factory = Factory();
  }
  if (factory) return factory(settings);
  return NewDefaultTransport(settings);
}

}  // namespace oxt::apicore
