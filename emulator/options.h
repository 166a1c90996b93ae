#pragma once

// Command line of oxt-emulator and the files it names.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace oxt::emulator {

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::vector<std::string> key_ids;      // --access-key-id, in order
  std::vector<std::string> key_secrets;  // --access-key-secret, in order
  std::string keys_file;
  std::optional<std::string> security_token;
  std::string seed_file;
  std::string users_file;      // accounts that may log in
  std::string login_key_file;  // the login proxy's private key (PEM)
  long long step_ms = 3000;
  bool advance_on_poll = false;
  bool log = false;
  bool terminal_real_shell = false;  // pod terminals run a local shell
  bool run_jobs = false;             // created jobs run as local processes
  std::string run_jobs_dir;          // their folders; empty: a temporary one
  bool help = false;
};

// Parses the arguments after the program name. Accepts "--flag value" and
// "--flag=value". Error texts never repeat a value given to a secret flag.
Result<Options> ParseArgs(std::span<const std::string_view> args);

std::string HelpText();

// Keys from a JSON object mapping access key ids to secrets.
Result<std::map<std::string, std::string>> ParseKeys(std::string_view json_text);

// The access keys of the options: the --access-key-id/--access-key-secret
// pairs and the keys file (read through `read_file`). At least one key is
// required.
Result<std::map<std::string, std::string>> ResolveKeys(
    const Options& options, Result<std::string> (*read_file)(const std::string& path));

// Reads a whole file.
Result<std::string> ReadFile(const std::string& path);

// True for addresses that only this machine can reach.
bool IsLoopbackHost(std::string_view host);

}  // namespace oxt::emulator
