#include "util/config/config_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <toml++/toml.h>

#include "base/env.h"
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

// Writes `text` to `path` through a temporary file in the same directory so
// that readers never see a partly written file.
Result<void> WriteFileAtomic(const std::string& path, const std::string& text,
                             mode_t mode) {
  std::string tmp = path + ".tmp-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return Fail(SysError("open", path), ErrorKind::kIo);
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
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    Error err(SysError("rename", path), ErrorKind::kIo);
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(err));
  }
  return {};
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

const Flag* ConfigReader::BoundFlag(const std::string& key) const {
  auto it = flags_.find(key);
  if (it == flags_.end()) return nullptr;
  return it->second.flags->Lookup(it->second.name);
}

Result<void> ConfigReader::ReadInConfig() {
  std::string path = file_;
  if (path.empty()) {
    for (const auto& dir : paths_) {
      for (const char* ext : kExtensions) {
        const std::string candidate = JoinPath(dir, name_ + "." + ext);
        if (IsRegularFile(candidate)) {
          path = candidate;
          break;
        }
      }
      if (path.empty() && IsRegularFile(JoinPath(dir, name_))) {
        path = JoinPath(dir, name_);
      }
      if (!path.empty()) break;
    }
    if (path.empty()) {
      std::string dirs;
      for (const auto& dir : paths_) dirs += (dirs.empty() ? "" : " ") + dir;
      return Fail("config file \"" + name_ + "\" not found in [" + dirs + "]",
                  ErrorKind::kIo);
    }
  }

  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(SysError("open", path), ErrorKind::kIo);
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
  const toml::node* node = FindNode(data_->table, SplitKey(key));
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
  const toml::node* node = FindNode(data_->table, SplitKey(key));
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

Result<void> ConfigReader::WriteConfigAs(const std::string& path) const {
  toml::table out = data_->table;

  std::vector<std::string> keys;
  for (const auto& [k, _] : flags_) keys.push_back(k);
  for (const auto& [k, _] : envs_) keys.push_back(k);
  for (const auto& [k, _] : overrides_) keys.push_back(k);
  for (const auto& key : keys) {
    const auto parts = SplitKey(key);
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
      for (const auto& [k, v] : GetStringMap(key)) sub.insert_or_assign(k, v);
      t->insert_or_assign(parts.back(), std::move(sub));
    } else {
      t->insert_or_assign(parts.back(), GetString(key));
    }
  }

  std::ostringstream text;
  text << out << '\n';
  return WriteFileAtomic(path, text.str(), mode_);
}

}  // namespace oxt::util
