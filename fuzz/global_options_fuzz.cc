// Fuzz target: the global options resolved from a TOML configuration file
// and the environment, and the file written back from them.
//
// Input: the file's text, then optionally a NUL byte and environment lines
// "NAME=value" (names of the configuration keys' variables).
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/env.h"
#include "fuzz_files.h"
#include "util/config/config_reader.h"
#include "util/config/flags.h"
#include "util/config/root_configuration.h"

namespace util = oxt::util;

namespace {

struct Resolved {
  util::RootConfiguration config;
  bool ok = false;
};

// Reads `path` as the configuration file and resolves the global options;
// with `write_to`, also writes the resolved settings there.
Resolved Resolve(const std::string& path, const std::string& write_to, bool* written) {
  Resolved out;
  util::FlagSet flags;
  out.config.AddFlags(flags);
  util::ConfigReader reader;
  for (const util::ConfigKey& k : util::kConfigKeys) {
    reader.BindFlag(k.key, flags, k.flag);
    if (k.env != nullptr) reader.BindEnv(k.key, k.env);
  }
  reader.SetConfigFile(path);
  if (!reader.ReadInConfig()) return out;
  out.ok = static_cast<bool>(out.config.ParseConfigFromReader(reader));
  if (out.ok && !write_to.empty()) *written = static_cast<bool>(reader.WriteConfigAs(write_to));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view file = input.substr(0, nul);
  std::map<std::string, std::string> env;
  if (nul != std::string_view::npos) {
    std::string_view rest = input.substr(nul + 1);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      const std::size_t eq = line.find('=');
      if (eq != std::string_view::npos) env[std::string(line.substr(0, eq))] = line.substr(eq + 1);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  oxt::base::SetEnvOverride(env);

  const std::string path = oxt::fuzz::WriteScratch("config", file);
  const std::string copy = oxt::fuzz::ScratchDir() + "/written";
  bool written = false;
  const Resolved first = Resolve(path, copy, &written);
  if (first.ok && written) {
    // The written file resolves to the same options.
    bool unused = false;
    const Resolved second = Resolve(copy, "", &unused);
    const util::RootConfiguration& a = first.config;
    const util::RootConfiguration& b = second.config;
    if (!second.ok || a.AccessId != b.AccessId || a.AccessKey != b.AccessKey ||
        a.SecurityToken != b.SecurityToken || a.Endpoint != b.Endpoint ||
        a.Region != b.Region || a.Protocol != b.Protocol || a.HTTPHeaders != b.HTTPHeaders) {
      __builtin_trap();
    }
  }
  oxt::base::SetEnvOverride(std::nullopt);
  return 0;
}
