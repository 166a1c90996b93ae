#pragma once

// An edition for tests of wrapper functions: per-call headers that name the
// key id and product, and switchable display options. Include only from
// tests.

#include <memory>
#include <sstream>
#include <string>

#include "manager/command_manager.h"
#include "util/console/console.h"

namespace oxt::wrapper {

class TestEdition : public manager::CommandManagerPublic {
 public:
  explicit TestEdition(manager::InnerConfig config = {}) : config_(config) {}
  manager::HttpHeaders GenerateHttpHeader(const std::string& access_key_id,
                                          const std::string& /*secret*/,
                                          const std::string& product) const override {
    return std::map<std::string, std::optional<std::string>>{
        {"x-test-edition", access_key_id + "/" + product}};
  }
  manager::InnerConfig GetConfig() const override { return config_; }

 private:
  manager::InnerConfig config_;
};

// An edition to hand to wrapper functions, and console output captured,
// for one test.
class EditionAndOutput {
 public:
  explicit EditionAndOutput(manager::InnerConfig config = {}) : edition_(config) {
    util::SetOutput(&out_);
    util::SetColor(false);
  }
  ~EditionAndOutput() { util::SetOutput(nullptr); }
  const manager::CommandManager& Mgr() const { return edition_; }
  std::string Output() const { return out_.str(); }

 private:
  TestEdition edition_;
  std::ostringstream out_;
};

}  // namespace oxt::wrapper
