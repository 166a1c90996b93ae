#pragma once

// Scratch files for fuzz targets whose code under test reads a path: one
// private folder per process, removed at exit.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace oxt::fuzz {

// The path lives as long as the process: the exit handler that removes the
// folder runs after static objects are destroyed.
inline const std::string& ScratchDir() {
  static const std::string& dir = *[] {
    auto* pattern = new std::string(
        (std::filesystem::temp_directory_path() / "oxt-fuzz-XXXXXX").string());
    if (::mkdtemp(pattern->data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(ScratchDir()); });
    return pattern;
  }();
  return dir;
}

// Writes `bytes` to `name` in the scratch folder and returns its path.
inline std::string WriteScratch(std::string_view name, std::string_view bytes) {
  const std::string path = ScratchDir() + "/" + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace oxt::fuzz
