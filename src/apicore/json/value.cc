/*
 * Holds JSON values: an Object is an ordered vector of members with a hash index built lazily once
 * it grows past a threshold, numbers are kept as their text, and a Writer turns a Value back into
 * JSON text. Lookups on small objects scan the members; on large ones they go through the index,
 * which Append keeps in step and which Erase, Clear and copy assignment drop, to be rebuilt by the
 * next lookup. Numbers are read on demand with from_chars, which must consume the whole text. The
 * writer escapes strings as it copies them and replaces ill-formed UTF-8 rather than failing.
 */
#include "apicore/json/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace oxt::apicore::json {

namespace {

// Objects larger than this get a hash index for lookups; smaller ones are
// scanned, which is faster for the typical record of a few dozen keys (the
// parser looks up every key it stores, to let a repeated key win in place).
constexpr std::size_t kIndexThreshold = 64;

// Transparent, together with std::equal_to<> in Index, so a lookup by string_view needs no
// temporary std::string.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    return std::hash<std::string_view>{}(s);
  }
};

}  // namespace

// Maps each key to its position in members_; with a repeated key, emplace keeps the first
// position, so indexed and scanned lookups find the same member.
struct Object::Index {
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> map;
};

Object::Object() = default;
// Only the members are copied; the copy builds its own index on its first large lookup.
Object::Object(const Object& other) : members_(other.members_) {}
Object::Object(Object&& other) noexcept
    : members_(std::move(other.members_)), index_(std::move(other.index_)) {}
// The old index would point into the old members, so it is dropped.
Object& Object::operator=(const Object& other) {
  if (this != &other) {
    members_ = other.members_;
    index_.reset();
  }
  return *this;
}
Object& Object::operator=(Object&& other) noexcept {
  members_ = std::move(other.members_);
  index_ = std::move(other.index_);
  return *this;
}
Object::~Object() = default;

std::size_t Object::size() const { return members_.size(); }
bool Object::empty() const { return members_.empty(); }
Object::iterator Object::begin() { return members_.begin(); }
Object::iterator Object::end() { return members_.end(); }
Object::const_iterator Object::begin() const { return members_.begin(); }
Object::const_iterator Object::end() const { return members_.end(); }
const Member& Object::operator[](std::size_t i) const { return members_[i]; }

// Null for objects of 64 members or fewer; otherwise the index is built once, on the first lookup,
// and reused until something resets it.
const Object::Index* Object::GetIndex() const {
  if (members_.size() <= kIndexThreshold) return nullptr;
  if (!index_) {
    index_ = std::make_unique<Index>();
    index_->map.reserve(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) {
      index_->map.emplace(members_[i].key, i);
    }
  }
  return index_.get();
}

const Value* Object::Find(std::string_view key) const {
  if (const Index* index = GetIndex()) {
    auto it = index->map.find(key);
    return it == index->map.end() ? nullptr : &members_[it->second].value;
  }
  for (const Member& m : members_) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

Value* Object::Find(std::string_view key) {
  return const_cast<Value*>(std::as_const(*this).Find(key));
}

// Searches from `cursor` to the end, then wraps to the start; a cursor past the end restarts at 0.
// When both objects list their keys in the same order, each call finds its key at once, so a
// comparison stays linear: for keys a,b against b,a, "a" is found at 1 (cursor 2), then "b" wraps
// and is found at 0.
const Value* Object::FindFrom(std::string_view key, std::size_t& cursor) const {
  const std::size_t n = members_.size();
  if (cursor > n) cursor = 0;
  for (std::size_t i = cursor; i < n; ++i) {
    if (members_[i].key == key) {
      cursor = i + 1;
      return &members_[i].value;
    }
  }
  for (std::size_t i = 0; i < cursor && i < n; ++i) {
    if (members_[i].key == key) {
      cursor = i + 1;
      return &members_[i].value;
    }
  }
  return nullptr;
}

// An existing key keeps its position and takes the new value; only a new key is appended.
Value& Object::Set(std::string key, Value value) {
  if (Value* existing = Find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  return Append(std::move(key), std::move(value));
}

// No check for a repeated key; the index entry is the position the member is about to take, and
// emplace leaves an earlier entry for the same key in place.
Value& Object::Append(std::string key, Value value) {
  if (index_) index_->map.emplace(key, members_.size());
  members_.push_back(Member{std::move(key), std::move(value)});
  return members_.back().value;
}

Value& Object::operator[](std::string_view key) {
  if (Value* existing = Find(key)) return *existing;
  return Append(std::string(key), Value());
}

// Removes only the first member with the key; the index is dropped because every later position
// shifts down by one.
bool Object::Erase(std::string_view key) {
  auto it = std::find_if(members_.begin(), members_.end(),
                         [&](const Member& m) { return m.key == key; });
  if (it == members_.end()) return false;
  members_.erase(it);
  index_.reset();
  return true;
}

void Object::Reserve(std::size_t n) { members_.reserve(n); }

void Object::Clear() {
  members_.clear();
  index_.reset();
}

// Member order is not compared: each member of this object must be found in the other with an
// equal value, and equal sizes are required.
bool Object::operator==(const Object& other) const {
  if (members_.size() != other.members_.size()) return false;
  std::size_t cursor = 0;
  for (const Member& m : members_) {
    const Value* v = other.FindFrom(m.key, cursor);
    if (v == nullptr || !(*v == m.value)) return false;
  }
  return true;
}

// ---------------------------------------------------------------- Value

namespace {

// Shortest round-trip text, fixed notation for zero and for magnitudes from 1e-6 up to below 1e21,
// scientific otherwise; if to_chars fails the text is empty.
template <class F>
std::string FormatFloating(F f) {
  const F abs = std::fabs(f);
  const bool exponent =
      abs != 0 && (abs < static_cast<F>(1e-6) || abs >= static_cast<F>(1e21));
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f,
                                 exponent ? std::chars_format::scientific
                                          : std::chars_format::fixed);
  std::string text(buf, ec == std::errc() ? end : buf);
  // Shorten a two-digit exponent with a leading zero: 1e-07 -> 1e-7.
  const std::size_t n = text.size();
  // For 1e-7 to_chars gives "1e-07": n is 5, text[3] is '0' and text[2] is '-', so the zero goes,
  // giving "1e-7"; "1e-300" has '3' before its last digit and is left alone.
  if (exponent && n >= 4 && text[n - 2] == '0' &&
      (text[n - 3] == '-' || text[n - 3] == '+')) {
    text.erase(n - 2, 1);
  }
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormatDouble(double d) { return FormatFloating(d); }
std::string FormatFloat(float f) { return FormatFloating(f); }

Value::Value(double d) {
  // A NaN or infinity leaves the value default-constructed, since JSON has no text for it.
  if (std::isfinite(d)) v_ = NumberText{FormatDouble(d)};
}

Value::Value(float f) {
  if (std::isfinite(f)) v_ = NumberText{FormatFloat(f)};
}

// The text is stored unchecked and the writer emits it verbatim, so it must already be a valid
// JSON number; NumberFromText is the checking form.
Value Value::RawNumber(std::string text) {
  Value v;
  v.v_ = NumberText{std::move(text)};
  return v;
}

// Accepts exactly the JSON number grammar over the whole text: "01" stops after the '0' with text
// left and fails, as do "-", "1." and "1e".
std::optional<Value> Value::NumberFromText(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && text[i] == '-') ++i;
  if (i >= n) return std::nullopt;
  if (text[i] == '0') {
    ++i;
  } else if (IsDigit(text[i])) {
    while (i < n && IsDigit(text[i])) ++i;
  } else {
    return std::nullopt;
  }
  if (i < n && text[i] == '.') {
    ++i;
    if (i >= n || !IsDigit(text[i])) return std::nullopt;
    while (i < n && IsDigit(text[i])) ++i;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= n || !IsDigit(text[i])) return std::nullopt;
    while (i < n && IsDigit(text[i])) ++i;
  }
  if (i != n) return std::nullopt;
  return RawNumber(std::string(text));
}

const std::string* Value::IfNumberText() const {
  const NumberText* n = std::get_if<NumberText>(&v_);
  return n ? &n->text : nullptr;
}

namespace {
// Null text (not a number) and text that from_chars does not consume entirely or that is out of
// range give nullopt: "1.5" fails as an int64 because parsing stops at '.', and "-1" fails as a
// uint64.
template <class T>
std::optional<T> ReadWhole(const std::string* text) {
  if (text == nullptr) return std::nullopt;
  T out{};
  const char* first = text->data();
  const char* last = first + text->size();
  auto [ptr, ec] = std::from_chars(first, last, out);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return out;
}
}  // namespace

std::optional<std::int64_t> Value::AsInt64() const {
  return ReadWhole<std::int64_t>(IfNumberText());
}
std::optional<std::uint64_t> Value::AsUint64() const {
  return ReadWhole<std::uint64_t>(IfNumberText());
}
std::optional<double> Value::AsDouble() const {
  return ReadWhole<double>(IfNumberText());
}

const Value* Value::Find(std::string_view key) const {
  const Object* o = IfObject();
  return o ? o->Find(key) : nullptr;
}

bool Value::operator==(const Value& other) const { return v_ == other.v_; }

// ---------------------------------------------------------------- Writer

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned cp) {
  out += "\\u";
  out += kHex[(cp >> 12) & 0xF];
  out += kHex[(cp >> 8) & 0xF];
  out += kHex[(cp >> 4) & 0xF];
  out += kHex[cp & 0xF];
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when ill-formed.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) {
    return static_cast<unsigned char>(s[i + k]);
  };
  // Lead bytes 0x80 to 0xC1 (continuations and overlong two-byte starts) and above 0xF4 match no
  // range below and give 0; continuation bytes are read only after `left` shows they exist.
  const unsigned char c = b(0);
  const std::size_t left = s.size() - i;
  const auto cont = [&](std::size_t k) { return (b(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

class Writer {
 public:
  // Holds references only: `out` and `options` must outlive the writer.
  Writer(std::string& out, const WriteOptions& options)
      : out_(out), options_(options) {}

  void Write(const Value& v, std::size_t depth) {
    switch (v.type()) {
      case Type::kNull:
        out_ += "null";
        return;
      case Type::kBool:
        out_ += v.AsBool() ? "true" : "false";
        return;
      case Type::kNumber:
        out_ += v.NumberTextOf();
        return;
      case Type::kString:
        AppendQuoted(out_, v.AsString(), options_.escape_html);
        return;
      case Type::kArray:
        WriteArray(v.AsArray(), depth);
        return;
      case Type::kObject:
        WriteObject(v.AsObject(), depth);
        return;
    }
  }

 private:
  // With no indent the output is compact, with no line breaks at all.
  void NewLine(std::size_t depth) {
    if (options_.indent.empty()) return;
    out_ += '\n';
    for (std::size_t i = 0; i < depth; ++i) out_ += options_.indent;
  }

  void WriteArray(const Array& a, std::size_t depth) {
    // Empty containers stay on one line even when indenting.
    if (a.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    bool first = true;
    for (const Value& e : a) {
      if (!first) out_ += ',';
      first = false;
      NewLine(depth + 1);
      Write(e, depth + 1);
    }
    NewLine(depth);
    out_ += ']';
  }

  void WriteMember(const Member& m, std::size_t depth, bool& first) {
    if (!first) out_ += ',';
    first = false;
    NewLine(depth + 1);
    AppendQuoted(out_, m.key, options_.escape_html);
    out_ += options_.indent.empty() ? ":" : ": ";
    Write(m.value, depth + 1);
  }

  void WriteObject(const Object& o, std::size_t depth) {
    if (o.empty()) {
      out_ += "{}";
      return;
    }
    out_ += '{';
    bool first = true;
    // Sorting by std::string's < orders keys by bytes; the object itself is not reordered.
    if (options_.sort_keys) {
      std::vector<const Member*> sorted;
      sorted.reserve(o.size());
      for (const Member& m : o) sorted.push_back(&m);
      std::sort(sorted.begin(), sorted.end(),
                [](const Member* a, const Member* b) { return a->key < b->key; });
      for (const Member* m : sorted) WriteMember(*m, depth, first);
    } else {
      for (const Member& m : o) WriteMember(m, depth, first);
    }
    NewLine(depth);
    out_ += '}';
  }

  std::string& out_;
  const WriteOptions& options_;
};

}  // namespace

void AppendQuoted(std::string& out, std::string_view s, bool escape_html) {
  out += '"';
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    // Copy the longest run that needs no escaping in one step.
    std::size_t run = i;
    while (run < n) {
      const unsigned char c = static_cast<unsigned char>(s[run]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      if (escape_html && (c == '<' || c == '>' || c == '&')) break;
      ++run;
    }
    out.append(s.data() + i, run - i);
    i = run;
    if (i >= n) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: AppendUnicodeEscape(out, c); break;
      }
      ++i;
      continue;
    }
    const std::size_t len = Utf8SequenceLength(s, i);
    if (len == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    // U+2028 and U+2029 end lines in some script parsers.
    if (len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      // The third byte is 0xA8 or 0xA9; its low bit picks U+2028 or U+2029.
      AppendUnicodeEscape(out, 0x2028 | (static_cast<unsigned char>(s[i + 2]) & 1));
    } else {
      out.append(s.data() + i, len);
    }
    i += len;
  }
  out += '"';
}

// Appends to whatever `out` already holds; Write starts from an empty string.
void AppendTo(std::string& out, const Value& value, const WriteOptions& options) {
  Writer(out, options).Write(value, 0);
}

std::string Write(const Value& value, const WriteOptions& options) {
  std::string out;
  AppendTo(out, value, options);
  return out;
}

}  // namespace oxt::apicore::json
