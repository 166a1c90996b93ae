#pragma once

#include <chrono>

namespace oxt::base {

// Time source and sleeper behind every wait loop and back-off, so tests can
// run them without real waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point Now() = 0;
  virtual void Sleep(std::chrono::milliseconds d) = 0;
};

// The real clock.
Clock& SystemClock();

// The clock in force for the process: the real one unless a test installed
// another with SetClock. Passing nullptr restores the real clock.
Clock& GetClock();
void SetClock(Clock* clock);

// A clock for tests: time only moves when Sleep or Advance is called.
class FakeClock : public Clock {
 public:
  explicit FakeClock(std::chrono::system_clock::time_point start =
                         std::chrono::system_clock::time_point{})
      : now_(start) {}
  std::chrono::system_clock::time_point Now() override { return now_; }
  void Sleep(std::chrono::milliseconds d) override {
    now_ += d;
    slept_ += d;
    ++sleeps_;
  }
  void Advance(std::chrono::milliseconds d) { now_ += d; }
  std::chrono::milliseconds slept() const { return slept_; }
  int sleeps() const { return sleeps_; }

 private:
  std::chrono::system_clock::time_point now_;
  std::chrono::milliseconds slept_{0};
  int sleeps_ = 0;
};

}  // namespace oxt::base
