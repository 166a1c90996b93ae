#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace oxt::pipeline::testing {

// Path of a file under this folder's testdata, from the source tree that
// CTest names or else from this file's own path.
inline std::string TestFile(const std::string& name) {
  namespace fs = std::filesystem;
  const char* root = std::getenv("OXT_SOURCE_DIR");
  const fs::path dir = root != nullptr && *root != '\0'
                           ? fs::path(root) / "src/oxt_cli/biz/pipeline"
                           : fs::path(__FILE__).parent_path();
  return fs::absolute(dir / "testdata" / name).string();
}

inline std::string ReadTestFile(const std::string& name) {
  std::ostringstream text;
  text << std::ifstream(TestFile(name), std::ios::binary).rdbuf();
  return text.str();
}

}  // namespace oxt::pipeline::testing
