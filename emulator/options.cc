/*
 * Turns the command line into Options and resolves the access keys the emulator accepts. ParseArgs
 * matches each argument against the kFlags table, reads a value when the flag takes one and stores
 * it. After the loop it checks the rules that span several flags. ResolveKeys merges a keys file,
 * parsed by ParseKeys and read through a supplied reader, with the command-line pairs. ReadFile
 * and IsLoopbackHost serve this code and main, and each failure carries an ErrorKind.
 */
#include "options.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "apicore/json/value.h"

namespace oxt::emulator {
namespace {

namespace json = apicore::json;

// kHelp is reached by two spellings, --help and -h.
enum class Flag {
  kHost, kPort, kKeyId, kKeySecret, kKeysFile, kToken, kSeed, kStepMs,
  kAdvanceOnPoll, kLog, kRealShell, kHelp, kUsersFile, kLoginKey, kRunJobs, kRunJobsDir
};

struct FlagSpec {
  std::string_view name;
  Flag flag;
  bool takes_value;
};

// takes_value decides whether a flag consumes an inline "=value" or the next argument.
constexpr FlagSpec kFlags[] = {
    {"--host", Flag::kHost, true},
    {"--port", Flag::kPort, true},
    {"--access-key-id", Flag::kKeyId, true},
    {"--access-key-secret", Flag::kKeySecret, true},
    {"--keys-file", Flag::kKeysFile, true},
    {"--security-token", Flag::kToken, true},
    {"--seed", Flag::kSeed, true},
    {"--step-ms", Flag::kStepMs, true},
    {"--advance-on-poll", Flag::kAdvanceOnPoll, false},
    {"--log", Flag::kLog, false},
    {"--terminal-real-shell", Flag::kRealShell, false},
    {"--run-jobs", Flag::kRunJobs, false},
    {"--run-jobs-dir", Flag::kRunJobsDir, true},
    {"--users-file", Flag::kUsersFile, true},
    {"--login-key", Flag::kLoginKey, true},
    {"--help", Flag::kHelp, false},
    {"-h", Flag::kHelp, false},
};

Result<long long> Integer(std::string_view flag, std::string_view text, long long lo,
                          long long hi) {
  long long n = 0;
  // from_chars must consume the whole text and the result must lie in [lo, hi]. "80x" fails on the
  // trailing text, "+5" fails because from_chars takes no plus sign, an overflow fails through ec,
  // and "-1" fails a port range starting at 0.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < lo || n > hi) {
    return Fail(std::string(flag) + " needs an integer from " + std::to_string(lo) + " to " +
                    std::to_string(hi) + ", got \"" + std::string(text) + "\"",
                ErrorKind::kValidation);
  }
  return n;
}

}  // namespace

Result<Options> ParseArgs(std::span<const std::string_view> args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::optional<std::string_view> inline_value;
    // Only arguments starting with "--" are split at the first '='. "--host=a=b" gives value
    // "a=b", while "-h=x" is looked up whole and is unknown.
    if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      inline_value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    const FlagSpec* spec = nullptr;
    // Flag names are unique, so the loop finds at most one match even without a break.
    for (const FlagSpec& f : kFlags) {
      if (f.name == arg) spec = &f;
    }
    if (spec == nullptr) {
      // Only the flag's name: the rest may be a secret given with '='.
      return Fail("unknown argument \"" + std::string(arg) + "\" (see --help)",
                  ErrorKind::kValidation);
    }
    std::string_view value;
    if (spec->takes_value) {
      if (inline_value) {
        value = *inline_value;
      } else if (i + 1 < args.size()) {
        // The next argument is taken as the value even if it looks like a flag, so "--host --log"
        // sets host to "--log".
        value = args[++i];
      } else {
        return Fail(std::string(spec->name) + " needs a value", ErrorKind::kValidation);
      }
    } else if (inline_value) {
      return Fail(std::string(spec->name) + " takes no value", ErrorKind::kValidation);
    }
    switch (spec->flag) {
      case Flag::kHost:
        o.host = value;
        break;
      case Flag::kPort: {
        auto n = Integer(spec->name, value, 0, 65535);
        if (!n) return Fail(std::move(n.error()));
        // A repeated scalar flag overwrites its earlier value; ids and secrets instead accumulate.
        o.port = static_cast<int>(*n);
        break;
      }
      case Flag::kKeyId:
        // Ids and secrets are kept in separate lists and paired by position later.
        // "--access-key-id a --access-key-id b --access-key-secret x --access-key-secret y" pairs
        // a with x and b with y.
        o.key_ids.emplace_back(value);
        break;
      case Flag::kKeySecret:
        o.key_secrets.emplace_back(value);
        break;
      case Flag::kKeysFile:
        o.keys_file = value;
        break;
      case Flag::kToken:
        // "--security-token=" stores an empty token rather than leaving the option unset.
        o.security_token = std::string(value);
        break;
      case Flag::kSeed:
        o.seed_file = value;
        break;
      case Flag::kStepMs: {
        // The upper bound is one day in milliseconds, 86,400,000.
        auto n = Integer(spec->name, value, 0, 24LL * 3600 * 1000);
        if (!n) return Fail(std::move(n.error()));
        o.step_ms = *n;
        break;
      }
      case Flag::kAdvanceOnPoll:
        o.advance_on_poll = true;
        break;
      case Flag::kLog:
        o.log = true;
        break;
      case Flag::kRealShell:
        o.terminal_real_shell = true;
        break;
      case Flag::kHelp:
        o.help = true;
        break;
      case Flag::kRunJobs:
        o.run_jobs = true;
        break;
      case Flag::kRunJobsDir:
        o.run_jobs_dir = value;
        // An empty folder is rejected at once, because an empty run_jobs_dir means a temporary
        // folder.
        if (o.run_jobs_dir.empty()) {
          return Fail("--run-jobs-dir needs a folder", ErrorKind::kValidation);
        }
        break;
      case Flag::kUsersFile:
        o.users_file = value;
        break;
      case Flag::kLoginKey:
        o.login_key_file = value;
        break;
    }
  }
  // These checks run after the loop, so the order of the flags on the line does not matter.
  if (o.key_ids.size() != o.key_secrets.size()) {
    return Fail("each --access-key-id needs one --access-key-secret", ErrorKind::kValidation);
  }
  // "--host=" leaves host empty, and this line catches it.
  if (o.host.empty()) return Fail("--host needs an address", ErrorKind::kValidation);
  if (o.terminal_real_shell && !IsLoopbackHost(o.host)) {
    return Fail("--terminal-real-shell needs a loopback --host", ErrorKind::kValidation);
  }
  if (o.run_jobs && !IsLoopbackHost(o.host)) {
    return Fail("--run-jobs needs a loopback --host", ErrorKind::kValidation);
  }
  if (!o.run_jobs_dir.empty() && !o.run_jobs) {
    return Fail("--run-jobs-dir needs --run-jobs", ErrorKind::kValidation);
  }
  return o;
}

std::string HelpText() {
  return R"(oxt-emulator: a local stand-in for the training-job service.

It is a development tool for trying oxt and testing scripts without an
account. It keeps everything in memory, has no access control beyond the
request signature, and must not be exposed to other machines: it listens on
127.0.0.1 unless told otherwise.

Usage:
  oxt-emulator [--host 127.0.0.1] [--port N] --access-key-id ID
               --access-key-secret SECRET [more pairs] [options]
  oxt-emulator --keys-file FILE [options]

Options:
  --host ADDR                address to listen on (default 127.0.0.1)
  --port N                   port to listen on; 0 picks a free one (default 0)
  --access-key-id ID         an accepted access key id (repeatable)
  --access-key-secret SECRET its secret, in the same order (repeatable)
  --keys-file FILE           JSON object mapping access key ids to secrets
  --security-token TOKEN     require this security token on every request
  --seed FILE                initial jobs, pods, events and logs (JSON)
  --step-ms N                time a new job spends in each status (default 3000)
  --advance-on-poll          move a job one status further on each GetJob
                             instead of by time
  --log                      print one line per request on standard error
  --terminal-real-shell      pod terminals run the asked-for shell (an absolute
                             path listed in /etc/shells) on this machine, as
                             the user running the emulator, instead of the
                             built-in echo shell; loopback --host only
  --run-jobs                 run each created job's pods as processes on this
                             machine (/bin/sh -c with the job's command, as the
                             user running the emulator; images are not run);
                             loopback --host only
  --run-jobs-dir DIR         where --run-jobs makes a folder per job (default: a
                             temporary folder, removed on exit)
  --users-file FILE          accounts that may log in (JSON: user name ->
                             Password, AccessKeyId, AccessKeySecret)
  --login-key FILE           the login proxy's private key (PEM), for example
                             emulator/login-proxy-dev-key.pem, the development
                             key whose public half oxt has built in
  -h, --help                 show this text

On start it prints "oxt-emulator listening on HOST:PORT". Point oxt at it with
-e HOST:PORT --protocol http and one of the keys. The control API for tests
lives under /_emulator/ (see emulator/README.md).
)";
}

Result<std::map<std::string, std::string>> ParseKeys(std::string_view json_text) {
  auto parsed = json::Parse(json_text);
  if (!parsed || !parsed->IsObject()) {
    return Fail("the keys file must hold a JSON object of access key ids and secrets",
                ErrorKind::kParse);
  }
  std::map<std::string, std::string> keys;
  for (const json::Member& m : parsed->AsObject()) {
    // A single empty id, non-string value or empty secret fails the whole file.
    if (m.key.empty() || !m.value.IsString() || m.value.AsString().empty()) {
      return Fail("the keys file must map each access key id to a non-empty secret text",
                  ErrorKind::kParse);
    }
    keys[m.key] = m.value.AsString();
  }
  return keys;
}

Result<std::map<std::string, std::string>> ResolveKeys(
    const Options& options, Result<std::string> (*read_file)(const std::string& path)) {
  std::map<std::string, std::string> keys;
  // The file's keys come first and the command-line pairs are assigned over them, so an id given
  // in both places gets its command-line secret.
  if (!options.keys_file.empty()) {
    auto text = read_file(options.keys_file);
    if (!text) return Fail(std::move(text.error()));
    auto from_file = ParseKeys(*text);
    if (!from_file) {
      return Fail(options.keys_file + ": " + from_file.error().text, ErrorKind::kParse);
    }
    keys = std::move(*from_file);
  }
  for (size_t i = 0; i < options.key_ids.size(); ++i) {
    // Indexing key_secrets by i relies on the lists having equal sizes, which ParseArgs checks.
    // Options built any other way must keep this.
    if (options.key_ids[i].empty() || options.key_secrets[i].empty()) {
      return Fail("access key ids and secrets must not be empty", ErrorKind::kValidation);
    }
    keys[options.key_ids[i]] = options.key_secrets[i];
  }
  // An empty keys file with no command-line pairs is refused too.
  if (keys.empty()) {
    return Fail("give at least one access key (--access-key-id and --access-key-secret, "
                "or --keys-file)",
                ErrorKind::kValidation);
  }
  return keys;
}

Result<std::string> ReadFile(const std::string& path) {
  // Binary mode avoids newline translation, and the whole stream is copied through rdbuf. An empty
  // file yields an empty string.
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot open " + path, ErrorKind::kIo);
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return Fail("cannot read " + path, ErrorKind::kIo);
  return s.str();
}

bool IsLoopbackHost(std::string_view host) {
  return host == "localhost" || host.starts_with("127.") || host == "::1";
}

}  // namespace oxt::emulator
