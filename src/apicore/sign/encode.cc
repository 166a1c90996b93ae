#include "apicore/sign/encode.h"

namespace oxt::apicore::sign {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

constexpr bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
         c == '~';
}

template <bool kSpaceAsPlus>
void AppendEscaped(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else if (kSpaceAsPlus && c == ' ') {
      out.push_back('+');
    } else {
      const char esc[3] = {'%', kHex[c >> 4], kHex[c & 15]};
      out.append(esc, 3);
    }
  }
}

}  // namespace

void AppendFormEscaped(std::string& out, std::string_view text) {
  AppendEscaped<true>(out, text);
}

std::string FormEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendFormEscaped(out, text);
  return out;
}

void AppendPercentEncoded(std::string& out, std::string_view text) {
  AppendEscaped<false>(out, text);
}

std::string GetEncodeParam(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendPercentEncoded(out, text);
  return out;
}

std::string GetEncodeParam(const std::optional<std::string>& text) {
  return text ? GetEncodeParam(std::string_view(*text)) : std::string();
}

std::string FormEncode(const StringMap& params) {
  std::string out;
  for (const auto& [key, value] : params) {
    if (!out.empty()) out.push_back('&');
    AppendFormEscaped(out, key);
    out.push_back('=');
    if (value) AppendFormEscaped(out, *value);
  }
  return out;
}

void FixPercentEncoding(std::string& text, size_t from) {
  // The text is rebuilt only when it holds something to replace.
  size_t extra = 0;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '+' || text[i] == '*') extra += 2;
  }
  std::string_view src = text;
  std::string out;
  if (extra == 0 && src.find("%7E", from) == std::string_view::npos) return;
  out.reserve(text.size() + extra);
  out.append(src.substr(0, from));
  for (size_t i = from; i < src.size(); ++i) {
    char c = src[i];
    if (c == '+') {
      out.append("%20");
    } else if (c == '*') {
      out.append("%2A");
    } else if (c == '%' && src.substr(i, 3) == "%7E") {
      out.push_back('~');
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  text = std::move(out);
}

}  // namespace oxt::apicore::sign
