#include "util/config/config_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <toml++/toml.h>

#include "base/clock.h"
#include "base/env.h"
#include "base/text.h"
#include "util/config/string_map_json.h"

namespace oxt::util {
namespace {

// Extensions tried after the bare configuration name in each directory.
constexpr const char* kExtensions[] = {"toml", "json", "yaml", "yml", "ini"};

std::string SysError(const std::string& op, const std::string& path) {
  return op + " " + path + ": " + std::strerror(errno);
}

bool IsRegularFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The text form of a scalar file value; tables and arrays have none.
std::string NodeText(const toml::node& node) {
  if (auto s = node.value<std::string>(); s && node.is_string()) return *s;
  if (node.is_integer()) return std::to_string(*node.value<int64_t>());
  if (node.is_boolean()) return *node.value<bool>() ? "true" : "false";
  if (node.is_floating_point() || node.is_date() || node.is_time() ||
      node.is_date_time()) {
    std::ostringstream out;
    node.visit([&](const auto& v) { out << v; });
    return out.str();
  }
  return "";
}

// The temporary file being written, removed by the signal handler when the
// process is interrupted (it holds the keys). Only async-signal-safe calls
// touch it there.
char g_pending_tmp[4096];
volatile sig_atomic_t g_pending = 0;

extern "C" void RemovePendingTmp(int sig) {
  if (g_pending) ::unlink(g_pending_tmp);
  // Then die of the signal as before.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Removes the temporary file on SIGINT, SIGTERM and SIGHUP while alive.
class PendingTmpGuard {
 public:
  explicit PendingTmpGuard(const std::string& tmp) {
    if (tmp.size() >= sizeof g_pending_tmp) return;
    std::memcpy(g_pending_tmp, tmp.c_str(), tmp.size() + 1);
    struct sigaction sa{};
    sa.sa_handler = &RemovePendingTmp;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      ::sigaction(kSignals[i], nullptr, &old_[i]);
      // A signal the process ignores stays ignored.
      if (old_[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &sa, nullptr);
    }
    g_pending = 1;
    armed_ = true;
  }
  ~PendingTmpGuard() {
    if (!armed_) return;
    g_pending = 0;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      ::sigaction(kSignals[i], &old_[i], nullptr);
    }
  }
  PendingTmpGuard(const PendingTmpGuard&) = delete;
  PendingTmpGuard& operator=(const PendingTmpGuard&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction old_[std::size(kSignals)]{};
  bool armed_ = false;
};

// Temporary files of an earlier write to `path` that was killed before it
// could clean up (older than a minute, so that a write running right now
// is left alone).
void RemoveStaleTmps(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string prefix =
      (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const time_t now = ::time(nullptr);
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
    const std::string full = dir + "/" + name;
    struct stat st{};
    if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::getuid() && now - st.st_mtime > 60) {
      ::unlink(full.c_str());
    }
  }
  ::closedir(d);
}

// Test hook run between writing the temporary file and renaming it.
std::function<void()>& BeforeRenameHook() {
  static std::function<void()> hook;
  return hook;
}

// Writes `text` to `path` through a temporary file in the same directory so
// that readers never see a partly written file.
Result<void> WriteFileAtomic(const std::string& path, const std::string& text,
                             mode_t mode) {
  RemoveStaleTmps(path);
  std::string tmp = path + ".tmp-XXXXXX";
  // Signals are held until the guard knows the name, so that no moment
  // exists where the file is there but would not be removed.
  sigset_t block, saved;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  ::pthread_sigmask(SIG_BLOCK, &block, &saved);
  const int fd = ::mkstemp(tmp.data());
  const int open_errno = errno;
  std::optional<PendingTmpGuard> guard;
  if (fd >= 0) guard.emplace(tmp);
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (fd < 0) {
    errno = open_errno;
    return Fail(SysError("open", path), ErrorKind::kIo);
  }
  auto fail = [&](const std::string& op, const std::string& name) {
    Error err(SysError(op, name), ErrorKind::kIo);
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(err));
  };
  if (::fchmod(fd, mode) != 0) return fail("chmod", tmp);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", tmp);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("sync", tmp);
  if (::close(fd) != 0) {
    Error err(SysError("close", tmp), ErrorKind::kIo);
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(err));
  }
  if (BeforeRenameHook()) BeforeRenameHook()();
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    Error err(SysError("rename", path), ErrorKind::kIo);
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(err));
  }
  return {};
}

// Moves a file that cannot be parsed out of the way, to
// "<path>.broken-<UTC time>", readable by its owner only.
Result<std::string> MoveAside(const std::string& path) {
  const std::time_t now = std::chrono::system_clock::to_time_t(base::GetClock().Now());
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  std::string aside = path + ".broken-" + stamp;
  for (int n = 1; ::access(aside.c_str(), F_OK) == 0; ++n) {
    aside = path + ".broken-" + stamp + "-" + std::to_string(n);
  }
  if (::chmod(path.c_str(), 0600) != 0) return Fail(SysError("chmod", path), ErrorKind::kIo);
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    return Fail(SysError("rename", path), ErrorKind::kIo);
  }
  return aside;
}

bool ParsesAsToml(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;  // nothing there to lose
  std::ostringstream buf;
  buf << in.rdbuf();
  try {
    (void)toml::parse(buf.str(), path);
  } catch (const toml::parse_error&) {
    return false;
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsUtf8(std::string_view s) {
  while (!s.empty()) {
    char32_t cp = 0;
    const size_t n = base::DecodeUtf8(s, &cp);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

// Writes `table` as TOML. With `escaped_strings`, every string takes the
// escaped double-quoted form: the library's literal and multi-line forms
// drop a leading line break and break on three single quotes after one.
std::string TomlText(const toml::table& table, bool escaped_strings) {
  auto flags = toml::toml_formatter::default_flags;
  if (escaped_strings) {
    flags &= ~(toml::format_flags::allow_literal_strings |
               toml::format_flags::allow_multi_line_strings);
  }
  std::ostringstream text;
  text << toml::toml_formatter(table, flags) << '\n';
  return text.str();
}

bool ReadsBack(const std::string& text, const toml::table& table) {
  try {
    return toml::parse(text) == table;
  } catch (const toml::parse_error&) {
    return false;
  }
}

// Whether the TOML library writes `key` so that it reads back. It writes a
// key unquoted when, besides letters, digits, '-' and '_', the key holds
// only single quotes, tabs or line breaks, which no reader can parse.
bool KeyWritesBack(std::string_view key) {
  toml::table probe;
  probe.insert_or_assign(key, 0);
  return ReadsBack(TomlText(probe, false), probe);
}

// The first key in `node` (at the dotted path `path`) that cannot be
// written, as a dotted path; "" if none.
std::string UnwritableKey(const toml::node& node, const std::string& path) {
  if (const toml::table* t = node.as_table()) {
    for (const auto& [k, v] : *t) {
      const std::string name = (path.empty() ? "" : path + ".") + std::string(k.str());
      if (!KeyWritesBack(k.str())) return name;
      if (std::string bad = UnwritableKey(v, name); !bad.empty()) return bad;
    }
  } else if (const toml::array* a = node.as_array()) {
    for (const toml::node& v : *a) {
      if (std::string bad = UnwritableKey(v, path); !bad.empty()) return bad;
    }
  }
  return "";
}

// `text` for a one-line message: control characters escaped.
std::string OneLine(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (u < 0x20 || u == 0x7f) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

// The value at a dotted key's path, or nullptr.
const toml::node* FindNode(const toml::table& table,
                           const std::vector<std::string>& parts) {
  const toml::node* node = &table;
  for (const auto& part : parts) {
    const toml::table* t = node->as_table();
    node = t != nullptr ? t->get(part) : nullptr;
    if (node == nullptr) return nullptr;
  }
  return node;
}

}  // namespace

struct ConfigReader::FileData {
  toml::table table;
};

ConfigReader::ConfigReader() : data_(std::make_unique<FileData>()) {}
ConfigReader::~ConfigReader() = default;

void ConfigReader::BindFlag(const std::string& key, const FlagSet& flags,
                            const std::string& name) {
  flags_[key] = FlagBinding{&flags, name};
}

void ConfigReader::BindEnv(const std::string& key, const std::string& variable) {
  envs_[key] = variable;
}

void ConfigReader::Set(const std::string& key, std::string value) {
  overrides_[key] = std::move(value);
}

std::vector<std::string> ConfigReader::SplitKey(const std::string& key) const {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto pos = delimiter_.empty() ? std::string::npos
                                        : key.find(delimiter_, start);
    parts.push_back(key.substr(start, pos - start));
    if (pos == std::string::npos) break;
    start = pos + delimiter_.size();
  }
  return parts;
}

std::vector<std::string> ConfigReader::FileKey(const std::string& key) const {
  std::vector<std::string> parts = SplitKey(key);
  if (!profile_.empty()) parts.insert(parts.begin(), {std::string(kProfilesTable), profile_});
  return parts;
}

Result<void> ConfigReader::CheckProfile() const {
  if (profile_.empty() || !profile_must_exist_) return {};
  const toml::node* node = FindNode(data_->table, {std::string(kProfilesTable), profile_});
  if (node != nullptr && node->is_table()) return {};
  return Fail("profile \"" + profile_ + "\" not found " +
                  (used_.empty() ? std::string("(no config file was read)") : "in " + used_),
              ErrorKind::kValidation);
}

const Flag* ConfigReader::BoundFlag(const std::string& key) const {
  auto it = flags_.find(key);
  if (it == flags_.end()) return nullptr;
  return it->second.flags->Lookup(it->second.name);
}

std::string ConfigReader::FindConfigFile() const {
  if (!file_.empty()) return file_;
  for (const auto& dir : paths_) {
    for (const char* ext : kExtensions) {
      const std::string candidate = JoinPath(dir, name_ + "." + ext);
      if (IsRegularFile(candidate)) return candidate;
    }
    if (IsRegularFile(JoinPath(dir, name_))) return JoinPath(dir, name_);
  }
  return "";
}

Result<void> ConfigReader::ReadInConfig() {
  std::string path = FindConfigFile();
  if (file_.empty()) {
    if (path.empty()) {
      std::string dirs;
      for (const auto& dir : paths_) dirs += (dirs.empty() ? "" : " ") + dir;
      return Fail("config file \"" + name_ + "\" not found in [" + dirs + "]",
                  ErrorKind::kIo);
    }
  }

  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(SysError("open", path), ErrorKind::kIo);
  if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // A directory opens, but reads as nothing.
    return Fail("read " + path + ": " + std::strerror(EISDIR), ErrorKind::kIo);
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return Fail(SysError("read", path), ErrorKind::kIo);
  in.close();

  try {
    data_->table = toml::parse(buf.str(), path);
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return Fail(path + ":" + std::to_string(at.line) + ":" +
                    std::to_string(at.column) + ": " +
                    std::string(e.description()),
                ErrorKind::kParse);
  }
  used_ = path;
  return {};
}

std::string ConfigReader::GetString(const std::string& key) const {
  if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
  const Flag* flag = BoundFlag(key);
  if (flag != nullptr && flag->changed) {
    if (auto* s = std::get_if<std::string*>(&flag->target)) return **s;
  }
  if (auto it = envs_.find(key); it != envs_.end()) {
    if (auto v = base::GetEnv(it->second); v && !v->empty()) return *v;
  }
  const toml::node* node = FindNode(data_->table, FileKey(key));
  if (node != nullptr) return NodeText(*node);
  if (flag != nullptr) {
    if (auto* s = std::get_if<std::string>(&flag->default_value)) return *s;
  }
  return "";
}

ConfigReader::StringMap ConfigReader::GetStringMap(const std::string& key) const {
  const Flag* flag = BoundFlag(key);
  if (auto it = overrides_.find(key); it != overrides_.end()) {
    return StringMapFromJson(it->second);
  }
  if (flag != nullptr && flag->changed) {
    if (auto* m = std::get_if<StringMap*>(&flag->target)) return **m;
  }
  if (auto it = envs_.find(key); it != envs_.end()) {
    if (auto v = base::GetEnv(it->second); v && !v->empty()) {
      return StringMapFromJson(*v);
    }
  }
  const toml::node* node = FindNode(data_->table, FileKey(key));
  if (node != nullptr) {
    if (const toml::table* t = node->as_table()) {
      StringMap out;
      for (const auto& [k, v] : *t) {
        if (!v.is_table() && !v.is_array()) out[std::string(k.str())] = NodeText(v);
      }
      return out;
    }
    if (node->is_string()) return StringMapFromJson(NodeText(*node));
    return {};
  }
  if (flag != nullptr) {
    if (auto* m = std::get_if<StringMap>(&flag->default_value)) return *m;
  }
  return {};
}

Result<ConfigReader::WriteNotes> ConfigReader::WriteConfigAs(
    const std::string& path) const {
  toml::table out = data_->table;
  auto utf8 = [](const std::string& key, const std::string& value) -> Result<void> {
    if (IsUtf8(value)) return {};
    return Fail("the value of " + key + " is not valid UTF-8 text", ErrorKind::kValidation);
  };

  std::vector<std::string> keys;
  for (const auto& [k, _] : flags_) keys.push_back(k);
  for (const auto& [k, _] : envs_) keys.push_back(k);
  for (const auto& [k, _] : overrides_) keys.push_back(k);
  for (const auto& key : keys) {
    const auto parts = FileKey(key);
    toml::table* t = &out;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      toml::node* next = t->get(parts[i]);
      if (next == nullptr || !next->is_table()) {
        t->insert_or_assign(parts[i], toml::table{});
        next = t->get(parts[i]);
      }
      t = next->as_table();
    }
    const Flag* flag = BoundFlag(key);
    const bool is_map =
        flag != nullptr && std::holds_alternative<StringMap*>(flag->target);
    if (is_map && !overrides_.contains(key)) {
      toml::table sub;
      for (const auto& [k, v] : GetStringMap(key)) {
        if (auto ok = utf8(key + "." + k, k + v); !ok) return std::unexpected(ok.error());
        sub.insert_or_assign(k, v);
      }
      t->insert_or_assign(parts.back(), std::move(sub));
    } else {
      std::string value = GetString(key);
      if (auto ok = utf8(key, value); !ok) return std::unexpected(ok.error());
      t->insert_or_assign(parts.back(), std::move(value));
    }
  }

  if (const std::string bad = UnwritableKey(out, ""); !bad.empty()) {
    return Fail("the key " + OneLine(bad) + " cannot be written to a TOML file",
                ErrorKind::kValidation);
  }
  // What is written must read back the same: a file that does not would
  // lose settings, or be moved aside as broken by the next write. Strings
  // the usual form cannot hold are all written escaped.
  std::string text = TomlText(out, false);
  if (!ReadsBack(text, out)) text = TomlText(out, true);
  if (!ReadsBack(text, out)) {
    return Fail("the settings cannot be written to " + path + " so that they read back the same",
                ErrorKind::kValidation);
  }
  WriteNotes notes;
  // A file that cannot be parsed may still hold the user's keys: keep it.
  if (IsRegularFile(path) && !ParsesAsToml(path)) {
    auto aside = MoveAside(path);
    if (!aside) return std::unexpected(aside.error());
    notes.moved_aside = *aside;
  }
  if (auto written = WriteFileAtomic(path, text, mode_); !written) {
    return std::unexpected(written.error());
  }
  if (const std::string found = FindConfigFile(); !found.empty() && !SameFile(found, path)) {
    notes.shadowed_by = found;
  }
  return notes;
}

namespace detail {
void SetBeforeConfigRenameHook(std::function<void()> hook) {
  BeforeRenameHook() = std::move(hook);
}
}  // namespace detail

}  // namespace oxt::util
