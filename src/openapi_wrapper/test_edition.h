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

// Installs an edition and captures console output for one test.
class EditionAndOutput {
 public:
  explicit EditionAndOutput(manager::InnerConfig config = {}) {
    manager::SetCmdMgr(std::make_unique<TestEdition>(config));
    util::SetOutput(&out_);
    util::SetColor(false);
  }
  ~EditionAndOutput() {
    util::SetOutput(nullptr);
    manager::SetCmdMgr(nullptr);
  }
  std::string Output() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

}  // namespace oxt::wrapper
