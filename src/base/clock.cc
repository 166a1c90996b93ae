/*
 * Chooses the process clock: GetClock returns the one stored by SetClock, or else a RealClock
 * built on first use.
 */
#include "base/clock.h"

#include <thread>

namespace oxt::base {
namespace {
class RealClock : public Clock {
 public:
  std::chrono::system_clock::time_point Now() override {
    return std::chrono::system_clock::now();
  }
  void Sleep(std::chrono::milliseconds d) override {
    std::this_thread::sleep_for(d);
  }
};
Clock*& Current() {
  static Clock* clock = nullptr;
  return clock;
}
}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

Clock& GetClock() { return Current() ? *Current() : SystemClock(); }

// Stores only the pointer, so the caller keeps the clock alive until it is replaced or reset with
// nullptr.
void SetClock(Clock* clock) { Current() = clock; }

}  // namespace oxt::base
