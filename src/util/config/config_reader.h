#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "util/config/flags.h"

namespace oxt::util {

// The table of a configuration file that holds the named profiles, one
// table each ("[profiles.work.user]").
inline constexpr std::string_view kProfilesTable = "profiles";

// Layered settings addressed by dotted keys ("user.access_id"). A key's value
// comes from the first source that has one:
//   1. an override set with Set;
//   2. the bound flag, if it was given on the command line;
//   3. the bound environment variable, if set to a non-empty value;
//   4. the configuration file that was read;
//   5. the bound flag's default.
// The file is TOML whatever its name. Reading never prints.
class ConfigReader {
 public:
  using StringMap = std::map<std::string, std::string>;

  ConfigReader();
  ~ConfigReader();
  ConfigReader(const ConfigReader&) = delete;
  ConfigReader& operator=(const ConfigReader&) = delete;

  void SetKeyDelimiter(std::string delimiter) { delimiter_ = std::move(delimiter); }
  // Base name searched for in the configuration directories.
  void SetConfigName(std::string name) { name_ = std::move(name); }
  void SetConfigType(std::string type) { type_ = std::move(type); }
  // File mode of the files WriteConfigAs creates.
  void SetConfigPermissions(mode_t mode) { mode_ = mode; }
  void AddConfigPath(std::string dir) { paths_.push_back(std::move(dir)); }
  // An explicit file, read instead of searching the directories.
  void SetConfigFile(std::string path) { file_ = std::move(path); }

  // Selects the named profile: the file's values of every key then come
  // from the table "profiles.<name>" instead of the top level (a key the
  // profile lacks is not taken from the top level), and WriteConfigAs
  // writes the keys there, keeping the top level and the other profiles.
  // With `must_exist`, CheckProfile fails while the file read has no such
  // profile. An empty name selects the top level.
  void SetProfile(std::string name, bool must_exist) {
    profile_ = std::move(name);
    profile_must_exist_ = must_exist;
  }
  const std::string& Profile() const { return profile_; }
  // Fails when the selected profile must exist and the file read lacks it,
  // naming the profile and the file.
  Result<void> CheckProfile() const;

  // Binds `key` to the flag `name` of `flags` (which must outlive the reader).
  void BindFlag(const std::string& key, const FlagSet& flags,
                const std::string& name);
  void BindEnv(const std::string& key, const std::string& variable);
  void Set(const std::string& key, std::string value);

  // Finds and parses the configuration file, replacing what an earlier read
  // loaded. Fails when no file is found or it cannot be read or parsed.
  Result<void> ReadInConfig();
  // The file the last successful read loaded ("" if none).
  const std::string& ConfigFileUsed() const { return used_; }

  std::string GetString(const std::string& key) const;
  // A map setting; a text value (environment or file) must be a JSON object
  // of strings, anything else gives an empty map.
  StringMap GetStringMap(const std::string& key) const;

  // What a successful write has to tell the user.
  struct WriteNotes {
    // Where an existing file at the target that could not be parsed was
    // moved (kept with mode 0600, since it may hold keys); "" if none.
    std::string moved_aside;
    // The file a later read finds instead of the one written, when another
    // file earlier in the search order shadows it; "" if none.
    std::string shadowed_by;
  };

  // Writes every known setting (bound keys with their resolved values, and
  // all other keys of the file read) as TOML to `path`. The file is replaced
  // atomically and gets the configured permissions; temporary files are
  // removed when the process is interrupted, and stale ones of an earlier
  // interrupted write are removed. Values that are not UTF-8 are refused.
  Result<WriteNotes> WriteConfigAs(const std::string& path) const;

  // The file ReadInConfig would read now ("" if none).
  std::string FindConfigFile() const;

 private:
  struct FlagBinding {
    const FlagSet* flags;
    std::string name;
  };
  struct FileData;

  const Flag* BoundFlag(const std::string& key) const;
  std::vector<std::string> SplitKey(const std::string& key) const;
  // The path of `key` in the file: under the selected profile, if any.
  std::vector<std::string> FileKey(const std::string& key) const;

  std::string delimiter_ = ".";
  std::string name_ = "config";
  std::string type_ = "toml";
  mode_t mode_ = 0600;
  std::vector<std::string> paths_;
  std::string file_;
  std::string used_;
  std::string profile_;
  bool profile_must_exist_ = false;
  std::map<std::string, FlagBinding> flags_;
  std::map<std::string, std::string> envs_;
  std::map<std::string, std::string> overrides_;
  std::unique_ptr<FileData> data_;
};

namespace detail {
// Test hook: runs after the temporary file of a write is complete and
// before it replaces the target. An empty function removes it.
void SetBeforeConfigRenameHook(std::function<void()> hook);
}  // namespace detail

}  // namespace oxt::util
