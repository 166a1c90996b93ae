#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "util/config/config_reader.h"
#include "util/config/flags.h"
#include "util/console/output_form.h"

namespace oxt::util {

// The global options of one invocation, shared by every command.
struct RootConfiguration {
  std::string AccessId;
  std::string AccessKey;
  std::string SecurityToken;
  std::string Endpoint;
  std::string Region;
  std::string ConfigFile;  // explicit configuration file (flag only)
  bool ShowVersion = false;
  std::string Protocol;
  std::map<std::string, std::string> HTTPHeaders;
  bool IgnoreLocalConfig = false;  // skip environment and file (flag only)
  // How a list or get command prints its records: its table unless the
  // command's --output chose data (not a global flag).
  OutputForm Output = OutputForm::kTable;

  // Registers the global flags, in help order, writing their defaults into
  // this record.
  void AddFlags(FlagSet& flags);

  // Resolves the settings into this record from the reader (flag given, else
  // non-empty environment variable, else configuration file, else default).
  // With IgnoreLocalConfig the record keeps what the flags put in it. With
  // ConfigFile set, prints "Using config file from [...]" and reads that file
  // instead; a failure to read it is returned as "Failed to read config: ...".
  // A profile selected through OXT_PROFILE that the file lacks is an error
  // naming it.
  Result<void> ParseConfigFromReader(ConfigReader& reader);
};

// Options of `oxt config`.
struct AuthConfiguration {
  std::string UserName;
  std::string Password;
  // Read the password from one line of standard input instead of taking it
  // from the command line, where other local users and the shell history
  // see it.
  bool PasswordStdin = false;
  // The named profile to write instead of the top-level settings.
  std::string Profile;
};

// One configuration key: where its value comes from and where it goes.
struct ConfigKey {
  const char* key;    // dotted, e.g. "user.access_id"
  const char* flag;   // bound global flag
  const char* env;    // bound environment variable, or nullptr
};
extern const ConfigKey kConfigKeys[7];

// The environment variable that selects a named profile of the
// configuration file for every command.
inline constexpr const char* kProfileEnv = "OXT_PROFILE";

// Whether `name` can name a profile: letters, digits, - and _ only.
bool IsProfileName(std::string_view name);

// Prepares `reader` for $HOME/.oxt/config, selects the profile that
// OXT_PROFILE names (if set; it must then exist, see
// RootConfiguration::ParseConfigFromReader) and binds every configuration
// key to its flag in `flags` and to its environment variable, without
// reading.
void BindConfig(ConfigReader& reader, const FlagSet& flags);
// BindConfig, then reads the file if there is one. A missing or broken
// default file is ignored.
void InitConfig(ConfigReader& reader, const FlagSet& flags);

}  // namespace oxt::util
