#include "oxt_cli/terminal/message.h"

#include "apicore/json/value.h"
#include "base/text.h"
#include "oxt_cli/terminal/utf8.h"

namespace oxt::terminal {
namespace json = apicore::json;

std::string EncodeMessage(const Message& message) {
  std::string out;
  out.reserve(message.Data.size() + message.Operation.size() + 48);
  out += R"({"operation":)";
  json::AppendQuoted(out, message.Operation);
  out += R"(,"data":)";
  json::AppendQuoted(out, message.Data);
  out += R"(,"rows":)";
  out += std::to_string(message.Rows);
  out += R"(,"cols":)";
  out += std::to_string(message.Cols);
  out += '}';
  return out;
}

namespace {

Result<void> ReadText(const json::Object& o, std::string_view key, std::string& out) {
  const json::Value* v = o.Find(key);
  if (v == nullptr || v->IsNull()) return {};
  const std::string* s = v->IfString();
  if (s == nullptr) return Fail("member \"" + std::string(key) + "\" is not a string",
                                ErrorKind::kParse);
  out = *s;
  return {};
}

Result<void> ReadSize(const json::Object& o, std::string_view key, uint16_t& out) {
  const json::Value* v = o.Find(key);
  if (v == nullptr || v->IsNull()) return {};
  const auto n = v->AsUint64();
  if (!n || *n > 65535) {
    return Fail("member \"" + std::string(key) + "\" is not an integer from 0 to 65535",
                ErrorKind::kParse);
  }
  out = static_cast<uint16_t>(*n);
  return {};
}

}  // namespace

Result<Message> DecodeMessage(std::string_view text) {
  auto value = json::Parse(text);
  if (!value) return Fail(std::move(value.error()));
  const json::Object* o = value->IfObject();
  if (o == nullptr) return Fail("the message is not a JSON object", ErrorKind::kParse);
  Message m;
  for (auto step : {ReadText(*o, "operation", m.Operation), ReadText(*o, "data", m.Data),
                    ReadSize(*o, "rows", m.Rows), ReadSize(*o, "cols", m.Cols)}) {
    if (!step) return Fail(std::move(step.error()));
  }
  return m;
}

Message StdinMessage(std::string data) {
  return Message{std::string(kOpStdin), std::move(data), 0, 0};
}

Message StdoutMessage(std::string data) {
  return Message{std::string(kOpStdout), std::move(data), 0, 0};
}

Message ResizeMessage(uint16_t rows, uint16_t cols) {
  return Message{std::string(kOpResize), "", rows, cols};
}

bool IsStdout(const Message& message) { return base::ToLower(message.Operation) == kOpStdout; }

namespace {

void AppendHexEscape(std::string& out, char prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  out += prefix;
  for (int i = digits - 1; i >= 0; --i) out += kHex[(value >> (4 * i)) & 0xF];
}

// Characters beyond ASCII that a terminal would not show as themselves.
bool PrintableBeyondAscii(char32_t cp) {
  if (cp >= 0x80 && cp < 0xA0) return false;  // C1 controls
  if (cp == 0xAD || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) return false;
  if (cp >= 0x200B && cp <= 0x200F) return false;  // zero-width and marks
  return true;
}

}  // namespace

std::string QuoteBytes(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (b < 0x20 || b == 0x7F) {
            AppendHexEscape(out, 'x', b, 2);
          } else {
            out += static_cast<char>(b);
          }
      }
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t n = DecodeUtf8(bytes, i, cp);
    if (n == 0) {
      AppendHexEscape(out, 'x', b, 2);
      ++i;
    } else if (!PrintableBeyondAscii(cp)) {
      AppendHexEscape(out, 'u', static_cast<unsigned>(cp), 4);
      i += n;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  out += '"';
  return out;
}

}  // namespace oxt::terminal
