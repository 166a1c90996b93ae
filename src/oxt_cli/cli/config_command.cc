/*
 * Registers the config command, which stores login results and settings in the default
 * configuration file, `.oxt/config` under the home directory or under the working directory when
 * there is no home. Its flags fill an AuthConfiguration owned by the command, and the run step
 * reads from it. The run step takes the password from standard input if asked, prepares a fresh
 * reader, chooses the profile, and makes sure the directory exists. It logs in only when both user
 * name and password are set. It then writes the file and warns when an unparsable file was moved
 * aside or another file shadows the target.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <string>

#include "base/env.h"
#include "openapi_wrapper/login.h"
#include "oxt_cli/cli/commands.h"
#include "util/console/console.h"

namespace oxt::cli {
namespace {

// Creates `dir` and any missing parents with `mode`.
Result<void> MakeDirs(const std::string& dir, mode_t mode) {
  // pos starts at 1 so a leading '/' does not yield an empty first part, and ++pos steps past the
  // slash just found; "/h/u/.oxt" creates "/h", "/h/u", then "/h/u/.oxt", where find returns npos,
  // substr takes the whole string and the loop ends.
  for (std::size_t pos = 1;; ++pos) {
    pos = dir.find('/', pos);
    const std::string part = dir.substr(0, pos);
    // EEXIST is accepted so existing parents pass; an existing non-directory also gives EEXIST,
    // which the stat below catches.
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
      return Fail("mkdir " + part + ": " + std::strerror(errno), ErrorKind::kIo);
    }
    if (pos == std::string::npos) break;
  }
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Fail("mkdir " + dir + ": not a directory", ErrorKind::kIo);
  }
  return {};
}

// The password given through standard input: its first line, without the
// line end.
Result<std::string> ReadPasswordLine() {
  std::string line;
  std::getline(util::In(), line);
  // Drops the carriage return of a CRLF line end, so "secret\r" becomes "secret".
  if (line.ends_with('\r')) line.pop_back();
  // Both end of input and a blank first line end here, since getline leaves the line empty.
  if (line.empty()) return Fail("no password on standard input");
  return line;
}

}  // namespace

void SetupConfig(Command& cmd, Context& ctx) {
  auto& auth = cmd.Own<util::AuthConfiguration>();
  cmd.flags.String(&auth.UserName, "username", "", "", "The user name of you");
  cmd.flags.String(&auth.Password, "password", "", "",
                   "The password of your account");
  cmd.flags.Bool(&auth.PasswordStdin, "password_stdin", "", false,
                 "Read the password of your account from the first line of standard input");
  cmd.flags.String(&auth.Profile, "profile", "", "",
                   "Write the settings into this named profile of the config file, "
                   "keeping the other profiles and the top-level settings; "
                   "OXT_PROFILE=NAME selects it for every command");
  // auth is owned by cmd, so the references captured here stay valid for as long as the command
  // exists.
  cmd.run = [&ctx, &auth, &cmd](const std::vector<std::string>&) -> RunResult {
    if (auth.PasswordStdin) {
      // Changed rather than a non-empty value, so even an explicit empty --password conflicts with
      // --password_stdin.
      if (cmd.flags.Changed("password")) {
        return Fail("--password and --password_stdin cannot be used together");
      }
      auto line = ReadPasswordLine();
      if (!line) return Fail(std::move(line.error()));
      auth.Password = std::move(*line);
    }

    // A fresh reader over the default file only: an explicit --config file
    // is not what this command writes.
    util::ConfigReader reader;
    // Set before InitConfig so the reader is bound with dotted keys such as "user.access_id" and
    // writes the file with mode 0600.
    reader.SetKeyDelimiter(".");
    reader.SetConfigPermissions(0600);
    util::InitConfig(reader, *ctx.global_flags);
    if (cmd.flags.Changed("profile")) {
      if (!util::IsProfileName(auth.Profile)) {
        return Fail("a profile name may hold only letters, digits, - and _",
                    ErrorKind::kValidation);
      }
      // A profile named here is created when it does not exist yet.
      reader.SetProfile(auth.Profile, /*must_exist=*/false);
    } else if (auto found = reader.CheckProfile(); !found) {
      // Without --profile, the profile the reader picked up must already exist; its error is
      // prefixed with the environment variable's name.
      return Fail(std::string(util::kProfileEnv) + ": " + found.error().text);
    }

    const auto home = base::HomeDir();
    const std::string dir = home ? *home + "/.oxt" : "./.oxt";
    if (auto made = MakeDirs(dir, 0744); !made) return Fail(made.error().text);
    const std::string target = dir + "/config";

    // With either value missing, no login happens and the file is written without setting the user
    // keys here.
    if (!auth.UserName.empty() && !auth.Password.empty()) {
      // Login reads ctx.config, so it is filled from this reader first.
      if (auto r = ctx.config.ParseConfigFromReader(reader); !r) {
        return Fail(r.error().text);
      }
      // Only a complete login changes the keys; any failure writes nothing.
      auto keys = wrapper::Login(*ctx.mgr, ctx.config, auth);
      if (!keys) return Fail(keys.error().text);
      reader.Set("user.access_id", keys->AccessId);
      reader.Set("user.access_key", keys->AccessKey);
      // The token is read back from ctx.config after Login, not from the returned keys.
      reader.Set("user.security_token", ctx.config.SecurityToken);
    }

    auto written = reader.WriteConfigAs(target);
    if (!written) {
      return Fail("Failed to saved cfg [" + target + "]: " + written.error().text);
    }
    // A non-empty moved_aside means the old file could not be parsed and the write still
    // succeeded.
    if (!written->moved_aside.empty()) {
      util::WARN("The config file " + target + " could not be parsed; it was kept as " +
                 written->moved_aside);
    }
    util::Info("Configuration saved to: " + target +
               (reader.Profile().empty() ? "" : " (profile " + reader.Profile() + ")"));
    // The save succeeded, but another file takes precedence when settings are read, so it is only
    // a warning.
    if (!written->shadowed_by.empty()) {
      util::WARN("The config file " + written->shadowed_by + " is read instead of " +
                 target + "; move it away for the saved settings to take effect");
    }
    return 0;
  };
}

}  // namespace oxt::cli
