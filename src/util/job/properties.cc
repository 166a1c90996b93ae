#include "util/job/properties.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/env.h"
#include "util/job/text.h"

namespace oxt::util {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// A key quoted for messages, with control characters escaped so that the
// message stays on one line.
std::string Quote(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Splits the text into physical lines; "\n", "\r" and "\r\n" end a line.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  std::optional<std::string_view> Next() {
    if (pos_ >= text_.size()) return std::nullopt;
    size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(pos_, end - pos_);
    ++line_number_;
    pos_ = end + 1;
    if (end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n') {
      pos_ = end + 2;
    }
    return line;
  }
  // The number of the line Next returned last, from 1.
  size_t line_number() const { return line_number_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  size_t line_number_ = 0;
};

bool EndsWithContinuation(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && s[s.size() - 1 - n] == '\\') ++n;
  return n % 2 == 1;
}

// Reads the four hex digits of a \u escape at `s[i]`.
std::optional<char32_t> ReadHex4(std::string_view s, size_t i) {
  if (i + 4 > s.size()) return std::nullopt;
  char32_t v = 0;
  for (size_t k = i; k < i + 4; ++k) {
    int h = base::HexValue(s[k]);
    if (h < 0) return std::nullopt;
    v = (v << 4) | static_cast<char32_t>(h);
  }
  return v;
}

// `where` names the text in messages; the text itself is not shown, as it
// may be a secret.
Result<std::string> Unescape(std::string_view s, const std::string& where) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i >= s.size()) break;  // a lone trailing backslash is dropped
    switch (s[i]) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        auto cp = ReadHex4(s, i + 1);
        if (!cp) {
          return Fail("malformed \\uxxxx escape in " + where,
                      ErrorKind::kParse);
        }
        i += 4;
        // A surrogate pair written as two escapes is one character.
        if (*cp >= 0xD800 && *cp <= 0xDBFF && i + 2 < s.size() &&
            s[i + 1] == '\\' && s[i + 2] == 'u') {
          auto low = ReadHex4(s, i + 3);
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
            i += 6;
          }
        }
        detail::AppendUtf8(out, *cp);  // a lone surrogate becomes U+FFFD
        break;
      }
      default: out += s[i]; break;
    }
  }
  return out;
}

// Splits one logical line into its key and value, both still escaped.
void SplitKeyValue(std::string_view line, std::string_view* key,
                   std::string_view* value) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (IsBlank(c) || c == ':' || c == '=') break;
    ++i;
  }
  i = std::min(i, line.size());
  *key = line.substr(0, i);
  std::string_view rest = SkipBlanks(line.substr(i));
  if (!rest.empty() && (rest.front() == ':' || rest.front() == '=')) {
    rest = SkipBlanks(rest.substr(1));
  }
  *value = rest;
}

// Finds the next ${name} reference at or after `from`. Returns npos when
// there is none; `*close` is npos when the reference is not closed.
size_t FindReference(std::string_view s, size_t from, size_t* close) {
  size_t open = s.find("${", from);
  if (open != std::string_view::npos) *close = s.find('}', open + 2);
  return open;
}

// Expands the values of one file, memoising each key's result and the
// depth of references below it.
class Expander {
 public:
  Expander(const std::map<std::string, std::string, std::less<>>& raw, EnvFallback env)
      : raw_(raw), env_(env) {}

  Result<std::string> ExpandKey(const std::string& key) {
    auto height = Height(key);
    if (!height) return Fail(height.error());
    return memo_.at(key).value;
  }

 private:
  struct Done {
    std::string value;
    int height;  // levels of file references below this key
  };

  Result<int> Height(const std::string& key) {
    if (auto it = memo_.find(key); it != memo_.end()) return it->second.height;
    if (std::find(stack_.begin(), stack_.end(), key) != stack_.end()) {
      std::string chain;
      for (const auto& k : stack_) chain += Quote(k) + " -> ";
      return Fail("circular reference: " + chain + Quote(key),
                  ErrorKind::kParse);
    }
    if (stack_.size() > static_cast<size_t>(kMaxExpansionDepth)) {
      return Fail(TooDeep(stack_.front()));
    }
    stack_.push_back(key);
    const std::string& raw = raw_.find(key)->second;
    std::string out;
    int height = 0;
    size_t pos = 0;
    while (true) {
      size_t close = 0;
      size_t open = FindReference(raw, pos, &close);
      if (open == std::string::npos) {
        out.append(raw, pos);
        break;
      }
      if (close == std::string::npos) {
        return Fail("unclosed ${ in the value of key " + Quote(key),
                    ErrorKind::kParse);
      }
      out.append(raw, pos, open - pos);
      const std::string name = raw.substr(open + 2, close - open - 2);
      std::string replacement;
      if (raw_.count(name) != 0) {
        auto h = Height(name);
        if (!h) return Fail(h.error());
        height = std::max(height, *h + 1);
        replacement = memo_.at(name).value;
      } else if (env_ == EnvFallback::kAny || name == "HOME" || name == "USER" ||
                 name == "LOGNAME") {
        replacement = base::GetEnvOr(name);
      } else {
        // Named, never resolved: its value could be a secret.
        return Fail("the value of key " + Quote(key) + " refers to ${" + name +
                        "}, which is not a key of the file; a job file fetched by "
                        "URL may read only the environment variables HOME, USER "
                        "and LOGNAME",
                    ErrorKind::kParse);
      }
      expanded_bytes_ += replacement.size();
      if (expanded_bytes_ > kMaxExpandedBytes) {
        return Fail("references expand to more than " +
                        std::to_string(kMaxExpandedBytes >> 20) + " MiB",
                    ErrorKind::kParse);
      }
      out += replacement;
      pos = close + 1;
    }
    stack_.pop_back();
    if (height > kMaxExpansionDepth) return Fail(TooDeep(key));
    memo_.emplace(key, Done{std::move(out), height});
    return height;
  }

  static Error TooDeep(const std::string& key) {
    return Error("references in the value of key " + Quote(key) +
                     " are nested more than " +
                     std::to_string(kMaxExpansionDepth) + " levels deep",
                 ErrorKind::kParse);
  }

  const std::map<std::string, std::string, std::less<>>& raw_;
  const EnvFallback env_;
  std::map<std::string, Done, std::less<>> memo_;
  std::vector<std::string> stack_;
  size_t expanded_bytes_ = 0;
};

}  // namespace

const std::string* Properties::Find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

Result<Properties> ParseProperties(std::string_view text, EnvFallback env) {
  if (!detail::IsValidUtf8(text)) {
    return Fail("the file is not valid UTF-8 text", ErrorKind::kParse);
  }
  std::map<std::string, std::string, std::less<>> raw;
  LineReader lines(text);
  while (auto physical = lines.Next()) {
    std::string_view first = SkipBlanks(*physical);
    if (first.empty() || first.front() == '#' || first.front() == '!') continue;
    const size_t line_number = lines.line_number();
    std::string logical(first);
    // Only the line just read decides whether it continues: the backslashes
    // left over from the line before are an even number, so counting them
    // again would change nothing but make long runs quadratic.
    std::string_view last = first;
    while (EndsWithContinuation(last)) {
      logical.pop_back();
      auto next = lines.Next();
      if (!next) break;
      last = SkipBlanks(*next);
      logical += last;
    }
    std::string_view key;
    std::string_view value;
    SplitKeyValue(logical, &key, &value);
    const std::string line = "line " + std::to_string(line_number);
    auto k = Unescape(key, "the key on " + line);
    if (!k) return Fail(k.error());
    auto v = Unescape(value, "the value of key " + Quote(*k) + " on " + line);
    if (!v) return Fail(v.error());
    raw.insert_or_assign(std::move(*k), std::move(*v));
  }

  Properties props;
  Expander expander(raw, env);
  for (const auto& [key, value] : raw) {
    auto expanded = expander.ExpandKey(key);
    if (!expanded) return Fail(expanded.error());
    props.values_.emplace(key, std::move(*expanded));
  }
  return props;
}

Result<std::string> ExpandEnvReferences(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t close = 0;
    size_t open = FindReference(text, pos, &close);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    if (close == std::string_view::npos) {
      return Fail("unclosed ${ in the job file path", ErrorKind::kParse);
    }
    out.append(text.substr(pos, open - pos));
    out += base::GetEnvOr(std::string(text.substr(open + 2, close - open - 2)));
    pos = close + 1;
  }
}

}  // namespace oxt::util
