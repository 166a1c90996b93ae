/*
 * Reads environment variables from the process, or only from the table once SetEnvOverride has
 * installed one; HomeDir builds on GetEnv.
 */
#include "base/env.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace oxt::base {
namespace {
std::optional<std::map<std::string, std::string>>& Override() {
  static std::optional<std::map<std::string, std::string>> table;
  return table;
}
}  // namespace

std::optional<std::string> GetEnv(const std::string& name) {
  if (auto& table = Override()) {
    auto it = table->find(name);
    if (it == table->end()) return std::nullopt;
    return it->second;
  }
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string GetEnvOr(const std::string& name, const std::string& fallback) {
  auto v = GetEnv(name);
  return v ? *v : fallback;
}

void SetEnvOverride(std::optional<std::map<std::string, std::string>> table) {
  Override() = std::move(table);
}

std::optional<std::string> HomeDir() {
  // An empty HOME counts as unset.
  if (auto h = GetEnv("HOME"); h && !h->empty()) return h;
  // While an override table is installed the password database is not consulted, so a table
  // without a non-empty HOME gives nullopt.
  if (Override()) return std::nullopt;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir) {
    return std::string(pw->pw_dir);
  }
  return std::nullopt;
}

}  // namespace oxt::base
