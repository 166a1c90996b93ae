#include "apicore/runtime/transport.h"

#include <atomic>
#include <mutex>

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
    const TransportSettings& settings) {
  TransportFactory factory;
  {
    std::lock_guard lock(FactoryMutex());
    factory = Factory();
  }
  if (factory) return factory(settings);
  return NewDefaultTransport(settings);
}

}  // namespace oxt::apicore
