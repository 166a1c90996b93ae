#pragma once

#include <map>
#include <optional>
#include <string>

namespace oxt::base {

// Environment access that tests can redirect. By default it reads the real
// process environment; a test may install an override table, in which case
// only that table is consulted.
std::optional<std::string> GetEnv(const std::string& name);

// The value of `name`, or "" when it is unset.
std::string GetEnvOr(const std::string& name, const std::string& fallback = "");

// Installs (or, with nullopt, removes) the override table.
void SetEnvOverride(std::optional<std::map<std::string, std::string>> table);

// The current user's home directory: $HOME, else the password database,
// else nullopt.
std::optional<std::string> HomeDir();

}  // namespace oxt::base
