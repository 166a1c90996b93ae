#include <ini.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "base/env.h"
#include "credentials/credential.h"
#include "credentials/provider_chain.h"

namespace oxt::credentials {
namespace {

using Section = std::map<std::string, std::string>;
using IniFile = std::map<std::string, Section>;

int OnEntry(void* user, const char* section, const char* name, const char* value) {
  auto* file = static_cast<IniFile*>(user);
  if (name == nullptr) {
    (*file)[section];  // a section header without keys still counts
    return 1;
  }
  (*file)[section][name] = value == nullptr ? "" : value;
  return 1;
}

Result<IniFile> LoadIni(const std::string& path) {
  IniFile file;
  errno = 0;
  int rc = ini_parse(path.c_str(), &OnEntry, &file);
  if (rc == -1) {
    return Fail("ERROR: Can not open file open " + path + ": " +
                    std::strerror(errno == 0 ? ENOENT : errno),
                ErrorKind::kIo);
  }
  if (rc != 0) {
    return Fail("ERROR: Can not open file " + path + ": " +
                    (rc > 0 ? "parse error on line " + std::to_string(rc)
                            : std::string("out of memory")),
                ErrorKind::kParse);
  }
  return file;
}

// Parses a whole decimal int, optionally signed.
std::optional<int> ParseInt(const std::string& text) {
  int v = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
  return v;
}

class ProfileReader {
 public:
  ProfileReader(const Section& section, std::string type)
      : section_(section), type_(std::move(type)) {}

  // The value of a required key; a missing key or empty value is an error.
  Result<std::string> Required(const std::string& key) const {
    auto it = section_.find(key);
    if (it == section_.end()) {
      return Fail("Missing required " + key + " option in profile for " + type_,
                  ErrorKind::kValidation);
    }
    if (it->second.empty()) return Fail(key + " cannot be empty", ErrorKind::kValidation);
    return it->second;
  }

  std::optional<std::string> Optional(const std::string& key) const {
    auto it = section_.find(key);
    if (it == section_.end()) return std::nullopt;
    return it->second;
  }

  // An optional integer; present but not an int fails with `message`.
  Result<std::optional<int>> OptionalInt(const std::string& key,
                                         const std::string& message) const {
    auto v = Optional(key);
    if (!v) return std::optional<int>();
    auto n = ParseInt(*v);
    if (!n) return Fail(message, ErrorKind::kValidation);
    return n;
  }

  // Timeout, ConnectTimeout, Proxy and Host of the refreshing types.
  Result<void> Transport(Config& c) const {
    auto timeout = OptionalInt("timeout", "Please set timeout with an int value");
    if (!timeout) return std::unexpected(timeout.error());
    auto connect =
        OptionalInt("connect_timeout", "Please set connect_timeout with an int value");
    if (!connect) return std::unexpected(connect.error());
    if (*timeout) c.SetTimeout(**timeout);
    if (*connect) c.SetConnectTimeout(**connect);
    if (auto proxy = Optional("proxy")) c.SetProxy(*proxy);
    if (auto host = Optional("host")) c.SetHost(*host);
    return {};
  }

 private:
  const Section& section_;
  std::string type_;
};

#define OXT_TRY_ASSIGN(var, expr)                            \
  auto var = (expr);                                         \
  if (!var) return std::unexpected(std::move(var).error())

Result<Config> ConfigFromSection(const Section& section, const std::string& type) {
  ProfileReader r(section, type);
  Config c;
  c.SetType(type);
  if (type == "access_key" || type == "sts" || type == "zam_role_arn") {
    OXT_TRY_ASSIGN(id, r.Required("access_key_id"));
    OXT_TRY_ASSIGN(secret, r.Required("access_key_secret"));
    c.SetAccessKeyId(*id).SetAccessKeySecret(*secret);
  }
  if (type == "access_key") return c;
  if (type == "sts") {
    OXT_TRY_ASSIGN(token, r.Required("security_token"));
    return c.SetSecurityToken(*token);
  }
  if (type == "bearer") {
    OXT_TRY_ASSIGN(token, r.Required("bearer_token"));
    return c.SetBearerToken(*token);
  }
  if (type == "zam_role_arn") {
    OXT_TRY_ASSIGN(role_arn, r.Required("role_arn"));
    OXT_TRY_ASSIGN(session, r.Required("role_session_name"));
    c.SetRoleArn(*role_arn).SetRoleSessionName(*session);
    OXT_TRY_ASSIGN(expiration, r.OptionalInt("role_session_expiration",
                                             "role_session_expiration must be an int"));
    if (*expiration) c.SetRoleSessionExpiration(**expiration);
  } else if (type == "rsa_key_pair") {
    OXT_TRY_ASSIGN(public_key_id, r.Required("public_key_id"));
    OXT_TRY_ASSIGN(key_file, r.Required("private_key_file"));
    c.SetPublicKeyId(*public_key_id).SetPrivateKeyFile(*key_file);
    OXT_TRY_ASSIGN(expiration,
                   r.OptionalInt("session_expiration", "session_expiration must be an int"));
    if (*expiration) c.SetSessionExpiration(**expiration);
  } else if (type == "kavo_zam_role") {
    if (auto role = r.Optional("role_name")) c.SetRoleName(*role);
  } else {
    return Fail(std::string(kInvalidTypeMessage), ErrorKind::kValidation);
  }
  if (auto t = r.Transport(c); !t) return std::unexpected(t.error());
  return c;
}

#undef OXT_TRY_ASSIGN

}  // namespace

Result<std::optional<Config>> ProfileProvider::resolve() {
  std::string path;
  if (auto env = base::GetEnv("KORVESSA_CLOUD_CREDENTIALS_FILE")) {
    if (env->empty()) {
      return Fail("KORVESSA_CLOUD_CREDENTIALS_FILE cannot be empty", ErrorKind::kValidation);
    }
    path = *env;
  } else {
    auto home = base::HomeDir();
    if (!home || home->empty()) return Fail("The default credential file path is invalid");
    path = *home + "/.korvessacloud/credentials";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::optional<Config>();
  }

  auto file = LoadIni(path);
  if (!file) return std::unexpected(file.error());
  auto section = file->find(profile_);
  if (section == file->end()) {
    return Fail("ERROR: Can not load section section \"" + profile_ + "\" does not exist",
                ErrorKind::kValidation);
  }
  auto type = section->second.find("type");
  if (type == section->second.end()) {
    return Fail("Missing required type option error when getting key of section \"" +
                    profile_ + "\": key \"type\" not exists",
                ErrorKind::kValidation);
  }
  auto config = ConfigFromSection(section->second, type->second);
  if (!config) return std::unexpected(config.error());
  return std::optional<Config>(std::move(*config));
}

}  // namespace oxt::credentials
