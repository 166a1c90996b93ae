/*
 * Connects the global options record to the configuration reader. AddFlags registers the global
 * flags, writing their defaults into the record. BindConfig points the reader at $HOME/.oxt/config
 * and ties each entry of kConfigKeys to its flag and environment variable, and InitConfig then
 * reads that file. Once the flags have been set, ParseConfigFromReader copies the resolved values
 * back into the record, so until then the fields hold the flag values.
 */
#include "util/config/root_configuration.h"

#include "base/env.h"
#include "util/config/default_endpoint.h"
#include "util/console/console.h"

namespace oxt::util {

// Region alone has no environment variable, so only its flag, the file or its default can set it.
// ConfigFile, IgnoreLocalConfig and ShowVersion are not keys and come from flags only.
const ConfigKey kConfigKeys[7] = {
    {"user.access_id", "access_id", "RYL_ACCESS_KEY_ID"},
    {"user.access_key", "access_key", "RYL_ACCESS_KEY_SECRET"},
    {"user.security_token", "security_token", "RYL_SECURITY_TOKEN"},
    {"quvane.endpoint", "endpoint", "RYL_OXT_SERVICE_ENDPOINT"},
    {"quvane.region", "region", nullptr},
    {"quvane.protocol", "protocol", "RYL_OXT_SERVICE_PROTOCOL"},
    {"quvane.http_headers", "http_headers", "RYL_OXT_SERVICE_HTTP_HEADERS"},
};

void RootConfiguration::AddFlags(FlagSet& flags) {
  // Help then lists the global flags in the order registered below.
  flags.SetSortFlags(false);
  flags.String(&ConfigFile, "config", "c", "", "config file");
  flags.String(&AccessId, "access_id", "a", "", "access id for authentication");
  flags.String(&AccessKey, "access_key", "k", "",
               "access key for authentication");
  flags.String(&Endpoint, "endpoint", "e", std::string(kDefaultEndpoint),
               "endpoint of api server");
  flags.String(&SecurityToken, "security_token", "S", "",
               "security token for authentication");
  flags.String(&Region, "region", "r", std::string(kDefaultRegion),
               "region for quvane authentication");
  flags.String(&Protocol, "protocol", "", std::string(kDefaultProtocol),
               "protocol to call backend service, http or https");
  flags.StringToString(&HTTPHeaders, "http_headers", "", {},
                       "the extra http headers will be added to each request");
  // Must come after "protocol" is registered, since SetChoices ignores an unknown name; the
  // choices feed completion only, so other values still parse.
  flags.SetChoices("protocol", {"http", "https"});
  flags.Bool(&IgnoreLocalConfig, "ignore_local_config", "I", false,
             "ignore ak and sk in local config");
  flags.Bool(&ShowVersion, "version", "v", false, "show version");
}

Result<void> RootConfiguration::ParseConfigFromReader(ConfigReader& reader) {
  // Returns before any read or profile check, so the record keeps exactly what the flags wrote,
  // defaults included.
  if (IgnoreLocalConfig) return {};
  if (!ConfigFile.empty()) {
    Info("Using config file from [" + ConfigFile + "]");
    // The explicit file replaces the default file that InitConfig read. A read error here is
    // returned, while InitConfig ignores one.
    reader.SetConfigFile(ConfigFile);
    if (auto read = reader.ReadInConfig(); !read) {
      oxt::Error err = read.error();
      err.text = "Failed to read config: " + err.text;
      return std::unexpected(std::move(err));
    }
  }
  // The profile check runs even when no file was read, because BindConfig required the profile to
  // exist.
  if (auto found = reader.CheckProfile(); !found) {
    oxt::Error err = found.error();
    err.text = std::string(kProfileEnv) + ": " + err.text;
    return std::unexpected(std::move(err));
  }
  // Overwrites each field with the reader's resolved value, which follows the bindings made in
  // BindConfig.
  Region = reader.GetString("quvane.region");
  Endpoint = reader.GetString("quvane.endpoint");
  AccessId = reader.GetString("user.access_id");
  AccessKey = reader.GetString("user.access_key");
  SecurityToken = reader.GetString("user.security_token");
  Protocol = reader.GetString("quvane.protocol");
  HTTPHeaders = reader.GetStringMap("quvane.http_headers");
  return {};
}

// Compares ASCII ranges directly, so the result does not depend on locale: "work-1" passes, while
// "a.b" and "" fail.
bool IsProfileName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void BindConfig(ConfigReader& reader, const FlagSet& flags) {
  reader.AddConfigPath(base::GetEnvOr("HOME") + "/.oxt/");
  reader.SetConfigName("config");
  reader.SetConfigType("toml");
  // must_exist is set here so that CheckProfile fails later when OXT_PROFILE names a profile the
  // file lacks.
  reader.SetProfile(base::GetEnvOr(kProfileEnv), /*must_exist=*/true);
  for (const ConfigKey& k : kConfigKeys) {
    reader.BindFlag(k.key, flags, k.flag);
    // A key with a null env entry gets only its flag binding.
    if (k.env != nullptr) reader.BindEnv(k.key, k.env);
  }
}

void InitConfig(ConfigReader& reader, const FlagSet& flags) {
  BindConfig(reader, flags);
  // The default file is optional: without it values come from flags,
  // environment and defaults.
  (void)reader.ReadInConfig();
}

}  // namespace oxt::util
