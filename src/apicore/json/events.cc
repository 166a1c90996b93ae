// The event reader: a strict JSON reader of its own for the typed decoding
// of answers. It accepts a subset of what Parse accepts (it declines, for
// one, numbers with an exponent), so a text it reads is one Parse reads the
// same way, and a caller that meets a decline parses the text to learn why.
// Strings without escapes are passed as views of the text itself, checked
// eight bytes at a time.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "apicore/json/events.h"
#include "base/text.h"
#include "base/words.h"

namespace oxt::apicore::json {

namespace {

using base::words::FirstMarked;
using base::words::HasByte;
using base::words::Load;

// Numbers longer than this are left to Parse (which checks their range).
constexpr std::size_t kMaxNumberLength = 64;

// Nonzero when some byte of `word` needs a closer look inside a string: a
// quote, a backslash, a control character or a byte of a multi-byte
// character.
constexpr std::uint64_t NeedsLook(std::uint64_t word) {
  return HasByte(word, '"') | HasByte(word, '\\') | base::words::HasByteBelow(word, 0x20) |
         base::words::HasHighByte(word);
}

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

class Reader {
 public:
  Reader(std::string_view text, Events& events, std::size_t max_depth)
      : p_(text.data()), end_(text.data() + text.size()), events_(events),
        max_depth_(max_depth) {}

  bool Run();

 private:
  void SkipSpace() {
    while (p_ != end_ && IsSpace(*p_)) ++p_;
  }
  // At a quote: the string's text, decoded, in `out`; p_ past the closing
  // quote.
  bool ReadString(std::string_view& out);
  bool ReadEscaped(const char* start, std::string_view& out);
  bool ReadNumber();
  bool ReadWord(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  const char* p_;
  const char* end_;
  Events& events_;
  std::size_t max_depth_;
  std::vector<bool> objects_;  // the open containers, innermost last: object or array
  std::string scratch_;        // the decoded text of a string with escapes
};

bool Reader::ReadString(std::string_view& out) {
  const char* start = ++p_;
  for (;;) {
    while (end_ - p_ >= 8) {
      if (const std::uint64_t look = NeedsLook(Load(p_))) {
        p_ += FirstMarked(look);
        break;
      }
      p_ += 8;
    }
    if (p_ == end_) return false;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      return true;
    }
    if (c == '\\') return ReadEscaped(start, out);
    if (c < 0x20) return false;
    if (c < 0x80) {
      ++p_;
      continue;
    }
    char32_t cp;
    const std::size_t len =
        base::DecodeUtf8(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), &cp);
    if (len == 0) return false;
    p_ += len;
  }
}

bool Reader::ReadEscaped(const char* start, std::string_view& out) {
  scratch_.assign(start, p_);
  while (p_ != end_) {
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      out = scratch_;
      return true;
    }
    if (c < 0x20) return false;
    if (c >= 0x80) {
      char32_t cp;
      const std::size_t len =
          base::DecodeUtf8(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), &cp);
      if (len == 0) return false;
      scratch_.append(p_, len);
      p_ += len;
      continue;
    }
    if (c != '\\') {
      scratch_.push_back(static_cast<char>(c));
      ++p_;
      continue;
    }
    if (end_ - p_ < 2) return false;
    const char e = p_[1];
    p_ += 2;
    switch (e) {
      case '"': scratch_.push_back('"'); break;
      case '\\': scratch_.push_back('\\'); break;
      case '/': scratch_.push_back('/'); break;
      case 'b': scratch_.push_back('\b'); break;
      case 'f': scratch_.push_back('\f'); break;
      case 'n': scratch_.push_back('\n'); break;
      case 'r': scratch_.push_back('\r'); break;
      case 't': scratch_.push_back('\t'); break;
      case 'u': {
        // Four hex digits; a high surrogate must be followed by an escaped
        // low one. Anything else (a lone surrogate among them) is declined.
        auto hex4 = [this](char32_t& v) {
          if (end_ - p_ < 4) return false;
          v = 0;
          for (int i = 0; i < 4; ++i) {
            const int d = base::HexValue(p_[i]);
            if (d < 0) return false;
            v = (v << 4) | static_cast<char32_t>(d);
          }
          p_ += 4;
          return true;
        };
        char32_t cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          char32_t low;
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
          p_ += 2;
          if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        base::AppendUtf8(scratch_, cp);
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?, no exponent: the forms whose range needs no
// check.
bool Reader::ReadNumber() {
  const char* start = p_;
  auto digits = [this] {
    const char* from = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != from;
  };
  if (*p_ == '-') ++p_;
  if (p_ == end_) return false;
  if (*p_ == '0') {
    ++p_;
  } else if (!digits()) {
    return false;
  }
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    if (!digits()) return false;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) return false;
  const auto length = static_cast<std::size_t>(p_ - start);
  if (length > kMaxNumberLength) return false;
  return events_.Number(std::string_view(start, length));
}

bool Reader::Run() {
  std::string_view text;
  for (;;) {
    // A value.
    SkipSpace();
    if (p_ == end_) return false;
    bool closed = false;  // the value was a complete one (not an opened container)
    switch (*p_) {
      case '{':
      case '[': {
        const bool object = *p_ == '{';
        if (objects_.size() >= max_depth_) return false;
        ++p_;
        if (!(object ? events_.StartObject()
                     : events_.StartArray(
                           std::string_view(p_, static_cast<std::size_t>(end_ - p_))))) {
          return false;
        }
        SkipSpace();
        if (p_ != end_ && *p_ == (object ? '}' : ']')) {
          ++p_;
          if (!(object ? events_.EndObject() : events_.EndArray())) return false;
          closed = true;
        } else {
          objects_.push_back(object);
        }
        break;
      }
      case '"':
        if (!ReadString(text) || !events_.String(text)) return false;
        closed = true;
        break;
      case 't':
        if (!ReadWord("true") || !events_.Bool(true)) return false;
        closed = true;
        break;
      case 'f':
        if (!ReadWord("false") || !events_.Bool(false)) return false;
        closed = true;
        break;
      case 'n':
        if (!ReadWord("null") || !events_.Null()) return false;
        closed = true;
        break;
      default:
        if (!ReadNumber()) return false;
        closed = true;
    }
    // After a complete value: a separator, or the end of containers.
    while (closed) {
      SkipSpace();
      if (objects_.empty()) return p_ == end_;
      if (p_ == end_) return false;
      const bool object = objects_.back();
      if (*p_ == ',') {
        ++p_;
        closed = false;
      } else if (*p_ == (object ? '}' : ']')) {
        ++p_;
        objects_.pop_back();
        if (!(object ? events_.EndObject() : events_.EndArray())) return false;
      } else {
        return false;
      }
    }
    // In an object, a key comes before the value (also right after '{').
    if (!objects_.empty() && objects_.back()) {
      SkipSpace();
      if (p_ == end_ || *p_ != '"' || !ReadString(text) || !events_.Key(text)) return false;
      SkipSpace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
    }
  }
}

}  // namespace

bool ValueBuilder::Open(bool object) {
  frames_.push_back(Frame{pending_.size(), object, std::move(key_)});
  return true;
}

bool ValueBuilder::Close() {
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(frame.first);
  Value done;
  if (frame.object) {
    Object object;
    object.Reserve(pending_.size() - frame.first);
    // A key whose mark (from its length and last letter) was not seen yet
    // in this object is new and appended; only the others are looked up,
    // so that a repeated key keeps its place with the last value.
    std::uint64_t marks = 0;
    for (auto it = first; it != pending_.end(); ++it) {
      const std::string& key = it->key;
      const unsigned last = key.empty() ? 0u : static_cast<unsigned char>(key.back());
      const std::uint64_t mark = std::uint64_t{1} << ((key.size() * 7 + last) & 63);
      if ((marks & mark) == 0) {
        marks |= mark;
        object.Append(std::move(it->key), std::move(it->value));
      } else {
        object.Set(std::move(it->key), std::move(it->value));
      }
    }
    done = Value(std::move(object));
  } else {
    Array array;
    array.reserve(pending_.size() - frame.first);
    for (auto it = first; it != pending_.end(); ++it) {
      array.push_back(std::move(it->value));
    }
    done = Value(std::move(array));
  }
  pending_.erase(first, pending_.end());
  key_ = std::move(frame.key);
  return Put(std::move(done));
}

bool ValueBuilder::Put(Value v) {
  if (frames_.empty()) {
    root_ = std::move(v);
  } else if (frames_.back().object) {
    pending_.push_back(Member{std::move(key_), std::move(v)});
  } else {
    pending_.push_back(Member{std::string(), std::move(v)});
  }
  return true;
}

bool ReadEvents(std::string_view text, Events& events, std::size_t max_depth) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return Reader(text, events, max_depth).Run();
}

namespace {

std::size_t CountAhead(std::string_view ahead) {
  const char* p = ahead.data();
  const char* const end = p + ahead.size();
  while (p != end && IsSpace(*p)) ++p;
  if (p == end || *p == ']') return 0;
  // One more element than commas at the array's own level, up to its ']'.
  std::size_t commas = 0;
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;  // the byte to come is escaped (inside a string)
  while (p != end) {
#if defined(__SSE2__)
    // 64 bytes at a time while they hold no backslash: bit masks of quotes
    // and structure, strings found by the running parity of the quotes.
    if (end - p >= 64 && !escaped) {
      std::uint64_t quotes = 0, slashes = 0, opens = 0, closes = 0, separators = 0;
      for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        auto mask = [&v](char c) {
          return static_cast<std::uint64_t>(static_cast<unsigned>(
              _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)))));
        };
        quotes |= mask('"') << (16 * i);
        slashes |= mask('\\') << (16 * i);
        opens |= (mask('[') | mask('{')) << (16 * i);
        closes |= (mask(']') | mask('}')) << (16 * i);
        separators |= mask(',') << (16 * i);
      }
      if (slashes == 0) {
        // Bit i set when byte i is inside a string (its opening quote
        // included): the parity of the quotes up to it.
        std::uint64_t inside = quotes;
        for (int shift = 1; shift < 64; shift *= 2) inside ^= inside << shift;
        if (in_string) inside = ~inside;
        in_string = (inside >> 63) != 0;
        std::uint64_t marks = (opens | closes | separators) & ~inside;
        while (marks != 0) {
          const int i = std::countr_zero(marks);
          marks &= marks - 1;
          if ((opens >> i) & 1) {
            ++depth;
          } else if ((closes >> i) & 1) {
            if (depth == 0) return commas + 1;
            --depth;
          } else if (depth == 0) {
            ++commas;
          }
        }
        p += 64;
        continue;
      }
    }
#endif
    // Byte by byte: a block with a backslash, or the tail.
    const char* const stop = end - p > 64 ? p + 64 : end;
    for (; p != stop; ++p) {
      const char c = *p;
      if (in_string) {
        if (escaped) {
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          in_string = false;
        }
        continue;
      }
      switch (c) {
        case '"':
          in_string = true;
          break;
        case '[':
        case '{':
          ++depth;
          break;
        case ']':
        case '}':
          if (depth == 0) return commas + 1;
          --depth;
          break;
        case ',':
          if (depth == 0) ++commas;
          break;
        default:
          break;
      }
    }
  }
  return commas + 1;
}

}  // namespace

std::size_t CountElements(std::string_view ahead) {
  // Malformed text (",,]") can claim more elements than it has bytes.
  return std::min(CountAhead(ahead), ahead.size());
}

}  // namespace oxt::apicore::json
