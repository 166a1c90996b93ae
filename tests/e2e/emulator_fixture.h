#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "run_oxt.h"

namespace oxt::e2e {

// The key pair the emulator accepts and the oxt runs carry.
inline constexpr const char* kAccessKeyId = "AK-E2E";
inline constexpr const char* kAccessKeySecret = "SK-E2E";

// One answer of the emulator's control API.
struct ControlAnswer {
  int status = 0;  // 0 when the emulator could not be reached
  std::string body;
};

// A running oxt-emulator on a free loopback port, stopped on destruction.
class Emulator {
 public:
  // Starts the emulator with the test key pair, the seed file `seed_path`
  // (none when empty) and `extra_args`. Check ok() before use.
  explicit Emulator(const std::string& seed_path = "",
                    const std::vector<std::string>& extra_args = {});
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  // What the emulator printed (output and errors) when it did not start.
  const std::string& startup_output() const { return startup_output_; }

  // Global flags that point oxt at this emulator over plain HTTP.
  std::vector<std::string> Flags() const;
  // Environment holding the test key pair.
  static std::map<std::string, std::string> KeyEnv();

  // Runs oxt with `args` followed by Flags() (which therefore win over an
  // endpoint or protocol in `args`; use RunOxt for those), with the key pair
  // in the environment plus `env`, and HOME set to `home`.
  Outcome Oxt(const std::vector<std::string>& args, const std::string& home,
              const std::map<std::string, std::string>& env = {}) const;
  // The same with oxt-all, for the commands and switches the public edition
  // hides.
  Outcome OxtAll(const std::vector<std::string>& args, const std::string& home,
                 const std::map<std::string, std::string>& env = {}) const;

  // The control API under /_emulator/.
  ControlAnswer Control(const std::string& method, const std::string& path,
                        const std::string& body = "") const;
  // Adds a fault (a JSON object, see the emulator's README).
  bool AddFault(const std::string& fault_json) const;
  // The last request of an operation as the control API reports it (JSON).
  std::string LastRequest(const std::string& action) const;

 private:
  // `args` + Flags(), with the key pair in the environment plus `env`.
  std::vector<std::string> WithFlags(const std::vector<std::string>& args) const;
  static std::map<std::string, std::string> WithKeys(
      const std::map<std::string, std::string>& env);

  TempDir dir_;        // holds the emulator's error output
  pid_t pid_ = -1;
  int out_fd_ = -1;    // read end of the emulator's standard output
  int port_ = 0;
  std::string startup_output_;
};

// Base of a test suite that shares one emulator, started with the seed text
// `Suite::SeedText()` and the arguments `Suite::EmulatorArgs()`, and put back to
// its seed before each test.
template <class Suite>
class SeededEmulatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    seed_dir_ = new TempDir();
    emulator_ = new Emulator(seed_dir_->Write("seed.json", Suite::SeedText()),
                             Suite::EmulatorArgs());
  }
  static void TearDownTestSuite() {
    delete emulator_;
    delete seed_dir_;
    emulator_ = nullptr;
    seed_dir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(emulator_->ok()) << emulator_->startup_output();
    ASSERT_EQ(emulator_->Control("POST", "reset").status, 200);
  }
  // Whether the emulator received a call of `action` since the reset.
  static bool Received(const std::string& action) {
    return emulator_->Control("GET", "requests/" + action).status == 200;
  }

  static inline TempDir* seed_dir_ = nullptr;
  static inline Emulator* emulator_ = nullptr;
};

}  // namespace oxt::e2e
